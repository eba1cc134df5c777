#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Locale.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;

// A pull-to-refresh header above a scroll view's content: pulled past its height it reads
// "release", let go it refreshes (the content stays moved down by its height) and calls its
// action until endRefreshing(). Tests can pull it with the driver or call beginRefreshing().
class RefreshHeader : public View {
public:
    enum class State { Idle, Pulling, Refreshing };
    static constexpr double Height = 54;

    explicit RefreshHeader(std::function<void()> action = {});

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    void beginRefreshing();
    void endRefreshing();

    std::function<void()> action;
    void setTitle(State state, std::string title);
    std::string title(State state) const;
    // The text under the title, given the time of the last finished refresh (none yet).
    std::function<std::string(std::optional<SystemTime>)> lastUpdatedText;
    std::optional<SystemTime> lastUpdatedTime() const { return lastUpdated_; }
    const Label& stateLabel() const { return *stateLabel_; }
    const Label& timeLabel() const { return *timeLabel_; }

    void layoutSubviews() override;

private:
    friend class ScrollView;
    void scrollViewDidScroll(ScrollView& sv);
    void scrollViewDidEndDragging(ScrollView& sv);
    void setState(State s);
    void updateLabels();

    State state_ = State::Idle;
    std::map<State, std::string> titles_;
    std::optional<SystemTime> lastUpdated_;
    std::shared_ptr<Label> stateLabel_, timeLabel_;
    double insetAdded_ = 0;
};

// A load-more footer under a scroll view's content that starts loading by itself when the
// user scrolls to the end; it ends normally or in a no-more-data state that loads no more.
class LoadMoreFooter : public View {
public:
    enum class State { Idle, Loading, NoMoreData };
    static constexpr double Height = 44;

    explicit LoadMoreFooter(std::function<void()> action = {});

    State state() const { return state_; }
    bool isLoading() const { return state_ == State::Loading; }
    void beginLoading();
    void endLoading();
    void endLoadingWithNoMoreData();
    void resetNoMoreData();

    std::function<void()> action;
    void setTitle(State state, std::string title);
    const Label& stateLabel() const { return *label_; }
    void layoutSubviews() override;

private:
    friend class ScrollView;
    void scrollViewDidScroll(ScrollView& sv);
    void setState(State s);

    State state_ = State::Idle;
    std::map<State, std::string> titles_;
    std::shared_ptr<Label> label_;
};

}  // namespace platform
