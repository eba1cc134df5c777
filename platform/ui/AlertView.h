#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void alertViewWillDismiss(AlertView&, int /*index*/) {}
    virtual void alertViewDidDismiss(AlertView&, int /*index*/) {}
};

// A modal alert: title, message and buttons in a box over a dimmed screen. Shown, it covers
// the key window; a tap on a button tells the delegate and dismisses it; dismissed, it
// leaves the window. Buttons are numbered in the order they were added.
class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle = std::nullopt,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i) { cancelIndex_ = i; }
    // The first button that is not the cancel button (-1 when there is none).
    int firstOtherButtonIndex() const;
    std::weak_ptr<AlertViewDelegate> delegate;

    virtual void show();
    bool isVisible() const { return visible_; }
    // Closes without telling the delegate of a click (will/did dismiss are told).
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A button tapped, as the user does it.
    void clickButton(int index);

    // The button views, for tests.
    Button* buttonView(int index) const;

    void layoutSubviews() override;
    std::string displayedText() const override { return title_; }

private:
    void rebuild();
    std::string title_, message_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*index*/) {}
    virtual void actionSheetWillDismiss(ActionSheet&, int /*index*/) {}
    virtual void actionSheetDidDismiss(ActionSheet&, int /*index*/) {}
};

// A sheet of choices rising from the bottom over a dimmed screen; the cancel button stands
// apart at the bottom, the destructive one is red.
class ActionSheet : public View {
public:
    explicit ActionSheet(std::string title = "");
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i) { cancelIndex_ = i; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
    int firstOtherButtonIndex() const;
    std::weak_ptr<ActionSheetDelegate> delegate;

    // Covers the window of the view.
    void showInView(View& view);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void clickButton(int index);
    Button* buttonView(int index) const;

    void layoutSubviews() override;
    std::string displayedText() const override { return title_; }

private:
    void rebuild();
    std::string title_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> sheet_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

}  // namespace platform
