/*
 * Runs the refresh and load-more rounds of a list through the four callbacks in actions_. The
 * header or footer calls refresh or loadMore, the owner arms the matching time-out, and endRefresh
 * or endLoadMore cancels it when the round is over. If the delay runs out first, the pending call
 * runs the over-time action, from which the owner can come back through refreshTimedOut or
 * loadMoreTimedOut. The two enabled flags are kept apart from the list, so attach can fit out one
 * built later.
 */
#include "foundation/screens/DDListRefresh.h"

#include <chrono>

#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"

namespace {

// The two keys keep the time-outs apart under one owner: ending a refresh leaves a pending
// load-more time-out running, and the other way round.
constexpr const char* kRefreshKey = "refreshOverTime";
constexpr const char* kLoadMoreKey = "loadMoreOverTime";

platform::Color listGrey() { return platform::Color::rgb255(250, 250, 250); }

using platform::L;

}  // namespace

DDListRefresh::DDListRefresh(const void* owner, double timeoutSeconds, Actions actions)
    : owner_(owner), timeout_(timeoutSeconds), actions_(std::move(actions)) {}

// The wrapper holds only a weak reference to the token; a shared one would keep it from expiring
// and fn would run after the owner is gone. The token is tested once, before fn starts, and is not
// held while fn runs.
std::function<void()> DDListRefresh::whileAlive(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
    std::weak_ptr<bool> token = alive;
    return [token, fn = std::move(fn)] {
        if (token.lock()) fn();
    };
}

// Cancels by key, so other delayed calls the owner has pending under its identity are left alone.
DDListRefresh::~DDListRefresh() {
    platform::RunLoop::main().cancelPerforms(owner_, kRefreshKey);
    platform::RunLoop::main().cancelPerforms(owner_, kLoadMoreKey);
}

void DDListRefresh::setHeaderEnabled(platform::ScrollView* list, bool enabled) {
    if (enabled == header_) return;
    // Recorded before the list is looked at, so a choice made without a list is still there for
    // attach. An unchanged flag returns above, so a replacement list gets its header from attach,
    // not from here.
    header_ = enabled;
    if (!list) return;
    if (enabled)
        installHeader(*list);
    else
        list->setRefreshHeader(nullptr);
}

void DDListRefresh::setFooterEnabled(platform::ScrollView* list, bool enabled) {
    if (enabled == footer_) return;
    footer_ = enabled;
    if (!list) return;
    if (enabled)
        installFooter(*list);
    else
        list->setLoadMoreFooter(nullptr);
}

void DDListRefresh::attach(platform::ScrollView& list) {
    if (header_) installHeader(list);
    if (footer_) installFooter(list);
}

void DDListRefresh::installHeader(platform::ScrollView& list) {
    auto header = std::make_shared<platform::RefreshHeader>(actions_.refresh);
    using State = platform::RefreshHeader::State;
    header->setTitle(State::Idle, L("square_refresh_header_pull_to_refresh"));
    header->setTitle(State::Pulling, L("square_refresh_header_release_to_refresh"));
    header->setTitle(State::Refreshing, L("square_refresh_header_refreshing"));
    // Without an earlier update the line is empty. A last update at five past nine gives the
    // localized label followed by ":09:05".
    header->lastUpdatedText = [](std::optional<platform::SystemTime> t) {
        if (!t) return std::string();
        return L("square_refresh_header_latest") + ":" + platform::DateFormatter("HH:mm").format(*t);
    };
    header->setBackgroundColor(listGrey());
    list.setRefreshHeader(header);
}

void DDListRefresh::installFooter(platform::ScrollView& list) {
    auto footer = std::make_shared<platform::LoadMoreFooter>(actions_.loadMore);
    footer->setBackgroundColor(listGrey());
    list.setLoadMoreFooter(footer);
}

void DDListRefresh::armRefreshTimeout() {
    // The callback is copied into the delayed call, which therefore needs nothing from this object
    // when it fires; an unset callback is skipped.
    auto fire = actions_.refreshOverTime;
    platform::RunLoop::main().performAfter(owner_, kRefreshKey, platform::RunLoop::seconds(timeout_), [fire] {
        if (fire) fire();
    });
}

void DDListRefresh::armLoadMoreTimeout() {
    auto fire = actions_.loadMoreOverTime;
    platform::RunLoop::main().performAfter(owner_, kLoadMoreKey, platform::RunLoop::seconds(timeout_), [fire] {
        if (fire) fire();
    });
}

void DDListRefresh::endRefresh(platform::ScrollView* list) {
    // Cancelled before the list is checked, so the time-out goes away even when there is no list
    // or no header to end.
    platform::RunLoop::main().cancelPerforms(owner_, kRefreshKey);
    if (list && list->refreshHeader()) list->refreshHeader()->endRefreshing();
}

void DDListRefresh::endLoadMore(platform::ScrollView* list, bool noMoreData) {
    platform::RunLoop::main().cancelPerforms(owner_, kLoadMoreKey);
    if (!list || !list->loadMoreFooter()) return;
    if (noMoreData)
        list->loadMoreFooter()->endLoadingWithNoMoreData();
    else
        list->loadMoreFooter()->endLoading();
}

// The delayed call does not end the header itself; it only runs the refreshOverTime action.
void DDListRefresh::refreshTimedOut(platform::ScrollView* list) {
    endRefresh(list);
    QuickNoteView::toasWithText(L("app_net_overtime"));
}

void DDListRefresh::loadMoreTimedOut(platform::ScrollView* list) {
    // Passing false ends the footer in its normal state, since a missing answer does not mean the
    // data has run out.
    endLoadMore(list, false);
    QuickNoteView::toasWithText(L("app_net_overtime"));
}
