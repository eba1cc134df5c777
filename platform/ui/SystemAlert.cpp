/*
 * Turns a yes-or-no question into an alert and passes the outcome to the stored callback, which
 * runs at most once, whichever of the click, the dismissal or a failed show comes first.
 */
#include "platform/ui/SystemAlert.h"

#include <utility>

namespace platform {

SystemAlert::SystemAlert(const SystemQuestion& question, SystemPrompt::Answer answer)
    : AlertView(question.title, question.message, question.cancelTitle, {question.confirmTitle}),
      answer_(std::move(answer)) {
    setAccessibilityIdentifier("system-alert");
    if (question.confirmIsDestructive) setDestructiveButtonIndex(firstOtherButtonIndex());
}

SystemAlert::~SystemAlert() = default;

void SystemAlert::install() {
    SystemPrompt::setPresenter([](const SystemQuestion& question, SystemPrompt::Answer answer) {
        auto alert = std::make_shared<SystemAlert>(question, std::move(answer));
        alert->show();
        if (!alert->isVisible()) alert->answerOnce(false);
    });
}

void SystemAlert::tellClicked(int index) {
    AlertView::tellClicked(index);
    answerOnce(index != cancelButtonIndex());
}

void SystemAlert::tellDidDismiss(int index) {
    AlertView::tellDidDismiss(index);
    answerOnce(false);
}

void SystemAlert::answerOnce(bool confirmed) {
    // The slot is emptied before the callback runs, so a dismissal that follows a click, or one
    // set off inside the callback, finds nothing left to call.
    if (auto answer = std::exchange(answer_, nullptr)) answer(confirmed);
}

}  // namespace platform
