/*
 * Decides when the placeholder shows and paints it on top of the base text view's drawing. Text
 * changes arrive by two routes, the change notification and setText, and both lead to
 * drawPlaceholder, which updates a flag and requests a redraw only when that flag flips. draw then
 * relies on the flag.
 */
#include "foundation/ui/KSCustomTextView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"

KSCustomTextView::KSCustomTextView(const platform::Rect& frame) : TextView(frame) { configureBase(); }

KSCustomTextView::~KSCustomTextView() {
    // The observer's callback holds a raw pointer to this view, so it must be removed before the
    // view goes.
    platform::NotificationCenter::defaultCenter().removeObserver(this, TextDidChangeNotification);
}

void KSCustomTextView::configureBase() {
    // Only this very view's changes.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TextDidChangeNotification, [this](const platform::Notification&) { textChanged(); }, this);
    placeholderColor_ = platform::Color::white(0.702, 1);
    shouldDrawPlaceholder_ = false;
}

void KSCustomTextView::setText(std::string text) {
    TextView::setText(std::move(text));
    drawPlaceholder();
}

void KSCustomTextView::setPlaceholder(const std::optional<std::string>& p) {
    if (p == placeholder_) return;
    placeholder_ = p;
    drawPlaceholder();
}

void KSCustomTextView::textChanged() { drawPlaceholder(); }

void KSCustomTextView::drawPlaceholder() {
    bool should = placeholder_ && placeholderColor_ && text().empty();
    if (should == shouldDrawPlaceholder_) return;
    shouldDrawPlaceholder_ = should;
    setNeedsDisplay();
}

void KSCustomTextView::draw(platform::GraphicsContext& ctx, const platform::Rect& rect) {
    TextView::draw(ctx, rect);
    // The optionals are tested again because the colour setter does not recompute the flag, and an
    // empty optional must not be dereferenced.
    if (!shouldDrawPlaceholder_ || !placeholder_ || !placeholderColor_) return;
    platform::TextStyle style;
    style.font = font();
    style.color = *placeholderColor_;
    platform::Rect f = frame();
    // An 8-point margin on each side: a 200 x 100 view gives the text 184 x 84.
    ctx.drawText(*placeholder_, style, platform::Rect(8, 8, f.width() - 16, f.height() - 16), false);
}
