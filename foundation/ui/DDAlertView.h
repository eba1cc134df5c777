#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"

// An alert that runs blocks instead of telling a delegate: it is its own delegate. Shown, it
// also stands in the main window's view tree, where the base screen finds every open alert
// to close them together; closed, it leaves the window.
class DDAlertView : public platform::AlertView, public platform::AlertViewDelegate {
public:
    using CancelBlock = std::function<void()>;
    // The tapped button's place among the other buttons, from 0.
    using OtherBlock = std::function<void(int)>;

    // The cancel button (when titled) is button 0 and the others follow in order; without it
    // the others are 0 to n - 1. Either block may be empty.
    static std::shared_ptr<DDAlertView> alertViewWithTitle(const std::string& title, const std::string& message,
                                                           CancelBlock cancelBlock,
                                                           const std::optional<std::string>& cancelButtonTitle,
                                                           OtherBlock otherBlock,
                                                           const std::vector<std::string>& otherButtonTitles);

    DDAlertView(const std::string& title, const std::string& message);

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;
    void show() override;

    const CancelBlock& cancelBlock() const { return cancelBlock_; }
    void setCancelBlock(CancelBlock b) { cancelBlock_ = std::move(b); }
    const OtherBlock& otherBlock() const { return otherBlock_; }
    void setOtherBlock(OtherBlock b) { otherBlock_ = std::move(b); }

private:
    CancelBlock cancelBlock_;
    OtherBlock otherBlock_;
};
