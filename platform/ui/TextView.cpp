/*
 * Implements a scrolling text area whose edits all pass through one private step, replace. Gaining
 * focus turns editing on and shows the keyboard; while editing lasts, insertText and
 * deleteBackward work out a range and hand it to replace, which asks the delegate, changes the
 * text and then announces it. Each change of text or font marks the view for layout, where the
 * height of the wrapped text becomes the scrollable content size.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/NotificationCenter.h"
#include "platform/Unicode.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextEditing.h"

namespace platform {

using namespace text_editing;

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    alwaysBounceVertical = false;
}

void TextView::setText(std::string t) {
    text_ = std::move(t);
    setNeedsLayout();
}

void TextView::setFont(Font f) {
    font_ = std::move(f);
    setNeedsLayout();
}

// The delegate can refuse before focus moves. editing_ is set before the keyboard and delegate
// calls, so code they run finds isEditing() true.
bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    if (auto d = delegate.lock())
        if (!d->textViewShouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    editing_ = true;
    keyboardShown(true);
    if (auto d = delegate.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return ScrollView::resignFirstResponder();
    if (auto d = delegate.lock())
        if (!d->textViewShouldEndEditing(*this)) return false;
    ScrollView::resignFirstResponder();
    editing_ = false;
    keyboardShown(false);
    if (auto d = delegate.lock()) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::touchesEnded(const Touches& touches) {
    if (editable && bounds().contains(touches.front().locationIn(this))) becomeFirstResponder();
}

void TextView::replace(std::size_t location, std::size_t length, const std::string& replacement) {
    if (!editing_) return;
    if (auto d = delegate.lock())
        if (!d->shouldChangeText(*this, location, length, replacement)) return;
    // Observers and the delegate may drop the last outside reference to this view; this one keeps
    // it alive until the method ends.
    auto keep = weak_from_this().lock();
    text_ = replaceRange(text_, location, length, replacement);
    setNeedsLayout();
    NotificationCenter::defaultCenter().post(TextDidChangeNotification, nullptr, this);
    if (auto d = delegate.lock()) d->textViewDidChange(*this);
}

// Text goes in at the end, there being no caret: with "ab" in the view, typing "c" calls
// replace(2, 0, "c"), counted in UTF-16 units.
void TextView::insertText(const std::string& t) { replace(Unicode::utf16Length(text_), 0, t); }

void TextView::deleteBackward() {
    if (text_.empty()) return;
    auto [loc, len] = lastCharacterRange(text_);
    replace(loc, len, "");
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    double width = bounds().width() - textContainerInset.left - textContainerInset.right - 2 * lineFragmentPadding;
    TextStyle st;
    st.font = font_;
    // Empty text is measured as one space, so the content keeps the height of a line. The width
    // stays at least 1 even when the insets are wider than the view.
    Size s = TextLayout::size(text_.empty() ? std::string(" ") : text_, st, std::max(1.0, width));
    setContentSize({bounds().width(), s.height + textContainerInset.top + textContainerInset.bottom});
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
    if (text_.empty()) return;
    TextStyle st;
    st.font = font_;
    st.color = textColor;
    st.alignment = textAlignment;
    double x = textContainerInset.left + lineFragmentPadding;
    // The same width that layoutSubviews wraps at; if the two drift apart, lines break differently
    // from what was measured.
    double w = std::max(0.0, bounds().width() - x - textContainerInset.right - lineFragmentPadding);
    ctx.drawText(text_, st, Rect(x, textContainerInset.top, w, std::max(contentSize().height, bounds().height())), false);
}

}  // namespace platform
