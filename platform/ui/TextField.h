#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/text/TextLayout.h"
#include "platform/ui/Control.h"

namespace platform {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // The range counts UTF-16 units of the current text.
    virtual bool shouldChangeCharacters(TextField&, std::size_t /*location*/, std::size_t /*length*/,
                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// The on-screen keyboard's part: notifications when it shows and hides, and its frame.
struct Keyboard {
    static constexpr const char* WillShowNotification = "KeyboardWillShow";
    static constexpr const char* DidShowNotification = "KeyboardDidShow";
    static constexpr const char* WillHideNotification = "KeyboardWillHide";
    static constexpr const char* DidHideNotification = "KeyboardDidHide";
    // Where the keyboard stands when shown: along the bottom of the screen.
    static Rect frame();
    static bool isVisible();
};

// A one-line editable text. Typing (insertText, deleteBackward, the return key) asks the
// delegate, reports EditingChanged to the actions and posts TextFieldTextDidChange with
// the field as sender; setting the text in code does neither.
class TextField : public Control {
public:
    static constexpr const char* TextDidChangeNotification = "TextFieldTextDidChange";
    static constexpr const char* TextDidBeginEditingNotification = "TextFieldTextDidBeginEditing";
    static constexpr const char* TextDidEndEditingNotification = "TextFieldTextDidEndEditing";

    explicit TextField(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    Color textColor = Color::blackColor();
    TextAlignment textAlignment = TextAlignment::Natural;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;
    bool secureTextEntry = false;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;

    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;

    std::weak_ptr<TextFieldDelegate> delegate;
    bool isEditing() const { return editing_; }

    // Typing, as the keyboard does it (only while editing).
    void insertText(const std::string& text);
    void deleteBackward();
    void pressReturn();

    // Where the text goes: the bounds without the side views.
    Rect textRect() const;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const Touches& touches) override;
    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override { return text_.empty() ? placeholder_ : text_; }

private:
    bool shows(TextFieldViewMode m) const;
    void replace(std::size_t location, std::size_t length, const std::string& replacement);

    std::string text_, placeholder_;
    Font font_ = Font::systemFont(17);
    std::shared_ptr<View> leftView_, rightView_;
    bool editing_ = false;
};

}  // namespace platform
