/*
 * Keeps a text field's text and editing state, and the keyboard state that text inputs share. A
 * touch lifted inside the field makes it first responder, which starts editing and brings the
 * keyboard up; resigning undoes both. Typing and deleting meet in one replace step that works only
 * while editing, asks the delegate first, then changes the text and tells action targets and
 * observers. Positions are counted in UTF-16 units while the text is stored as bytes, so each edit
 * converts between the two.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/Unicode.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextEditing.h"

namespace platform {

namespace {

// One flag for the whole process, changed only by keyboardShown.
bool g_keyboardVisible = false;

nlohmann::json frameJson(const Rect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// Spans the screen's bottom edge: a 375 x 667 screen gives a top of 667 - 216 = 451.
Rect Keyboard::frame() {
    Size s = Screen::bounds();
    double h = s.width >= 414 ? 226 : 216;
    return Rect(0, s.height - h, s.width, h);
}

bool Keyboard::isVisible() { return g_keyboardVisible; }

namespace text_editing {

void keyboardShown(bool shown) {
    // A repeated call with the same state posts nothing, so observers hear only real changes.
    if (shown == g_keyboardVisible) return;
    // Set before posting, so an observer that asks isVisible during the "will" notification
    // already gets the new state.
    g_keyboardVisible = shown;
    nlohmann::json info = {{"frameEnd", frameJson(Keyboard::frame())}, {"duration", 0.25}};
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(shown ? Keyboard::WillShowNotification : Keyboard::WillHideNotification, nullptr, nullptr, info);
    nc.post(shown ? Keyboard::DidShowNotification : Keyboard::DidHideNotification, nullptr, nullptr, info);
}

// For "a" followed by an emoji of two UTF-16 units the total is 3 and the last character 2, giving
// {1, 2}. Empty text gives {0, 0}.
std::pair<std::size_t, std::size_t> lastCharacterRange(const std::string& text) {
    auto chars = Unicode::composedCharacters(text);
    if (chars.empty()) return {0, 0};
    std::size_t total = Unicode::utf16Length(text);
    std::size_t last = Unicode::utf16Length(chars.back());
    return {total - last, last};
}

std::string replaceRange(const std::string& text, std::size_t location, std::size_t length, const std::string& with) {
    // Both offsets are taken from the unchanged text. In "é!" the range (1, 1) becomes bytes 2 to
    // 3, as "é" is one UTF-16 unit but two bytes.
    std::size_t a = Unicode::byteOffsetOfUtf16Index(text, location);
    std::size_t b = Unicode::byteOffsetOfUtf16Index(text, location + length);
    return text.substr(0, a) + with + text.substr(b);
}

}  // namespace text_editing

using namespace text_editing;

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setLeftView(std::shared_ptr<View> v) {
    // The old view leaves the hierarchy before its pointer is overwritten; passing null just
    // removes it.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

bool TextField::shows(TextFieldViewMode m) const {
    switch (m) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::Always: return true;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
    }
    return false;
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        // Visibility is worked out only here, so a change of editing_ must be followed by
        // setNeedsLayout.
        leftView_->setHidden(!shows(leftViewMode));
        Size s = leftView_->frame().size;
        leftView_->setFrame(Rect(0, (b.height() - s.height) / 2, s.width, s.height));
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightViewMode));
        Size s = rightView_->frame().size;
        rightView_->setFrame(Rect(b.width() - s.width, (b.height() - s.height) / 2, s.width, s.height));
    }
}

Rect TextField::textRect() const {
    Rect b = bounds();
    double left = 0, right = 0;
    if (leftView_ && shows(leftViewMode)) left = leftView_->frame().width();
    if (rightView_ && shows(rightViewMode)) right = rightView_->frame().width();
    if (borderStyle == TextBorderStyle::RoundedRect) {
        // The 7 points are a minimum, not an addition: in a field 200 wide with a left view of 20
        // and no right view, the text gets 200 - 20 - 7 = 173.
        left = std::max(left, 7.0);
        right = std::max(right, 7.0);
    }
    return Rect(b.x() + left, b.y(), std::max(0.0, b.width() - left - right), b.height());
}

bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (auto d = delegate.lock())
        if (!d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // Holds the field through the callbacks below, any of which may drop its last outside owner.
    auto keep = weak_from_this().lock();
    // Set before the callbacks, so one that edits the text gets past the check in replace, and one
    // that asks for focus again returns at once.
    editing_ = true;
    setNeedsLayout();
    keyboardShown(true);
    sendActions(EditingDidBegin);
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(TextDidBeginEditingNotification, nullptr, this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return Control::resignFirstResponder();
    // A refusal here leaves the field first responder and still editing.
    if (auto d = delegate.lock())
        if (!d->textFieldShouldEndEditing(*this)) return false;
    Control::resignFirstResponder();
    auto keep = weak_from_this().lock();
    editing_ = false;
    setNeedsLayout();
    keyboardShown(false);
    sendActions(EditingDidEnd);
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(TextDidEndEditingNotification, nullptr, this);
    return true;
}

void TextField::touchesEnded(const Touches& touches) {
    Control::touchesEnded(touches);
    if (isEnabled() && bounds().contains(touches.front().locationIn(this))) becomeFirstResponder();
}

void TextField::replace(std::size_t location, std::size_t length, const std::string& replacement) {
    if (!editing_) return;
    // The delegate is asked while text_ is still the old text, which the range refers to. A
    // refusal changes nothing and sends no events.
    if (auto d = delegate.lock())
        if (!d->shouldChangeCharacters(*this, location, length, replacement)) return;
    auto keep = weak_from_this().lock();
    text_ = replaceRange(text_, location, length, replacement);
    sendActions(EditingChanged);
    NotificationCenter::defaultCenter().post(TextDidChangeNotification, nullptr, this);
}

void TextField::insertText(const std::string& t) {
    // Only a lone newline counts as the return key; one inside longer text is inserted with it.
    if (t == "\n") {
        pressReturn();
        return;
    }
    // Text goes in at the end, as the field keeps no cursor position.
    replace(Unicode::utf16Length(text_), 0, t);
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Takes off a whole composed character, so an emoji is not cut in half.
    auto [loc, len] = lastCharacterRange(text_);
    replace(loc, len, "");
}

void TextField::pressReturn() {
    if (!editing_) return;
    bool ok = true;
    if (auto d = delegate.lock()) ok = d->textFieldShouldReturn(*this);
    // Return ends editing only when an action is registered for this event; otherwise the field
    // stays first responder. Without a delegate the answer counts as yes.
    if (ok && hasActions(EditingDidEndOnExit)) {
        sendActions(EditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (borderStyle == TextBorderStyle::RoundedRect || borderStyle == TextBorderStyle::Line ||
        borderStyle == TextBorderStyle::Bezel) {
        ctx.setStrokeColor(Color::white(0.8, 1));
        ctx.setLineWidth(0.5);
        ctx.beginPath();
        // A stroke lies half on each side of its path, so an inset of 0.25 keeps the 0.5 line
        // inside the bounds.
        ctx.addRoundedRect(b.insetBy(0.25, 0.25), borderStyle == TextBorderStyle::RoundedRect ? 5 : 0);
        ctx.strokePath();
    }
    Rect r = textRect();
    TextStyle st;
    st.font = font_;
    st.alignment = textAlignment;
    st.lineBreak = LineBreakMode::Clip;
    st.numberOfLines = 1;
    std::string shown = text_;
    if (shown.empty()) {
        shown = placeholder_;
        st.color = Color::white(0.7, 1);
    } else {
        st.color = textColor;
        if (secureTextEntry) {
            std::string dots;
            // One bullet for each composed character, not for each byte. The placeholder took the
            // other branch and stays readable.
            for (std::size_t i = 0; i < Unicode::composedCharacters(text_).size(); ++i) dots += "\u2022";
            shown = dots;
        }
    }
    bool center = contentVerticalAlignment == ContentVerticalAlignment::Center ||
                  contentVerticalAlignment == ContentVerticalAlignment::Fill;
    ctx.drawText(shown, st, r, center);
}

}  // namespace platform
