#pragma once
#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform {

class LoadMoreFooter;
class RefreshHeader;
class ScrollView;

// Told as a scroll view moves.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The target offset may be changed.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    // The view that zooms (none: the scroll view does not zoom).
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    // A pinch or an animated zoom ended at this scale.
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

// A view over a larger content: the content offset is the bounds' origin. A drag moves it
// (rubber-banding past the edges when bounces), paging snaps to whole pages, and animated
// moves run on the run loop's clock (0.3 s), telling the delegate along the way. A
// pull-to-refresh header and a load-more footer can be attached.
//
// Nested scroll views share drags by direction: the innermost one under the finger takes a
// drag that starts mostly along an axis it can scroll; one that starts along an axis it cannot
// scroll goes to the nearest enclosing scroll view that can (a vertical list inside
// horizontal pages: sideways turns the page, up and down scrolls the list). The direction is
// decided once, when the finger has moved 10 points.
//
// Zooming: with a zooming view from the delegate and a maximum zoom scale above the minimum, a
// pinch scales that view (its transform) between the two, keeping the point under the fingers
// in place; the content size becomes the view's scaled size and its frame starts at the
// content's origin. setZoomScale zooms about the middle of what is shown, animated over 0.3 s
// when asked. The delegate hears each step (scrollViewDidZoom, after which the content offset
// is kept inside the content it may have resized) and the end of a pinch or of an animated zoom.
class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e);
    // The offsets the content can rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool isScrollEnabled() const;
    void setScrollEnabled(bool e);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isScrollAnimating() const { return animating_; }

    std::weak_ptr<ScrollViewDelegate> delegate;
    PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }
    // There while zooming is possible (maximum above minimum).
    PinchGestureRecognizer* pinchGestureRecognizer() const { return pinch_.get(); }

    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double s);
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double s);
    double zoomScale() const { return zoomScale_; }
    // Clamped to the limits; nothing without a zooming view.
    void setZoomScale(double s, bool animated = false);
    bool isZooming() const { return zooming_; }
    bool isZoomAnimating() const { return zoomAnimating_; }

    void setRefreshHeader(std::shared_ptr<RefreshHeader> header);
    const std::shared_ptr<RefreshHeader>& refreshHeader() const { return header_; }
    void setLoadMoreFooter(std::shared_ptr<LoadMoreFooter> footer);
    const std::shared_ptr<LoadMoreFooter>& loadMoreFooter() const { return footer_; }

    void layoutSubviews() override;
    bool drawsContent() const override { return false; }

protected:
    // The content offset changed (by any means); subclasses lay out what became visible.
    virtual void contentOffsetDidChange() {}
    ScrollViewDelegate* scrollDelegate() const;

private:
    class DragRecognizer;
    friend class RefreshHeader;
    friend class LoadMoreFooter;
    void handlePan(PanGestureRecognizer& pan);
    void handlePinch(PinchGestureRecognizer& pinch);
    void updatePinch();
    View* zoomingView();
    // Scales the zooming view, keeping the content point under `anchor` (in the visible
    // area's points) where it is, and tells the delegate.
    void applyZoom(double scale, Point anchor);
    void zoomStep();
    void animateTo(Point target, bool decelerating);
    void step();
    void finishAnimation();
    void notifyScrolled();
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    Size contentSize_;
    EdgeInsets inset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    double minZoom_ = 1, maxZoom_ = 1, zoomScale_ = 1;
    bool zooming_ = false, zoomAnimating_ = false;
    double pinchStartScale_ = 1;
    double zoomFrom_ = 1, zoomTo_ = 1, zoomStart_ = 0;
    bool dragging_ = false, decelerating_ = false, animating_ = false;
    Point dragStart_;
    Point animFrom_, animTo_;
    double animStart_ = 0;
    std::shared_ptr<RefreshHeader> header_;
    std::shared_ptr<LoadMoreFooter> footer_;
};

}  // namespace platform
