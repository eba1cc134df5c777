#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"

// An action sheet that runs blocks instead of telling a delegate: it is its own delegate.
// Buttons: the other titles first, then the destructive title, then the cancel title. A
// sheet given no destructive (or no cancel) title has no such button and maps no index to it.
class DDActionSheet : public platform::ActionSheet, public platform::ActionSheetDelegate {
public:
    using Block = std::function<void()>;
    // The tapped button's place among the other buttons, from 0.
    using OtherBlock = std::function<void(int)>;

    static std::shared_ptr<DDActionSheet> actionSheetWithTitle(const std::string& title, Block cancelButtonBlock,
                                                               const std::optional<std::string>& cancelButtonTitle,
                                                               Block destructiveButtonBlock,
                                                               const std::optional<std::string>& destructiveButtonTitle,
                                                               OtherBlock otherButtonBlock,
                                                               const std::vector<std::string>& otherButtonTitles);

    explicit DDActionSheet(const std::string& title);

    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

    const Block& cancelBlock() const { return cancelBlock_; }
    void setCancelBlock(Block b) { cancelBlock_ = std::move(b); }
    const Block& destructiveBlock() const { return destructiveBlock_; }
    void setDestructiveBlock(Block b) { destructiveBlock_ = std::move(b); }
    const OtherBlock& otherBlock() const { return otherBlock_; }
    void setOtherBlock(OtherBlock b) { otherBlock_ = std::move(b); }

private:
    Block cancelBlock_, destructiveBlock_;
    OtherBlock otherBlock_;
};
