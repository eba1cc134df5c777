#pragma once
#include <functional>
#include <memory>

namespace platform {
class ScrollView;
}

// The pull-to-refresh header and load-more footer of a list screen, with the time-outs the
// screen arms when the user pulls or loads more. The table and the grid screens differ only in
// the list and the time-out, so both keep one of these. The time-outs are delayed calls on the
// main loop, kept under the screen's identity so the screen can cancel them.
class DDListRefresh {
public:
    struct Actions {
        std::function<void()> refresh;          // the header started refreshing
        std::function<void()> loadMore;         // the footer started loading
        std::function<void()> refreshOverTime;  // no answer within the time-out
        std::function<void()> loadMoreOverTime;
    };

    DDListRefresh(const void* owner, double timeoutSeconds, Actions actions);

    // The actions of a list screen: its own members, run only while the screen lives (the
    // header, footer and timers may outlast it).
    template <class Screen>
    static Actions actionsOf(Screen* screen, const std::shared_ptr<bool>& alive) {
        return {whileAlive(alive, [screen] { screen->refreshAction(); }),
                whileAlive(alive, [screen] { screen->loadMoreAction(); }),
                whileAlive(alive, [screen] { screen->refreshOverTime(); }),
                whileAlive(alive, [screen] { screen->loadMoreOverTime(); })};
    }
    static std::function<void()> whileAlive(const std::shared_ptr<bool>& alive, std::function<void()> fn);
    ~DDListRefresh();

    double timeout() const { return timeout_; }

    // Installs or removes the header (footer) on the list; nothing when unchanged. Without a
    // list yet, the choice waits for attach().
    void setHeaderEnabled(platform::ScrollView* list, bool enabled);
    void setFooterEnabled(platform::ScrollView* list, bool enabled);
    // A list was built: it gets the header and footer chosen so far.
    void attach(platform::ScrollView& list);
    bool isHeaderEnabled() const { return header_; }
    bool isFooterEnabled() const { return footer_; }

    void armRefreshTimeout();
    void armLoadMoreTimeout();
    // Cancels the pending time-out and ends the header's refreshing.
    void endRefresh(platform::ScrollView* list);
    // Cancels the pending time-out; the footer ends normally or in its no-more-data state.
    void endLoadMore(platform::ScrollView* list, bool noMoreData);
    // No answer in time: the header (footer) ends and the user is told "app_net_overtime".
    void refreshTimedOut(platform::ScrollView* list);
    void loadMoreTimedOut(platform::ScrollView* list);

private:
    void installHeader(platform::ScrollView& list);
    void installFooter(platform::ScrollView& list);

    const void* owner_;
    double timeout_;
    Actions actions_;
    bool header_ = false, footer_ = false;
};
