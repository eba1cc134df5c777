/*
 * Draws the stock controls and indicators and turns finished touches into new values. Control does
 * the tracking; the paged, segmented and stepper controls let its touchesEnded run first and then
 * change their value, so their touch-up actions come before ValueChanged. The switch changes in
 * didTapInside and the slider before it calls the base, so there ValueChanged comes first. Setting
 * a value from code sends no event. The draw methods work from the current value and bounds, with
 * a default colour wherever an optional one is unset.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace platform {

namespace {
const Color kSystemGreen = Color::rgb255(76, 217, 100);
const Color kTrackGrey = Color::rgb255(229, 229, 234);

// The faint disc goes first, one point lower, so that it shows as a shadow under the white one.
void drawKnob(GraphicsContext& ctx, Point c, double r) {
    ctx.setFillColor(Color::white(0, 0.15));
    ctx.fillEllipse(Rect(c.x - r, c.y - r + 1, 2 * r, 2 * r));
    ctx.setFillColor(Color::whiteColor());
    ctx.fillEllipse(Rect(c.x - r, c.y - r, 2 * r, 2 * r));
}
}  // namespace

// --- switch

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, Size{51, 31})) {}

void Switch::setOn(bool on, bool) { on_ = on; }

// Control::touchesEnded calls this before it sends TouchUpInside, so actions for either event
// already see the new state.
void Switch::didTapInside() {
    on_ = !on_;
    sendActions(ValueChanged);
}

void Switch::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    ctx.setFillColor(on_ ? onTintColor.value_or(kSystemGreen) : kTrackGrey);
    ctx.beginPath();
    ctx.addRoundedRect(b, b.height() / 2);
    ctx.fillPath();
    // Two points of track show around the knob: at 31 points high the radius is 13.5, and the
    // centre lies at 15.5 when off and 35.5 when on, in a width of 51.
    double r = b.height() / 2 - 2;
    drawKnob(ctx, {on_ ? b.maxX() - 2 - r : b.x() + 2 + r, b.midY()}, r);
}

// --- slider

Slider::Slider(const Rect& frame) : Control(frame) {}

namespace {
// The track runs between the knob's centres at either end, 14 points in from the slider's edges.
constexpr double kTrackInset = 14;
// The least width a finger's press counts as on the knob.
constexpr double kKnobTouchWidth = 44;
}  // namespace

// std::clamp needs minimumValue to be no greater than maximumValue, so set the limits in an order
// that keeps this true before a value is set.
void Slider::setValue(double v, bool) {
    // A value that is not a number would stick the knob nowhere: it goes to the minimum.
    const double value = std::isnan(v) ? minimumValue : std::clamp(v, minimumValue, maximumValue);
    if (held_)
        heldValue_ = value;  // the knob stays under the finger
    else
        value_ = value;
}

double Slider::thumbCenterX() const {
    const Rect b = bounds();
    const double range = maximumValue - minimumValue;
    // An empty range puts the knob at the left end instead of dividing by zero. Otherwise, for a
    // width of 228 the track is 200 long, and 0.25 of the range gives 14 + 50 = 64.
    const double f = range > 0 ? (value_ - minimumValue) / range : 0;
    return b.x() + kTrackInset + (b.width() - 2 * kTrackInset) * f;
}

void Slider::moveTo(double v) {
    v = std::clamp(v, minimumValue, maximumValue);
    if (v == value_) return;
    value_ = v;
    if (continuous) report();
}

void Slider::report() {
    // Cleared before the actions run, not after, or a value set inside one of them would be lost.
    heldValue_.reset();
    sendActions(ValueChanged);
}

// Works from the press and not from the last move: on a 200 point track with range 0 to 1, a press
// at 0.25 dragged 50 points gives 0.5. A finger that overshoots the end must come back as far
// before the knob moves again.
void Slider::follow(double x) {
    const double w = bounds().width() - 2 * kTrackInset;
    if (w > 0) moveTo(pressValue_ + (x - pressX_) / w * (maximumValue - minimumValue));
}

void Slider::touchesBegan(const Touches& t) {
    // The TouchDown actions run here, before the hold begins: a value they set is applied at once
    // and counts as the starting value, and if they disable the slider no hold starts.
    Control::touchesBegan(t);
    if (!isEnabled()) return;
    held_ = true;
    heldValue_.reset();
    startValue_ = value_;
    const double x = t.front().locationIn(this).x;
    const double knobWidth = std::max(kKnobTouchWidth, thumbImage ? thumbImage->size().width : 2 * kTrackInset);
    const double knobX = thumbCenterX(), w = bounds().width() - 2 * kTrackInset;
    // On the track away from the knob the knob comes to the finger; on the knob nothing moves
    // until the finger does.
    if (std::abs(x - knobX) > knobWidth / 2 && w > 0) moveTo(value_ + (x - knobX) / w * (maximumValue - minimumValue));
    // Taken after any jump, so later moves are measured from the knob's new place. With the knob
    // at 64 on a 200 point track, a press at 164 has by now raised 0.25 to 0.75.
    pressX_ = x;
    pressValue_ = value_;
}

void Slider::touchesMoved(const Touches& t) {
    Control::touchesMoved(t);
    if (isEnabled() && held_) follow(t.front().locationIn(this).x);
}

void Slider::touchesEnded(const Touches& t) {
    if (isEnabled() && held_) {
        follow(t.front().locationIn(this).x);
        // Compared with the value before the press, so a drag that ends where it began reports
        // nothing.
        if (!continuous && value_ != startValue_) report();
    }
    release();
    Control::touchesEnded(t);
}

void Slider::touchesCancelled(const Touches& t) {
    release();
    Control::touchesCancelled(t);
}

// Takes the held value without a ValueChanged. With none held, the finger's last value stays,
// after a cancel as well.
void Slider::release() {
    held_ = false;
    if (heldValue_) value_ = *heldValue_;
    heldValue_.reset();
}

void Slider::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    double x0 = b.x() + kTrackInset, x1 = b.maxX() - kTrackInset, y = b.midY();
    double x = thumbCenterX();
    ctx.setFillColor(minimumTrackTintColor.value_or(tintColor()));
    ctx.fillRect(Rect(x0, y - 1, x - x0, 2));
    ctx.setFillColor(maximumTrackTintColor.value_or(Color::rgb255(183, 183, 183)));
    ctx.fillRect(Rect(x, y - 1, x1 - x, 2));
    if (thumbImage) {
        const Size s = thumbImage->size();
        ctx.drawPicture(*thumbImage, Rect(x - s.width / 2, y - s.height / 2, s.width, s.height));
        return;
    }
    drawKnob(ctx, {x, y}, 14);
}

// --- progress view

ProgressView::ProgressView(const Rect& frame) : View(Rect(frame.origin, Size{frame.width(), 2})) {
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double p, bool) { progress_ = std::clamp(p, 0.0, 1.0); }

void ProgressView::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    ctx.setFillColor(trackTintColor.value_or(Color::rgb255(183, 183, 183)));
    ctx.fillRect(b);
    ctx.setFillColor(progressTintColor.value_or(tintColor()));
    ctx.fillRect(Rect(b.x(), b.y(), b.width() * progress_, b.height()));
}

// --- activity indicator

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(Rect(0, 0, style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20, style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20)),
      style_(style) {
    setUserInteractionEnabled(false);
    // Hidden until startAnimating shows it.
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    // A repeated start keeps the first start_, so the spokes do not jump back.
    if (animating_) return;
    animating_ = true;
    start_ = mediaTime();
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    Color c = color.value_or(style_ == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor());
    // Twelve spokes; the bright one moves round once a second while animating.
    int lead = animating_ ? static_cast<int>(std::fmod(mediaTime() - start_, 1.0) * 12) : 0;
    double r = std::min(b.width(), b.height()) / 2;
    ctx.setLineWidth(r / 5);
    ctx.setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        // Spokes stand 30 degrees apart; the quarter turn taken off puts spoke 0 on the vertical
        // axis, where the bright one rests when stopped.
        double a = i * M_PI / 6 - M_PI / 2;
        // Steps behind the bright spoke, with 12 added to keep the remainder from going negative:
        // lead 2 and spoke 11 give 3. The oldest, 11, still keeps 3/14 of the alpha, so no spoke
        // vanishes.
        int age = (lead - i + 12) % 12;
        ctx.setStrokeColor(c.withAlpha(c.alpha * (1.0 - age / 14.0)));
        ctx.beginPath();
        ctx.moveTo({b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45});
        ctx.lineTo({b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9});
        ctx.strokePath();
    }
}

// --- page control

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Going from five pages to three moves index 4 to 2. The inner max keeps the clamp's range
    // valid with no pages, where the index becomes 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

// Counts from one: index 2 of 5 pages reads "3/5".
std::string PageControl::displayedText() const {
    return pages_ > 0 ? std::to_string(current_ + 1) + "/" + std::to_string(pages_) : std::string();
}

void PageControl::touchesEnded(const Touches& t) {
    // The bare bounds, without Control's slack: a lift just outside sends TouchUpInside but turns
    // no page.
    bool inside = bounds().contains(t.front().locationIn(this));
    double x = t.front().locationIn(this).x;
    Control::touchesEnded(t);
    if (!inside || !isEnabled() || pages_ == 0) return;
    int next = x < bounds().midX() ? current_ - 1 : current_ + 1;
    // At the first or last page the clamp gives back the current one, so no ValueChanged follows.
    next = std::clamp(next, 0, pages_ - 1);
    if (next != current_) {
        current_ = next;
        sendActions(ValueChanged);
    }
}

void PageControl::draw(GraphicsContext& ctx, const Rect&) {
    if (pages_ == 0 || (hidesForSinglePage && pages_ == 1)) return;
    Rect b = bounds();
    double d = 7, gap = 9;
    // Gaps lie between the dots only: five pages take 5 * 7 + 4 * 9 = 71 points, centred in the
    // bounds.
    double total = pages_ * d + (pages_ - 1) * gap;
    double x = b.midX() - total / 2;
    for (int i = 0; i < pages_; ++i) {
        ctx.setFillColor(i == current_ ? currentPageIndicatorTintColor.value_or(Color::whiteColor())
                                       : pageIndicatorTintColor.value_or(Color::white(1, 0.2)));
        ctx.fillEllipse(Rect(x + i * (d + gap), b.midY() - d / 2, d, d));
    }
}

// --- segmented control

SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect(0, 0, 60.0 * static_cast<double>(std::max<std::size_t>(1, items.size())), 29)), items_(std::move(items)) {}

void SegmentedControl::insertSegment(std::string title, std::size_t index) {
    // An index past the end appends.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(title));
}

std::string SegmentedControl::titleForSegment(std::size_t index) const {
    return index < items_.size() ? items_[index] : std::string();
}

// A mask with the selected bit sets the selected style, whatever other bits it has; any other mask
// sets the normal one.
void SegmentedControl::setTitleTextAttributes(Color color, Font font, unsigned state) {
    (state & StateSelected ? selectedTitle_ : normalTitle_) = std::make_pair(color, font);
    setNeedsDisplay();
}

void SegmentedControl::touchesEnded(const Touches& t) {
    Point p = t.front().locationIn(this);
    bool inside = bounds().contains(p);
    Control::touchesEnded(t);
    if (!inside || !isEnabled() || items_.empty()) return;
    // In 180 points with three segments, x = 130 gives 130 / 60, cut to 2. The clamp keeps a point
    // on the far edge, which would give 3, in the last segment.
    int i = std::clamp(static_cast<int>(p.x / (bounds().width() / static_cast<double>(items_.size()))), 0,
                       static_cast<int>(items_.size()) - 1);
    if (i != selected_) {
        selected_ = i;
        sendActions(ValueChanged);
    }
}

// Used both to draw and to measure, so titleFits judges the same fonts that draw shows.
TextStyle SegmentedControl::titleStyle(bool selected) const {
    TextStyle st;
    const auto& given = selected ? selectedTitle_ : normalTitle_;
    st.font = given ? given->second : Font::systemFont(13);
    st.color = given ? given->first : selected ? Color::whiteColor() : tintColor();
    st.alignment = TextAlignment::Center;
    st.numberOfLines = 1;
    st.lineBreak = LineBreakMode::TruncateTail;
    return st;
}

bool SegmentedControl::titleFits(std::size_t index) const {
    if (index >= items_.size()) return false;
    constexpr double margin = 2;
    // The one point off matches the half point draw insets on each side: 181 points over three
    // segments leave 60 each, 56 within the margins.
    const double w = (bounds().width() - 1) / static_cast<double>(items_.size()) - 2 * margin;
    for (bool selected : {false, true}) {
        if (TextLayout::size(items_[index], titleStyle(selected).font, 0).width > w) return false;
    }
    return true;
}

void SegmentedControl::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds().insetBy(0.5, 0.5);
    Color tint = tintColor();
    double w = b.width() / static_cast<double>(std::max<std::size_t>(1, items_.size()));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Rect r(b.x() + w * static_cast<double>(i), b.y(), w, b.height());
        // With -1 selected no segment matches, so none is filled.
        bool on = static_cast<int>(i) == selected_;
        if (on) {
            ctx.setFillColor(tint);
            ctx.fillRect(r);
        }
        ctx.drawText(items_[i], titleStyle(on), r, true);
    }
    // Stroked last so the selected segment's fill does not cover the outline.
    ctx.setStrokeColor(tint);
    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.addRoundedRect(b, 4);
    ctx.strokePath();
}

// --- stepper

Stepper::Stepper(const Rect& frame) : Control(Rect(frame.origin, Size{94, 29})) {}

void Stepper::setValue(double v) { value_ = std::clamp(v, minimumValue, maximumValue); }

void Stepper::increment() {
    double v = value_ + stepValue;
    // Any step past the maximum lands on a limit and the excess is dropped: 99.5 plus 1 with a
    // maximum of 100 gives 100, or the minimum when wrapping. At the maximum without wrapping
    // nothing changes and nothing is sent.
    if (v > maximumValue) v = wraps ? minimumValue : maximumValue;
    if (v != value_) {
        value_ = v;
        sendActions(ValueChanged);
    }
}

void Stepper::decrement() {
    double v = value_ - stepValue;
    if (v < minimumValue) v = wraps ? maximumValue : minimumValue;
    if (v != value_) {
        value_ = v;
        sendActions(ValueChanged);
    }
}

void Stepper::touchesEnded(const Touches& t) {
    Point p = t.front().locationIn(this);
    bool inside = bounds().contains(p);
    Control::touchesEnded(t);
    if (!inside || !isEnabled()) return;
    // The exact middle counts as the plus half.
    if (p.x < bounds().midX())
        decrement();
    else
        increment();
}

void Stepper::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds().insetBy(0.5, 0.5);
    Color tint = tintColor();
    ctx.setStrokeColor(tint);
    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.addRoundedRect(b, 4);
    ctx.moveTo({b.midX(), b.y()});
    ctx.lineTo({b.midX(), b.maxY()});
    ctx.strokePath();
    ctx.beginPath();
    // The minus sits at a quarter of the width and the plus at three quarters, each 12 points
    // across, matching the halves touchesEnded tells apart.
    ctx.moveTo({b.x() + b.width() / 4 - 6, b.midY()});
    ctx.lineTo({b.x() + b.width() / 4 + 6, b.midY()});
    ctx.moveTo({b.x() + 3 * b.width() / 4 - 6, b.midY()});
    ctx.lineTo({b.x() + 3 * b.width() / 4 + 6, b.midY()});
    ctx.moveTo({b.x() + 3 * b.width() / 4, b.midY() - 6});
    ctx.lineTo({b.x() + 3 * b.width() / 4, b.midY() + 6});
    ctx.strokePath();
}

// --- date picker

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(WallClock::now()) {}

void DatePicker::setDate(SystemTime d, bool) {
    if (minimumDate && d < *minimumDate) d = *minimumDate;
    // Checked last, so the maximum wins if the two limits cross.
    if (maximumDate && d > *maximumDate) d = *maximumDate;
    date_ = d;
}

void DatePicker::pick(SystemTime d) {
    setDate(d);
    // Sent even when the limits leave the date as it was.
    sendActions(ValueChanged);
}

std::string DatePicker::displayedText() const {
    // CountDownTimer shares the full date and time pattern with DateAndTime.
    const char* pattern = mode == Mode::Time ? "HH:mm" : mode == Mode::Date ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm";
    return DateFormatter(pattern).format(date_);
}

void DatePicker::draw(GraphicsContext& ctx, const Rect&) {
    TextStyle st;
    st.font = Font::systemFont(21);
    st.alignment = TextAlignment::Center;
    ctx.drawText(displayedText(), st, bounds(), true);
}

}  // namespace platform
