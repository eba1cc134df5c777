/*
 * Shows columns of rows as turning drums. Each component has a scroll view that takes the drags
 * and taps; its offset says where the drum stands, and the picker itself draws the titles bent
 * around that offset. A small delegate for each wheel passes events back: movement asks for a
 * redraw, letting go chooses the row to stop on, and coming to rest turns the offset into a
 * selected row and tells the picker's delegate. The selection is kept apart from the wheels, so it
 * can be set before layout makes them and survives their rebuilding.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

namespace platform {

namespace {
// A wheel let go runs on as far as the finger would have moved in this time, then settles on
// the row nearest that point.
constexpr double kRunOnSeconds = 0.25;
constexpr double kTitleSize = 21;
const Color kIndicatorColor = Color::white(0.78);
}  // namespace

// Hears one wheel's scroll view for its picker. Held by the picker; the wheel holds it weakly.
class PickerView::WheelDelegate : public ScrollViewDelegate {
public:
    WheelDelegate(PickerView& owner, int component) : owner_(owner), component_(component) {}
    void scrollViewDidScroll(ScrollView&) override { owner_.wheelDidScroll(); }
    void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& target) override {
        owner_.wheelWillEndDragging(component_, velocity.y, target.y);
    }
    // A wheel that will coast is not at rest yet; scrollViewDidEndDecelerating reports that case
    // later.
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override {
        if (!willDecelerate) owner_.wheelDidComeToRest(component_);
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { owner_.wheelDidComeToRest(component_); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { owner_.wheelDidComeToRest(component_); }

private:
    PickerView& owner_;
    int component_;
};

PickerView::PickerView(const Rect& frame) : View(frame) {}

PickerView::~PickerView() {
    for (auto& w : wheels_) w.tap->removeActions(this);
}

// Asked afresh on each call, with nothing cached. A data source that is gone, or that gives a
// negative number, counts as zero.
int PickerView::numberOfComponents() const {
    auto ds = dataSource.lock();
    return ds ? std::max(0, ds->numberOfComponents(const_cast<PickerView&>(*this))) : 0;
}

int PickerView::numberOfRows(int component) const {
    auto ds = dataSource.lock();
    return ds ? std::max(0, ds->numberOfRows(const_cast<PickerView&>(*this), component)) : 0;
}

// The list grows when a row is stored, so it can be shorter than the number of components: a
// missing entry means row 0, and -1 means there is no such component.
int PickerView::selectedRow(int component) const {
    if (component < 0 || component >= numberOfComponents()) return -1;
    return component < static_cast<int>(selected_.size()) ? selected_[static_cast<std::size_t>(component)] : 0;
}

ScrollView* PickerView::wheel(int component) const {
    if (component < 0 || component >= static_cast<int>(wheels_.size())) return nullptr;
    return wheels_[static_cast<std::size_t>(component)].view.get();
}

// The offset that brings the row's middle to the middle of the view. If rows were 40 high in a
// view 200 high, row 0 would need -80 and row 3 would need 40.
double PickerView::offsetForRow(int row) const { return row * kRowHeight - (bounds().height() - kRowHeight) / 2; }

// The inverse of offsetForRow, rounded to the nearest row: with the same figures, offset 55 gives
// 135 / 40 = 3.375, so row 3. The clamp comes before the cast, so a far offset cannot overflow the
// int. With no rows the result is still 0.
int PickerView::rowAtOffset(double offset, int component) const {
    const double row = std::round((offset + (bounds().height() - kRowHeight) / 2) / kRowHeight);
    const int last = std::max(0, numberOfRows(component) - 1);
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(last)));
}

// Before layout has made the wheel, the selected row's resting offset stands in for it.
double PickerView::wheelOffset(int component) const {
    if (auto* w = wheel(component)) return w->contentOffset().y;
    return offsetForRow(std::max(0, selectedRow(component)));
}

void PickerView::selectRow(int row, int component, bool animated) {
    if (component < 0) return;
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    row = std::clamp(row, 0, std::max(0, numberOfRows(component) - 1));
    // Stored before the wheel moves, so when an animated scroll ends, wheelDidComeToRest finds the
    // row unchanged and does not call the delegate. A wheel not made yet takes up the row at
    // layout.
    selected_[static_cast<std::size_t>(component)] = row;
    if (auto* w = wheel(component)) w->setContentOffset({0, offsetForRow(row)}, animated);
    setNeedsDisplay();
}

// Unlike selectRow, this tells the delegate, even when the row was already selected, and passes
// the row after clamping.
void PickerView::pick(int row, int component) {
    selectRow(row, component);
    if (auto d = delegate.lock()) d->didSelectRow(*this, selectedRow(component), component);
}

void PickerView::rebuildWheels(int count) {
    for (auto& w : wheels_) {
        w.tap->removeActions(this);
        w.view->removeFromSuperview();
    }
    wheels_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (int c = 0; c < count; ++c) {
        Wheel w;
        w.view = std::make_shared<ScrollView>();
        w.view->alwaysBounceVertical = true;
        w.view->showsVerticalScrollIndicator = false;
        w.view->showsHorizontalScrollIndicator = false;
        w.view->scrollsToTop = false;
        w.listener = std::make_shared<WheelDelegate>(*this, c);
        w.view->delegate = w.listener;
        w.tap = std::make_shared<TapGestureRecognizer>();
        // Registered with this as the key, which removeActions(this) uses at the next rebuild and
        // in the destructor.
        w.tap->addAction(
            [weak, c](GestureRecognizer& g) {
                if (auto self = weak.lock())
                    static_cast<PickerView*>(self.get())->wheelTapped(c, static_cast<TapGestureRecognizer&>(g));
            },
            this);
        w.view->addGestureRecognizer(w.tap);
        addSubview(w.view);
        wheels_.push_back(std::move(w));
    }
}

void PickerView::layoutSubviews() {
    View::layoutSubviews();
    const int n = numberOfComponents();
    // Wheels are replaced when their number changes, not on each layout, so an ordinary pass does
    // not cut off a drag.
    if (static_cast<int>(wheels_.size()) != n) rebuildWheels(n);
    const double width = n > 0 ? bounds().width() / n : 0, height = bounds().height();
    // Room for the first and last rows to reach the middle: 80 above and below for rows 40 high in
    // a view 200 high.
    const double inset = std::max(0.0, (height - kRowHeight) / 2);
    for (int c = 0; c < n; ++c) {
        ScrollView& w = *wheels_[static_cast<std::size_t>(c)].view;
        w.setFrame(Rect(c * width, 0, width, height));
        w.setContentInset({inset, 0, inset, 0});
        w.setContentSize({width, numberOfRows(c) * kRowHeight});
        // Rows may have gone: the selection stays within them.
        if (selectedRow(c) >= numberOfRows(c)) selectRow(selectedRow(c), c);
        // A wheel under a finger or an animation keeps its offset, as setting it here would break
        // the movement. Otherwise the selected row is centred again for the new size.
        if (!w.isDragging() && !w.isScrollAnimating()) w.setContentOffset({0, offsetForRow(std::max(0, selectedRow(c)))});
    }
}

void PickerView::wheelDidScroll() { setNeedsDisplay(); }

// From offset 100, a velocity of 440 runs on by 110 to 210. With rows 40 high in a view 200 high
// that is nearest to row 7, so the target becomes 200 and the wheel stops on a whole row.
void PickerView::wheelWillEndDragging(int component, double velocity, double& targetOffset) {
    const double runTo = wheelOffset(component) + velocity * kRunOnSeconds;
    targetOffset = offsetForRow(rowAtOffset(runTo, component));
}

void PickerView::wheelDidComeToRest(int component) {
    if (numberOfRows(component) <= 0) return;
    const int row = rowAtOffset(wheelOffset(component), component);
    if (row == selectedRow(component)) return;
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    selected_[static_cast<std::size_t>(component)] = row;
    // The delegate may drop the last outside reference to this picker during the call; this one
    // keeps it alive until the call returns.
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock()) d->didSelectRow(*this, row, component);
}

void PickerView::wheelTapped(int component, TapGestureRecognizer& tap) {
    ScrollView* w = wheel(component);
    if (!w || tap.state() != GestureRecognizer::State::Ended) return;
    // The drum's row under the finger: a point at height v from the middle shows the content
    // at arc length R·asin(v/R) from the middle.
    const double radius = bounds().height() / 2;
    const double v = tap.locationInView(this).y - bounds().midY();
    // No row shows at or past the drum's edge, and asin is defined only up to 1.
    if (radius <= 0 || std::abs(v) >= radius) return;
    // Offset plus radius is the content at the middle. With height 200, offset 40 and a tap 87
    // below the middle, the arc is about 105.5 and the content 245.5, which is row 6 for rows 40
    // high; a flat list would give 227 and row 5.
    const double content = wheelOffset(component) + radius + radius * std::asin(v / radius);
    const int row = static_cast<int>(std::floor(content / kRowHeight));
    if (row < 0 || row >= numberOfRows(component)) return;
    // The selection is not stored here. It changes when the scroll ends and wheelDidComeToRest
    // runs, so the delegate hears of a tap just as it does of a drag.
    w->setContentOffset({0, offsetForRow(row)}, true);
}

std::string PickerView::displayedText() const {
    auto d = delegate.lock();
    std::string out;
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (c) out += " ";
        if (d && numberOfRows(c) > 0) out += d->titleForRow(const_cast<PickerView&>(*this), selectedRow(c), c);
    }
    return out;
}

void PickerView::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    const double radius = b.height() / 2, middle = b.midY();
    if (radius <= 0) return;
    if (showsSelectionIndicator) {
        ctx.setFillColor(kIndicatorColor);
        ctx.fillRect(Rect(b.x(), middle - kRowHeight / 2 - 0.5, b.width(), 0.5));
        ctx.fillRect(Rect(b.x(), middle + kRowHeight / 2, b.width(), 0.5));
    }
    auto d = delegate.lock();
    const int n = numberOfComponents();
    if (!d || n <= 0) return;
    const double width = b.width() / n;
    // Rows further than a quarter turn from the middle are out of sight on the drum.
    const double reach = radius * std::numbers::pi / 2;
    TextStyle st;
    st.font = Font::systemFont(kTitleSize);
    st.alignment = TextAlignment::Center;
    st.numberOfLines = 1;
    st.lineBreak = LineBreakMode::TruncateTail;
    for (int c = 0; c < n; ++c) {
        const double centre = wheelOffset(c) + radius;
        const int rows = numberOfRows(c);
        // Both ends round outwards so that no partly visible row is missed; the facing test below
        // drops those that turn out to be hidden.
        const int first = std::max(0, static_cast<int>(std::floor((centre - reach) / kRowHeight)));
        const int last = std::min(rows - 1, static_cast<int>(std::ceil((centre + reach) / kRowHeight)));
        for (int r = first; r <= last; ++r) {
            const double away = (r + 0.5) * kRowHeight - centre;
            const double angle = away / radius;
            const double facing = std::cos(angle);
            // Facing is 1 in the middle and 0 at a quarter turn. Rows this close to edge-on would
            // be squeezed to a twentieth of their height or less.
            if (facing <= 0.05) continue;
            const double rowsAway = away / kRowHeight;
            // Before facing dims it further, the strength is 1 in the middle, about 0.51 one row
            // away and 0.31 two rows away.
            st.color = Color::blackColor().withAlpha((0.3 + 0.7 * std::exp(-1.2 * rowsAway * rowsAway)) * facing);
            ctx.save();
            // The sine turns arc length into height on screen. wheelTapped undoes it with asin, so
            // the two must change together or taps land on the wrong row.
            ctx.translate(b.x() + (c + 0.5) * width, middle + radius * std::sin(angle));
            ctx.scale(0.8 + 0.2 * facing, facing);
            ctx.drawText(d->titleForRow(*this, r, c), st, Rect(-width / 2 + 4, -kRowHeight / 2, width - 8, kRowHeight), true);
            ctx.restore();
        }
    }
}

}  // namespace platform
