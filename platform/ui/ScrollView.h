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
};

// A view over a larger content: the content offset is the bounds' origin. A drag moves it
// (rubber-banding past the edges when bounces), paging snaps to whole pages, and animated
// moves run on the run loop's clock (0.3 s), telling the delegate along the way. A
// pull-to-refresh header and a load-more footer can be attached.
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
    friend class RefreshHeader;
    friend class LoadMoreFooter;
    void handlePan(PanGestureRecognizer& pan);
    void animateTo(Point target, bool decelerating);
    void step();
    void finishAnimation();
    void notifyScrolled();
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    Size contentSize_;
    EdgeInsets inset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    bool dragging_ = false, decelerating_ = false, animating_ = false;
    Point dragStart_;
    Point animFrom_, animTo_;
    double animStart_ = 0;
    std::shared_ptr<RefreshHeader> header_;
    std::shared_ptr<LoadMoreFooter> footer_;
};

}  // namespace platform
