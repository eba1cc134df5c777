/*
 * Provides a header that refreshes a scroll view when pulled and let go, and a footer that loads
 * more at the end of the content. Both are driven by the scroll callbacks, which move them between
 * states. Entering the busy state runs the action, and the owner must call the matching end method
 * before it can start again. While refreshing, the header holds itself in view by enlarging the
 * scroll view's top inset, and it takes the same amount away afterwards.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/Bundle.h"
#include "platform/ui/ScrollView.h"

namespace platform {

namespace {
std::string text(const char* key) { return Localization::string(key); }
}  // namespace

// The frame lies directly above the content's origin, so the header comes into view as the content
// is pulled down.
RefreshHeader::RefreshHeader(std::function<void()> a)
    : View(Rect(0, -Height, 0, Height)), action(std::move(a)), stateLabel_(std::make_shared<Label>()),
      timeLabel_(std::make_shared<Label>()) {
    setAutoresizingMask(FlexibleWidth);
    stateLabel_->setFont(Font::boldSystemFont(14));
    stateLabel_->setTextColor(Color::white(0.35, 1));
    stateLabel_->setTextAlignment(TextAlignment::Center);
    timeLabel_->setFont(Font::systemFont(12));
    timeLabel_->setTextColor(Color::white(0.35, 1));
    timeLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(stateLabel_);
    addSubview(timeLabel_);
    titles_[State::Idle] = text("ui_refresh_pull");
    titles_[State::Pulling] = text("ui_refresh_release");
    titles_[State::Refreshing] = text("ui_refresh_loading");
    updateLabels();
}

void RefreshHeader::setTitle(State s, std::string title) {
    titles_[s] = std::move(title);
    updateLabels();
}

std::string RefreshHeader::title(State s) const {
    auto it = titles_.find(s);
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshHeader::updateLabels() {
    stateLabel_->setText(title(state_));
    timeLabel_->setText(lastUpdatedText ? lastUpdatedText(lastUpdated_) : std::string());
    // Without a time text the label is hidden, and layoutSubviews then gives the state label the
    // full height.
    timeLabel_->setHidden(timeLabel_->text().empty());
    setNeedsLayout();
}

void RefreshHeader::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    if (timeLabel_->isHidden()) {
        stateLabel_->setFrame(Rect(0, 0, w, h));
    } else {
        stateLabel_->setFrame(Rect(0, 0, w, h / 2));
        timeLabel_->setFrame(Rect(0, h / 2, w, h / 2));
    }
}

void RefreshHeader::setState(State s) {
    state_ = s;
    updateLabels();
}

void RefreshHeader::beginRefreshing() {
    // A second start would add the inset twice, while endRefreshing takes away just one.
    if (state_ == State::Refreshing) return;
    auto* sv = dynamic_cast<ScrollView*>(superview());
    // The state changes before the inset and offset do, so scroll callbacks caused by those
    // changes are ignored by scrollViewDidScroll.
    setState(State::Refreshing);
    if (sv) {
        EdgeInsets e = sv->contentInset();
        insetAdded_ = Height;
        e.top += insetAdded_;
        sv->setContentInset(e);
        // Scrolls to the new top so that the header shows; during a drag the offset is left to the
        // finger.
        if (!sv->isDragging()) sv->setContentOffset({sv->contentOffset().x, -e.top});
    }
    // The action may remove the header from its superview, so this keeps it, and the function
    // being run, alive until the call returns.
    auto keep = weak_from_this().lock();
    if (action) action();
}

void RefreshHeader::endRefreshing() {
    if (state_ != State::Refreshing) return;
    // Must come before setState, which rebuilds the time label from this value.
    lastUpdated_ = WallClock::now();
    setState(State::Idle);
    if (auto* sv = dynamic_cast<ScrollView*>(superview())) {
        EdgeInsets e = sv->contentInset();
        e.top -= insetAdded_;
        insetAdded_ = 0;
        sv->setContentInset(e);
        Point lo = sv->minimumContentOffset();
        // With the inset gone, content still resting above the new top is moved back to it,
        // animated unless a drag is under way. A user who has scrolled further down keeps their
        // place.
        if (sv->contentOffset().y < lo.y) sv->setContentOffset({sv->contentOffset().x, lo.y}, !sv->isDragging());
    }
}

void RefreshHeader::scrollViewDidScroll(ScrollView& sv) {
    if (state_ == State::Refreshing || !sv.isDragging()) return;
    // Distance pulled beyond the resting position: with a top inset of 64, an offset of -64 gives
    // 0 and an offset of -100 gives 36.
    double pulled = -(sv.contentOffset().y + sv.contentInset().top);
    State next = pulled > Height ? State::Pulling : State::Idle;
    if (next != state_) setState(next);
}

void RefreshHeader::scrollViewDidEndDragging(ScrollView&) {
    if (state_ == State::Pulling) beginRefreshing();
}

LoadMoreFooter::LoadMoreFooter(std::function<void()> a)
    : View(Rect(0, 0, 0, Height)), action(std::move(a)), label_(std::make_shared<Label>()) {
    setAutoresizingMask(FlexibleWidth);
    label_->setFont(Font::boldSystemFont(14));
    label_->setTextColor(Color::white(0.35, 1));
    label_->setTextAlignment(TextAlignment::Center);
    addSubview(label_);
    titles_[State::Idle] = text("ui_load_more");
    titles_[State::Loading] = text("ui_refresh_loading");
    titles_[State::NoMoreData] = text("ui_no_more_data");
    setState(State::Idle);
}

void LoadMoreFooter::setTitle(State s, std::string title) {
    titles_[s] = std::move(title);
    // Applies the current state again so that a changed title shows at once.
    setState(state_);
}

void LoadMoreFooter::setState(State s) {
    state_ = s;
    label_->setText(titles_[s]);
}

void LoadMoreFooter::layoutSubviews() { label_->setFrame(bounds()); }

void LoadMoreFooter::beginLoading() {
    // Refuses both a load already running and the NoMoreData state, which lasts until
    // resetNoMoreData.
    if (state_ != State::Idle) return;
    setState(State::Loading);
    auto keep = weak_from_this().lock();
    if (action) action();
}

void LoadMoreFooter::endLoading() {
    // NoMoreData is left as it is, so calling this after endLoadingWithNoMoreData doesn't undo it.
    if (state_ == State::Loading) setState(State::Idle);
}

void LoadMoreFooter::endLoadingWithNoMoreData() { setState(State::NoMoreData); }

void LoadMoreFooter::resetNoMoreData() {
    if (state_ == State::NoMoreData) setState(State::Idle);
}

void LoadMoreFooter::scrollViewDidScroll(ScrollView& sv) {
    if (state_ != State::Idle || isHidden()) return;
    // Empty content would otherwise pass the test below as soon as the view is tall enough, and
    // start a load before there is anything to extend.
    if (sv.contentSize().height <= 0) return;
    // Starts when the footer has come fully into view at the end of the content.
    double visibleBottom = sv.contentOffset().y + sv.bounds().height();
    // With content 1000 high in a view 480 high, loading starts at an offset of 520 + Height -
    // 0.5; the half point allows for fractional offsets. Content shorter than the view by at least
    // Height passes at offset 0.
    if (visibleBottom >= sv.contentSize().height + Height - 0.5) beginLoading();
}

}  // namespace platform
