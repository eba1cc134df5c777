#pragma once
#include <memory>

#include "platform/services/SystemPrompt.h"
#include "platform/ui/AlertView.h"

namespace platform {

// A question of the phone's system (SystemPrompt) shown as an alert over the app: its title
// and message, the cancel answer at the left and the confirming one at the right (red when it
// is destructive). A tap answers
// once; an alert closed without a tap, or one with no window to show in, answers "cancel".
// install() makes these alerts the way services ask (start-up calls it, its reset empties the
// slot with SystemPrompt::setPresenter(nullptr)). Main thread only.
class SystemAlert : public AlertView {
public:
    SystemAlert(const SystemQuestion& question, SystemPrompt::Answer answer);
    ~SystemAlert() override;

    static void install();

protected:
    void tellClicked(int index) override;
    void tellDidDismiss(int index) override;

private:
    void answerOnce(bool confirmed);

    SystemPrompt::Answer answer_;
};

}  // namespace platform
