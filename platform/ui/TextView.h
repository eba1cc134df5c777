/*
 * Declares an editable text area and the delegate that steers it. The should-methods are asked
 * before a step and stop it by returning false; the did-methods report it afterwards. Setting the
 * text in code and typing both write the same string, but typing has an effect only while the view
 * is editing.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/text/TextLayout.h"
#include "platform/ui/ScrollView.h"

namespace platform {

class TextView;

// The defaults allow every step and ignore every report, so a delegate overrides just what it
// needs.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Location and length count UTF-16 units of the text before the change; returning false leaves
    // that text as it is.
    virtual bool shouldChangeText(TextView&, std::size_t /*location*/, std::size_t /*length*/,
                                  const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

// A scrolling, multi-line editable text. Typing posts TextViewTextDidChange with the view
// as sender and tells the delegate; setting the text in code does not.
class TextView : public ScrollView {
public:
    static constexpr const char* TextDidChangeNotification = "TextViewTextDidChange";

    explicit TextView(const Rect& frame = {});

    const std::string& text() const { return text_; }
    virtual void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(Font f);
    Color textColor = Color::blackColor();
    TextAlignment textAlignment = TextAlignment::Natural;
    bool editable = true;
    // A plain field: after changing it, call setNeedsLayout so that the content size follows.
    EdgeInsets textContainerInset{8, 0, 8, 0};
    // Applied on both sides of a line: a 320-wide view with zero side insets wraps at 320 - 2 * 5
    // = 310.
    double lineFragmentPadding = 5;
    // Held weakly, so the owner must keep the delegate alive; once it is gone, edits go ahead
    // unasked.
    std::weak_ptr<TextViewDelegate> delegate;
    bool isEditing() const { return editing_; }

    void insertText(const std::string& text);
    void deleteBackward();

    bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const Touches& touches) override;
    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override { return text_; }

private:
    void replace(std::size_t location, std::size_t length, const std::string& replacement);
    std::string text_;
    Font font_ = Font::systemFont(12);
    bool editing_ = false;
};

}  // namespace platform
