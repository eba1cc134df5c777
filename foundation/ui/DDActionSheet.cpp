/*
 * Builds a sheet that is its own delegate and turns a tapped index into a call of one of three
 * blocks. The order in which the buttons are added decides the indices, so the factory and the
 * click handler must be changed together.
 */
#include "foundation/ui/DDActionSheet.h"

DDActionSheet::DDActionSheet(const std::string& title) : ActionSheet(title) {}

std::shared_ptr<DDActionSheet> DDActionSheet::actionSheetWithTitle(const std::string& title, Block cancelBlock,
                                                                   const std::optional<std::string>& cancelTitle,
                                                                   Block destructiveBlock,
                                                                   const std::optional<std::string>& destructiveTitle,
                                                                   OtherBlock otherBlock,
                                                                   const std::vector<std::string>& otherTitles) {
    auto sheet = std::make_shared<DDActionSheet>(title);
    sheet->delegate = std::static_pointer_cast<platform::ActionSheetDelegate>(sheet);
    for (const auto& t : otherTitles) sheet->addButton(t);
    // Each of the two special buttons exists, and owns an index, only when it has a title.
    if (destructiveTitle) sheet->setDestructiveButtonIndex(sheet->addButton(*destructiveTitle));
    if (cancelTitle) sheet->setCancelButtonIndex(sheet->addButton(*cancelTitle));
    if (cancelBlock) sheet->cancelBlock_ = std::move(cancelBlock);
    if (destructiveBlock) sheet->destructiveBlock_ = std::move(destructiveBlock);
    if (otherBlock) sheet->otherBlock_ = std::move(otherBlock);
    return sheet;
}

void DDActionSheet::actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) {
    // A negative index belongs to no button, so no block runs, not even the cancel block.
    if (index < 0) return;
    if (index == cancelButtonIndex()) {
        if (cancelBlock_) cancelBlock_();
    } else if (index == destructiveButtonIndex()) {
        if (destructiveBlock_) destructiveBlock_();
    } else if (otherBlock_) {
        // The other buttons were added first, so the index is already their place. With two
        // others, a destructive and a cancel title, the indices are 0 and 1, then 2, then 3.
        otherBlock_(index);
    }
}
