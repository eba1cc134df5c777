#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Button;
class Label;
class Window;

// A modal choice over the dimmed window: buttons numbered in the order they were added (the
// cancel one bold, a destructive one red); a tap on one tells the owner and closes the choice;
// closed, it leaves the window. The alert and the action sheet are the two kinds.
class ChoiceView : public View {
public:
    ~ChoiceView() override;

    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i) { cancelIndex_ = i; }
    // The destructive choice is drawn red (-1: none).
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
    bool isVisible() const { return visible_; }
    // Closes without telling of a click (will and did dismiss are told).
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A button tapped, as the user does it.
    void clickButton(int index);
    // The button views, for tests.
    Button* buttonView(int index) const;

protected:
    ChoiceView();
    virtual void tellClicked(int index) = 0;
    virtual void tellWillDismiss(int index) = 0;
    virtual void tellDidDismiss(int index) = 0;
    // Builds the look anew (buttons included) before showing.
    virtual void rebuild() = 0;
    // Puts the choice over the whole of a window (the key window when none is given).
    void present(View* over);
    // A button for an index, wired to clickButton, added to a parent view.
    std::shared_ptr<Button> makeButton(int index, bool bold, const Color& color, const std::string& idPrefix,
                                       View& parent);

    std::vector<std::string> buttons_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool visible_ = false;
};

class AlertView;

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
class AlertView : public ChoiceView {
public:
    AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle = std::nullopt,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // The first button that is not the cancel button (-1 when there is none).
    int firstOtherButtonIndex() const;
    std::weak_ptr<AlertViewDelegate> delegate;

    virtual void show();

    void layoutSubviews() override;
    std::string displayedText() const override { return title_; }

protected:
    void tellClicked(int index) override;
    void tellWillDismiss(int index) override;
    void tellDidDismiss(int index) override;
    void rebuild() override;

private:
    std::string title_, message_;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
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
class ActionSheet : public ChoiceView {
public:
    explicit ActionSheet(std::string title = "");
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    int firstOtherButtonIndex() const;
    std::weak_ptr<ActionSheetDelegate> delegate;

    // Covers the window of the view.
    void showInView(View& view);

    void layoutSubviews() override;
    std::string displayedText() const override { return title_; }

protected:
    void tellClicked(int index) override;
    void tellWillDismiss(int index) override;
    void tellDidDismiss(int index) override;
    void rebuild() override;

private:
    std::string title_;
    std::shared_ptr<View> sheet_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace platform
