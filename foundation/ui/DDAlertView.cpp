/*
 * Builds an alert that is its own delegate and routes each tap to the cancel block or the other
 * block. The cancel button is added first, which shifts the other buttons by one, and the click
 * handler takes that shift out again.
 */
#include "foundation/ui/DDAlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

DDAlertView::DDAlertView(const std::string& title, const std::string& message) : AlertView(title, message) {}

std::shared_ptr<DDAlertView> DDAlertView::alertViewWithTitle(const std::string& title, const std::string& message,
                                                             CancelBlock cancelBlock,
                                                             const std::optional<std::string>& cancelButtonTitle,
                                                             OtherBlock otherBlock,
                                                             const std::vector<std::string>& otherButtonTitles) {
    auto alert = std::make_shared<DDAlertView>(title, message);
    if (cancelButtonTitle) alert->setCancelButtonIndex(alert->addButton(*cancelButtonTitle));
    alert->delegate = std::static_pointer_cast<platform::AlertViewDelegate>(alert);
    for (const auto& t : otherButtonTitles) alert->addButton(t);
    if (cancelBlock) alert->cancelBlock_ = std::move(cancelBlock);
    if (otherBlock) alert->otherBlock_ = std::move(otherBlock);
    return alert;
}

void DDAlertView::alertViewClickedButtonAtIndex(platform::AlertView&, int index) {
    if (index == cancelButtonIndex()) {
        if (cancelBlock_) cancelBlock_();
        return;
    }
    // With a cancel button at 0 and two others at 1 and 2, a tap on index 2 passes 1 to the block.
    // Without a cancel title the index passes unchanged.
    if (otherBlock_) otherBlock_(cancelButtonIndex() == 0 ? index - 1 : index);
}

// The alert must be owned by a shared_ptr, as the factory's is, because shared_from_this needs
// one. Without an application delegate or window it is shown but not added to a window here.
void DDAlertView::show() {
    AlertView::show();
    // The alert goes into the main window, where closing every open alert finds it.
    if (auto* d = platform::Application::shared().delegate())
        if (auto w = d->window()) w->addSubview(shared_from_this());
}
