/*
 * Keeps a scrolling view's offset as the origin of its bounds and moves it by dragging, by timed
 * animation or by zooming. Moves go through setContentOffset, which stores the origin and then
 * tells the header, the footer and the delegate. A finished drag picks a resting target and hands
 * it to animateTo, whose steps reschedule themselves on the main run loop until finishAnimation
 * reports the end. Zooming runs a separate chain of steps and ends each change in applyZoom, which
 * resizes the content and corrects the offset. Pending steps carry the names "scroll" and "zoom",
 * so either chain can be cancelled without touching the other.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RefreshControl.h"

namespace platform {

namespace {
// In seconds, and shared by the scroll and zoom animations.
constexpr double kAnimationDuration = 0.3;
const auto kFrame = std::chrono::microseconds(16667);

// Past a limit the value moves at half the finger's distance when bouncing, and stops at the limit
// otherwise. With lo = 0 and v = -40 the result is -20, or 0 without bounce.
double clampRubber(double v, double lo, double hi, bool bounce) {
    if (v < lo) return bounce ? lo - (lo - v) / 2 : lo;
    if (v > hi) return bounce ? hi + (v - hi) / 2 : hi;
    return v;
}
}  // namespace

// A scroll view's drag, which decides once the finger has passed the pan's slop whether the
// drag is this scroll view's: mostly sideways or mostly up and down, in the view's own axes.
// A drag along an axis the view cannot scroll is left to an enclosing scroll view that can
// (the inner list of a paging view gives its sideways drags to the pages); with no such view
// it stays here, as before. Once begun, the drag stays with the view that took it.
class ScrollView::DragRecognizer : public PanGestureRecognizer {
public:
    explicit DragRecognizer(ScrollView& owner) : owner_(owner) {}

protected:
    // Equal movement on both axes counts as up and down, because the comparison is strict: (12, 5)
    // is sideways, (8, 8) is not.
    bool mayBegin() const override {
        const Point t = translationInView(&owner_);
        const bool sideways = std::abs(t.x) > std::abs(t.y);
        if (sideways ? owner_.canScrollHorizontally() : owner_.canScrollVertically()) return true;
        // The search covers ancestors at any depth. One whose scrolling is disabled is passed
        // over, since giving it the drag would leave nobody to handle it.
        for (const View* v = owner_.superview(); v; v = v->superview()) {
            auto* outer = dynamic_cast<const ScrollView*>(v);
            if (outer && outer->isScrollEnabled() &&
                (sideways ? outer->canScrollHorizontally() : outer->canScrollVertically()))
                return false;
        }
        return true;
    }

private:
    ScrollView& owner_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<DragRecognizer>(*this);
    pan_->addAction([this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); }, this);
    addGestureRecognizer(pan_);
}

// Drops the steps still queued under this view, of both names.
ScrollView::~ScrollView() { RunLoop::main().cancelPerforms(this); }

ScrollViewDelegate* ScrollView::scrollDelegate() const { return delegate.lock().get(); }

// The enabled state lives in the pan recognizer alone, so turning scrolling off stops drags while
// setContentOffset and the animations still work.
bool ScrollView::isScrollEnabled() const { return pan_->isEnabled(); }
void ScrollView::setScrollEnabled(bool e) { pan_->setEnabled(e); }

void ScrollView::setContentSize(Size s) {
    if (s == contentSize_) return;
    contentSize_ = s;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets e) {
    if (e == inset_) return;
    inset_ = e;
    setNeedsLayout();
}

// Insets extend the range before the content's origin: a top inset of 64 makes the smallest y
// offset -64.
Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

// Content 1000 high with a bottom inset of 20 in a view 600 high gives 420. Content that fits
// gives the minimum offset instead, so the maximum is never below the minimum, as the std::clamp
// calls on this range require.
Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    return {std::max(contentSize_.width + inset_.right - b.width, -inset_.left),
            std::max(contentSize_.height + inset_.bottom - b.height, -inset_.top)};
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal || contentSize_.width + inset_.left + inset_.right > bounds().width();
}

// Content that exactly fills the view does not scroll, unless alwaysBounceVertical is set.
bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical || contentSize_.height + inset_.top + inset_.bottom > bounds().height();
}

// The offset is taken as given, without clamping, because a bouncing drag has to go past the
// limits. Callers that need to stay in range clamp first. Setting the present offset again
// notifies nobody.
void ScrollView::setContentOffset(Point offset, bool animated) {
    if (animated) {
        animateTo(offset, false);
        return;
    }
    Rect b = bounds();
    if (b.origin == offset) return;
    setBounds(Rect(offset, b.size));
    notifyScrolled();
}

void ScrollView::notifyScrolled() {
    // Holds the view for the length of the call, since a callback may release its last other
    // owner.
    auto keep = weak_from_this().lock();
    contentOffsetDidChange();
    if (header_) header_->scrollViewDidScroll(*this);
    if (footer_) footer_->scrollViewDidScroll(*this);
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

// Moves as little as needed. At offset 0 in a view 100 high, a rectangle from 150 to 180 gives
// min(150, 80) = 80, so its bottom edge just shows. If it is taller than the view, say 150 to 350,
// min(150, 250) = 150 shows its top instead.
void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    Size b = bounds().size;
    Point target = o;
    if (r.x() < o.x) target.x = r.x();
    else if (r.maxX() > o.x + b.width) target.x = std::min(r.x(), r.maxX() - b.width);
    if (r.y() < o.y) target.y = r.y();
    else if (r.maxY() > o.y + b.height) target.y = std::min(r.y(), r.maxY() - b.height);
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    target.x = std::clamp(target.x, lo.x, hi.x);
    target.y = std::clamp(target.y, lo.y, hi.y);
    setContentOffset(target, animated);
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keep = weak_from_this().lock();
    switch (pan.state()) {
        case GestureRecognizer::State::Began: {
            // The finger takes over from a running animation. The queued step must go, or it would
            // pull the offset away from the drag. finishAnimation is not run, so no end callback
            // is sent for the interrupted animation.
            if (animating_) {
                RunLoop::main().cancelPerforms(this, "scroll");
                animating_ = decelerating_ = false;
            }
            dragging_ = true;
            // The offsets of the whole drag are computed from this one value and the total
            // translation, so the halving past a limit does not build up from event to event.
            dragStart_ = contentOffset();
            if (auto d = delegate.lock()) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        }
        case GestureRecognizer::State::Changed: {
            // In the window's points: the scroll view's own points move with the offset.
            Point tw = pan.translationInView(nullptr);
            Point lo = minimumContentOffset(), hi = maximumContentOffset();
            // An axis that cannot scroll keeps its starting offset.
            Point next = dragStart_;
            if (canScrollHorizontally()) next.x = clampRubber(dragStart_.x - tw.x, lo.x, hi.x, bounces);
            if (canScrollVertically()) next.y = clampRubber(dragStart_.y - tw.y, lo.y, hi.y, bounces);
            setContentOffset(next);
            break;
        }
        case GestureRecognizer::State::Ended:
        case GestureRecognizer::State::Cancelled: {
            // A header pulled far enough starts refreshing (and moves the insets) first.
            if (header_) header_->scrollViewDidEndDragging(*this);
            dragging_ = false;
            Point v = pan.velocityInView(nullptr);
            // The offset moves against the finger: a finger going up at 500 gives an offset
            // velocity of +500.
            Point velocity{-v.x, -v.y};
            Point lo = minimumContentOffset(), hi = maximumContentOffset();
            Point o = contentOffset();
            // Without paging the drag rests where it was released, or at the nearest limit if it
            // was pulled beyond one. The velocity does not carry it further.
            Point target{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
            if (pagingEnabled) {
                Size page = bounds().size;
                // Rests on a page at most one away from where the drag began. With pages 320 wide
                // and a start at 320 (page 1), a slow release at 400 rounds 1.25 to page 1 and
                // returns to 320, while a velocity of 500 goes to page 2 at 640. The last clamp
                // keeps a partial final page within the content. A zero size returns early to
                // avoid dividing by it.
                auto snap = [](double off, double size, double vel, double start, double lo, double hi) {
                    if (size <= 0) return off;
                    double current = std::round(start / size);
                    double p = std::round(off / size);
                    if (std::abs(vel) > 300) p = vel > 0 ? current + 1 : current - 1;
                    p = std::clamp(p, current - 1, current + 1);
                    return std::clamp(p * size, lo, hi);
                };
                if (canScrollHorizontally()) target.x = snap(o.x, page.width, velocity.x, dragStart_.x, lo.x, hi.x);
                if (canScrollVertically()) target.y = snap(o.y, page.height, velocity.y, dragStart_.y, lo.y, hi.y);
            }
            if (auto d = delegate.lock()) d->scrollViewWillEndDragging(*this, velocity, target);
            // Read again rather than taken from o, since the delegate just called may have
            // scrolled.
            bool decelerate = target != contentOffset();
            if (auto d = delegate.lock()) d->scrollViewDidEndDragging(*this, decelerate);
            if (decelerate) {
                if (auto d = delegate.lock()) d->scrollViewWillBeginDecelerating(*this);
                animateTo(target, true);
            }
            break;
        }
        default: break;
    }
}

// Cancelling first leaves one chain of scroll steps at a time, and a new target starts from
// wherever the previous animation had got to.
void ScrollView::animateTo(Point target, bool decelerating) {
    RunLoop::main().cancelPerforms(this, "scroll");
    animFrom_ = contentOffset();
    animTo_ = target;
    animStart_ = mediaTime();
    animating_ = true;
    decelerating_ = decelerating;
    if (animFrom_ == animTo_) {
        // Nothing to move: the end is still reported, from the loop.
        std::weak_ptr<View> weak = weak_from_this();
        RunLoop::main().performAfter(this, "scroll", RunLoop::Duration::zero(), [weak] {
            if (auto self = weak.lock()) static_cast<ScrollView*>(self.get())->finishAnimation();
        });
        return;
    }
    step();
}

// Position comes from the time elapsed, not from a count of steps, so a late step catches up and
// the duration stays the same.
void ScrollView::step() {
    double elapsed = mediaTime() - animStart_;
    // Within a microsecond of the end counts as the end (the clock's steps are whole nanoseconds).
    if (elapsed >= kAnimationDuration - 1e-6) {
        finishAnimation();
        return;
    }
    double p = std::clamp(elapsed / kAnimationDuration, 0.0, 1.0);
    double e = TimingFunction::easeOut().evaluate(p);
    setContentOffset({animFrom_.x + (animTo_.x - animFrom_.x) * e, animFrom_.y + (animTo_.y - animFrom_.y) * e});
    std::weak_ptr<View> weak = weak_from_this();
    double remaining = kAnimationDuration - (mediaTime() - animStart_);
    // Waits a frame, or just the time left when that is shorter: with 5 ms remaining the last step
    // comes after 5 ms, not 16.667.
    auto next = std::min<RunLoop::Duration>(kFrame, std::chrono::duration_cast<RunLoop::Duration>(
                                                        std::chrono::duration<double>(std::max(0.0, remaining))));
    // The queued step holds the view weakly, so a pending animation does not keep it alive.
    RunLoop::main().performAfter(this, "scroll", next, [weak] {
        if (auto self = weak.lock()) static_cast<ScrollView*>(self.get())->step();
    });
}

// Lands on the exact target, then clears the flags before calling the delegate, so that an
// animation started from the callback is not marked as stopped afterwards. The kind of animation
// is copied first because it chooses the callback.
void ScrollView::finishAnimation() {
    auto keep = weak_from_this().lock();
    setContentOffset(animTo_);
    bool wasDecelerating = decelerating_;
    animating_ = decelerating_ = false;
    if (auto d = delegate.lock()) {
        if (wasDecelerating)
            d->scrollViewDidEndDecelerating(*this);
        else
            d->scrollViewDidEndScrollingAnimation(*this);
    }
}

// --- zooming

void ScrollView::setMinimumZoomScale(double s) {
    minZoom_ = s;
    updatePinch();
}

void ScrollView::setMaximumZoomScale(double s) {
    maxZoom_ = s;
    updatePinch();
}

// The pinch recognizer is made the first time the limits allow a range of scales. After that it is
// only switched on or off, so its action is added once.
void ScrollView::updatePinch() {
    const bool zoomable = maxZoom_ > minZoom_;
    if (zoomable && !pinch_) {
        pinch_ = std::make_shared<PinchGestureRecognizer>();
        pinch_->addAction([this](GestureRecognizer& g) { handlePinch(static_cast<PinchGestureRecognizer&>(g)); }, this);
        addGestureRecognizer(pinch_);
    }
    if (pinch_) pinch_->setEnabled(zoomable);
}

View* ScrollView::zoomingView() {
    auto d = delegate.lock();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

// Changes the scale while keeping the content under the anchor in place, the anchor being measured
// from the visible top left corner. At offset 100, anchor 50 and scale 1, the point is 150. At
// scale 2 it lies at 300, so the offset becomes 250, if the limits allow it.
void ScrollView::applyZoom(double scale, Point anchor) {
    View* v = zoomingView();
    if (!v || scale <= 0) return;
    auto keep = weak_from_this().lock();
    const Point offset = contentOffset();
    // Guards the divisions below against a zero scale.
    const double old = zoomScale_ > 0 ? zoomScale_ : 1;
    // The point of the unscaled content under the anchor.
    const Point content{(offset.x + anchor.x) / old, (offset.y + anchor.y) / old};
    zoomScale_ = scale;
    v->setTransform(AffineTransform::scale(scale, scale));
    // The bounds give the unscaled size, so repeated zooms do not multiply. Centering at half the
    // scaled size keeps the content's top left corner at the origin.
    const Size size{v->bounds().width() * scale, v->bounds().height() * scale};
    v->setCenter({size.width / 2, size.height / 2});
    // The content size has to be set before the limits are read, because they depend on it.
    setContentSize(size);
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(content.x * scale - anchor.x, lo.x, hi.x), std::clamp(content.y * scale - anchor.y, lo.y, hi.y)});
    if (auto d = delegate.lock()) d->scrollViewDidZoom(*this);
    // The delegate may have changed the content size: stay inside it.
    lo = minimumContentOffset();
    hi = maximumContentOffset();
    const Point now = contentOffset();
    setContentOffset({std::clamp(now.x, lo.x, hi.x), std::clamp(now.y, lo.y, hi.y)});
}

void ScrollView::setZoomScale(double s, bool animated) {
    // The inner max keeps the clamp's range valid when the maximum is below the minimum: limits of
    // 1 and 0.5 give 1.
    s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
    View* v = zoomingView();
    if (!v) return;
    RunLoop::main().cancelPerforms(this, "zoom");
    // An immediate change reports scrollViewDidZoom through applyZoom, without the begin and end
    // callbacks that an animated one sends.
    if (!animated) {
        zoomAnimating_ = false;
        applyZoom(s, {bounds().width() / 2, bounds().height() / 2});
        return;
    }
    zoomFrom_ = zoomScale_;
    zoomTo_ = s;
    zoomStart_ = mediaTime();
    zoomAnimating_ = true;
    if (auto d = delegate.lock()) d->scrollViewWillBeginZooming(*this, v);
    zoomStep();
}

// Works as step does, but interpolates the scale around the middle of the view. The middle is
// measured again at each step, so a resize during the animation is followed.
void ScrollView::zoomStep() {
    auto keep = weak_from_this().lock();
    const double elapsed = mediaTime() - zoomStart_;
    const Point middle{bounds().width() / 2, bounds().height() / 2};
    if (elapsed >= kAnimationDuration - 1e-6) {
        applyZoom(zoomTo_, middle);
        zoomAnimating_ = false;
        if (auto d = delegate.lock()) d->scrollViewDidEndZooming(*this, zoomingView(), zoomScale_);
        return;
    }
    const double e = TimingFunction::easeOut().evaluate(std::clamp(elapsed / kAnimationDuration, 0.0, 1.0));
    applyZoom(zoomFrom_ + (zoomTo_ - zoomFrom_) * e, middle);
    std::weak_ptr<View> weak = weak_from_this();
    const double remaining = kAnimationDuration - (mediaTime() - zoomStart_);
    auto next = std::min<RunLoop::Duration>(kFrame, std::chrono::duration_cast<RunLoop::Duration>(
                                                        std::chrono::duration<double>(std::max(0.0, remaining))));
    RunLoop::main().performAfter(this, "zoom", next, [weak] {
        if (auto self = weak.lock()) static_cast<ScrollView*>(self.get())->zoomStep();
    });
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
    View* v = zoomingView();
    if (!v) return;
    auto keep = weak_from_this().lock();
    const Point at = pinch.locationInView(this);
    // The location includes the scroll offset, and applyZoom wants it without: at offset 200, a
    // location of 260 is an anchor of 60.
    const Point anchor{at.x - contentOffset().x, at.y - contentOffset().y};
    switch (pinch.state()) {
        case GestureRecognizer::State::Began:
            RunLoop::main().cancelPerforms(this, "zoom");
            zoomAnimating_ = false;
            zooming_ = true;
            // The pinch's scale is applied to the scale at its start, not to the current one,
            // which would compound it: starting at 1.5, a pinch of 2 gives 3, then cut to the
            // limits.
            pinchStartScale_ = zoomScale_;
            if (auto d = delegate.lock()) d->scrollViewWillBeginZooming(*this, v);
            [[fallthrough]];
        case GestureRecognizer::State::Changed:
            applyZoom(std::clamp(pinchStartScale_ * pinch.scale(), minZoom_, std::max(minZoom_, maxZoom_)), anchor);
            break;
        case GestureRecognizer::State::Ended:
        // The scale was kept within its limits throughout the pinch, so there is nothing to settle
        // here.
        case GestureRecognizer::State::Cancelled:
            zooming_ = false;
            if (auto d = delegate.lock()) d->scrollViewDidEndZooming(*this, v, zoomScale_);
            break;
        default: break;
    }
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshHeader> header) {
    if (header_ == header) return;
    if (header_) {
        // Refreshing is ended while the header is still attached to this view.
        if (header_->isRefreshing()) header_->endRefreshing();
        header_->removeFromSuperview();
    }
    header_ = std::move(header);
    if (header_) {
        // Index 0 puts the header behind the other subviews.
        insertSubview(header_, 0);
        setNeedsLayout();
    }
}

// The footer's room is part of the bottom inset: added when it is set, taken away when it is
// removed, so replacing one footer by another leaves the inset as it was. setContentInset also
// requests the layout that places the new footer.
void ScrollView::setLoadMoreFooter(std::shared_ptr<LoadMoreFooter> footer) {
    if (footer_ == footer) return;
    if (footer_) {
        footer_->removeFromSuperview();
        EdgeInsets e = inset_;
        // Stops at zero in case the inset was set to less than the footer's height in the
        // meantime.
        e.bottom = std::max(0.0, e.bottom - LoadMoreFooter::Height);
        setContentInset(e);
    }
    footer_ = std::move(footer);
    if (footer_) {
        insertSubview(footer_, 0);
        EdgeInsets e = inset_;
        e.bottom += LoadMoreFooter::Height;
        setContentInset(e);
    }
}

// The header sits just above the content's origin, out of sight at offset 0 until pulled down. The
// footer starts where the content ends, which is why a new content size has to request layout.
void ScrollView::layoutSubviews() {
    double w = bounds().width();
    if (header_) header_->setFrame(Rect(0, -RefreshHeader::Height, w, RefreshHeader::Height));
    if (footer_) footer_->setFrame(Rect(0, contentSize_.height, w, LoadMoreFooter::Height));
}

}  // namespace platform
