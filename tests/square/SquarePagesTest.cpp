// The square's pages against server-sim: the recommend page with its carousel and grid, the
// latest page, the per-type list, their offline copies and no-network view, odd answers, and
// what taps on banners, categories and rows open.
#include "SquareFixture.h"
#include "media/KSPlatformMediaPlayer.h"
#include "sim/server/SampleClips.h"

#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "square/KSLatestSquareTableViewCell.h"
#include "square/KSRecommendDetailViewController.h"
#include "square/KSScrollPagingView.h"
#include "square/KSSquareErrorView.h"
#include "square/KSSquareFeed.h"
#include "square/KSSquareLatestTableViewController.h"
#include "square/KSSquareRecommendCollectionViewController.h"

namespace square_tests {
namespace {

using nlohmann::json;
using platform::L;

// Runs the launched app against the simulated server and checks what the square's pages list,
// store, show and open. A test first sets the server's answers, the network status and the stored
// defaults, then calls showSquare(), because the pages load on arrival and would miss later
// changes. Two kinds of waiting alternate: pumpUntil() gives real time to network work until a
// condition holds, while advance() moves the virtual clock for animations, toasts and time-outs.
// Page pointers belong to one launch, so they are fetched again after each showSquare(). The video
// tests further down build on the same fixture and add a player and stalled transfers.
class SquarePagesTest : public SquareFixture {
protected:
    // Looks for the text alone, so a toast left over from an earlier step counts too; a test that
    // expects no toast has to let the last one go first.
    bool toastShown(const std::string& text) { return TestDriver::findByText(text) != nullptr; }
};

TEST_F(SquarePagesTest, FirstLaunchFillsTheRecommendPageAndStoresItsCopy) {
    showSquare();
    // No answer is set here, so the simulator's own is used: four categories and three banners,
    // the third of type 3.
    ASSERT_TRUE(recommendFilled(4));
    auto* carousel = recommend().scrollPagingView();
    EXPECT_EQ(carousel->pictures().size(), 3u);
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(recommend().pageMutableArray()[2].typeValue(), 3);
    auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["typeInfoData"].size(), 4u);
    EXPECT_TRUE(recommend().squareErrorView()->isHidden());
    // Two columns: the second category beside the first, the third under it.
    auto* grid = recommend().collectionView();
    EXPECT_EQ(grid->frameForItem({0, 1}).origin.y, grid->frameForItem({0, 0}).origin.y);
    EXPECT_GT(grid->frameForItem({0, 2}).origin.y, grid->frameForItem({0, 0}).origin.y);
    // The picture loads after the list does; waiting for it in the image cache lets the screenshot
    // below show it.
    ASSERT_TRUE(pumpUntil([&] { return platform::ImageLoader::shared().cachedImage(*recommend().recommendMutableArray()[0].typePic()) != nullptr; }));
    advance(5);  // the first-start hint goes
    screenshot("recommend-online");
    EXPECT_EQ(requestsTo("/index/allData"), 1u);
}

TEST_F(SquarePagesTest, TheLatestPageLoadsOnEveryArrivalAndItsRowsAreSizedByTheirText) {
    // Three rows that differ in what they lack: the first has one line of text, a date and a
    // thumbnail, the second has three lines and neither of the others, the third has no name at
    // all.
    server.setAnswer("index/latestVideo",
                     R"({"code":20000,"videoInfoData":[{"videoName":"One line","updatedTime":1497503600,"thumbnailUrl":"x"},
                        {"videoName":"Line one\nLine two\nLine three"},{"videoUrl":"v"}]})");
    showSquare();
    ASSERT_TRUE(recommendFilled(4));
    EXPECT_EQ(requestsTo("/index/latestVideo"), 0u);  // nothing until shown
    showLatest();
    ASSERT_TRUE(pumpUntil([&] { return latest().tableView()->numberOfRows(0) == 3; }));
    const auto& rows = latest().latestmutableArray();
    const double one = KSLatestSquareTableViewCell::heightForText(rows[0].videoName());
    const double three = KSLatestSquareTableViewCell::heightForText(rows[1].videoName());
    // The first row has a date and a thumbnail and the second has neither, yet their heights
    // differ by just the text, so the rest of a row takes the same room whether or not it is
    // filled.
    EXPECT_NEAR(KSLatestSquareTableViewCell::heightForRowWithModel(rows[1]) -
                    KSLatestSquareTableViewCell::heightForRowWithModel(rows[0]),
                three - one, 0.01);
    // The tolerance is a quarter of one line's height, enough for line spacing but not for a line
    // too many or too few.
    EXPECT_NEAR(three, 3 * one, one * 0.25);  // two line-heights taller
    // A missing name takes no height, not the height of one blank line.
    EXPECT_EQ(KSLatestSquareTableViewCell::heightForText(rows[2].videoName()), 0);
    // A video without a date shows 1970-01-01 in the row's format.
    EXPECT_EQ(KSLatestSquareTableViewCell::dateText(rows[2]).substr(0, 4), "1970");
    auto* cell = dynamic_cast<KSLatestSquareTableViewCell*>(latest().tableView()->cellForRow({0, 1}));
    ASSERT_NE(cell, nullptr);
    // The time label sits 5 below the text, whose height is the computed one: with the text at 10
    // and a height of 60, the time stands at 75.
    EXPECT_NEAR(cell->timeLabel().frame().origin.y, cell->descriptionLabel().frame().origin.y + three + 5, 0.01);
    // Swiping back and forth: only the latest page reloads.
    square->scrollView()->setContentOffset({0, 0});
    // A swipe is played in two steps, the new offset and then the call that says the movement has
    // ended. The pages act on the second.
    square->scrollViewDidEndDecelerating(*square->scrollView());
    square->scrollView()->setContentOffset({square->scrollView()->bounds().size.width, 0});
    square->scrollViewDidEndDecelerating(*square->scrollView());
    // One request came from the first showing and one from the swipe back, while the recommend
    // page, shown again in between, still has its single request.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/index/latestVideo") == 2; }));
    EXPECT_EQ(requestsTo("/index/allData"), 1u);
    // The swipe also has to move the segmented control, which was not touched here.
    EXPECT_EQ(square->segmentedControl()->selectedSegmentIndex(), 1);
    server.clearAnswers();
    // The latest page is already showing, yet choosing its segment loads it again: the rows go
    // from the three set above to the six of the simulator's own answer.
    showLatest();
    ASSERT_TRUE(pumpUntil([&] { return latest().tableView()->numberOfRows(0) == 6; }));
    advance(5);
    screenshot("latest-online");
}

// What a page shows while offline, with and without its stored copy, on arrival and on a pull.
TEST_F(SquarePagesTest, OfflineThePagesShowTheirCopyOrTheNoNetworkViewAndAPullEndsAtItsTimeOut) {
    struct Case {
        const char* name;
        bool latestPage;
        bool withCopy;
    };
    for (const Case& c : {Case{"recommend, copy", false, true}, Case{"recommend, none", false, false},
                          Case{"latest, copy", true, true}, Case{"latest, none", true, false}}) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so a copy left by an earlier case would fill the page in a
        // case that is meant to have none.
        platform::UserDefaults::standard().remove(KSSquareFeed::kRecommendDataKey);
        platform::UserDefaults::standard().remove(KSSquareFeed::kLatestDataKey);
        platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        if (c.withCopy) {
            // Both copies are stored whichever page is under test. Their sizes differ, two
            // categories against one clip, and the expected counts below rely on that.
            KSSquareFeed::storeAnswer(KSSquareFeed::kRecommendDataKey,
                                      json::parse(R"({"code":20000,"indexCarouselData":[{"type":"2"}],"typeInfoData":[{"typeName":"Kept"},{"typeName":"Too"}]})"));
            KSSquareFeed::storeAnswer(KSSquareFeed::kLatestDataKey,
                                      json::parse(R"({"code":20000,"videoInfoData":[{"videoName":"Kept clip"}]})"));
        }
        // Set before the launch, since the pages look at the network as they arrive.
        setNetwork(platform::NetworkStatus::NotReachable);
        navs.clear();
        showSquare();
        if (c.latestPage) showLatest();
        advance(0.1);
        KSSquareErrorView* errorView = c.latestPage ? latest().squareErrorView() : recommend().squareErrorView();
        const std::size_t count = c.latestPage ? latest().latestmutableArray().size() : recommend().recommendMutableArray().size();
        // The no-network view stands in for the list, so it is hidden exactly when there is a copy
        // to list.
        EXPECT_EQ(errorView->isHidden(), c.withCopy);
        EXPECT_EQ(count, c.withCopy ? (c.latestPage ? 1u : 2u) : 0u);
        screenshot(std::string(c.latestPage ? "latest" : "recommend") + (c.withCopy ? "-offline-copy" : "-offline-none"));
        // A pull while offline twice: no duplicates, and the header ends only at the time-out.
        platform::ScrollView* list = c.latestPage ? static_cast<platform::ScrollView*>(latest().tableView())
                                                  : static_cast<platform::ScrollView*>(recommend().collectionView());
        // The second pull comes while the first is still waiting. If a pull appended the copy to
        // the list, the count taken above would grow.
        if (c.latestPage) latest().refreshAction(); else recommend().refreshAction();
        if (c.latestPage) latest().refreshAction(); else recommend().refreshAction();
        advance(0.1);
        EXPECT_EQ(c.latestPage ? latest().latestmutableArray().size() : recommend().recommendMutableArray().size(), count);
        // Stops just short of the page's time-out and then steps over it. For the latest page the
        // clock is at 9.6 s without a toast and at 10.2 s with one; for the recommend page it is
        // at 19.6 s and 20.2 s.
        advance(c.latestPage ? 9.5 : 19.5);
        EXPECT_FALSE(toastShown(L("app_net_overtime")));
        advance(0.6);
        EXPECT_TRUE(toastShown(L("app_net_overtime")));
        (void)list;
        // The square asks for none of its feeds (the rest of the app's launch asks what it asks).
        EXPECT_EQ(requestsTo("/index/allData") + requestsTo("/index/latestVideo") + requestsTo("/video/levelPage"), 0u);
        // Gives the toast time to go and drops the shared note view, so that the next case, which
        // first expects no toast, does not find this one.
        advance(3);
        QuickNoteView::resetShared();
        setNetwork(platform::NetworkStatus::ViaWiFi);
    }
}

// Odd answers of the server: the pages never crash, list what they can read, and their copies
// read back the same.
TEST_F(SquarePagesTest, OddAnswersFillThePagesSoundly) {
    // One answer for each page, with the number of records the pages must list from them.
    struct Case {
        const char* name;
        const char* allData;
        const char* latestVideo;
        std::size_t banners, categories, videos;
    };
    // The counts follow from the elements that are objects: in the first row [null,{...},7] leaves
    // one video. A code sent as the text "20000" is accepted like the number. With code 20001 the
    // pages list nothing, although the feed's readers by themselves would find records in that
    // answer.
    const Case cases[] = {
        {"nulls everywhere", R"({"code":20000,"indexCarouselData":null,"typeInfoData":[null,{"typeId":null,"typeName":null}]})",
         R"({"code":20000,"videoInfoData":[null,{"updatedTime":null},7]})", 0, 1, 1},
        {"numbers as text", R"({"code":20000,"indexCarouselData":[{"type":"2","url":7}],"typeInfoData":[{"typeId":"7"}]})",
         R"({"code":"20000","videoInfoData":[{"updatedTime":"1497503600","videoId":"3"}]})", 1, 1, 1},
        {"other code with data", R"({"code":20001,"typeInfoData":[{"typeId":1}]})", R"({"code":20001,"videoInfoData":[{}]})", 0, 0, 0},
        {"lists that are not lists", R"({"code":20000,"indexCarouselData":{"a":1},"typeInfoData":"x"})",
         R"({"code":20000,"videoInfoData":{}})", 0, 0, 0},
        {"odd counts", R"({"code":20000,"indexCarouselData":[{},{},{},{},{}],"typeInfoData":[{},{},{}]})",
         R"({"code":20000,"videoInfoData":[{},{},{},{}]})", 5, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("index/allData", c.allData);
        server.setAnswer("index/latestVideo", c.latestVideo);
        platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        // The waits below end when a copy appears, so the copies of the previous case have to go
        // first or the waits would end at once with old data.
        platform::UserDefaults::standard().remove(KSSquareFeed::kRecommendDataKey);
        platform::UserDefaults::standard().remove(KSSquareFeed::kLatestDataKey);
        navs.clear();
        showSquare();
        // Waits for the stored copy and not for a number of items, because some cases list nothing
        // and a count of zero holds before the answer has come. The carousel is there even when it
        // has no banners.
        ASSERT_TRUE(pumpUntil([&] { return KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey) && recommend().scrollPagingView(); }));
        showLatest();
        ASSERT_TRUE(pumpUntil([&] { return KSSquareFeed::storedAnswer(KSSquareFeed::kLatestDataKey).has_value(); }));
        advance(0.1);
        EXPECT_EQ(recommend().pageMutableArray().size(), c.banners);
        EXPECT_EQ(recommend().recommendMutableArray().size(), c.categories);
        EXPECT_EQ(latest().latestmutableArray().size(), c.videos);
        // The dots follow the banners down to none at all.
        EXPECT_EQ(recommend().scrollPagingView()->pageControl()->numberOfPages(), static_cast<int>(c.banners));
        auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kLatestDataKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->dump().find("null"), std::string::npos);
        // The copy must read back to just what the page lists, so that a later offline start shows
        // the same rows.
        EXPECT_EQ(KSSquareFeed::latests(*stored), latest().latestmutableArray());
        if (std::string(c.name) == "other code with data") {
            // An answer with another code stores an empty dictionary: its videos are neither shown
            // nor kept for later.
            EXPECT_EQ(*stored, json::object());
        }
    }
    // The odd counts: an odd number of categories leaves one item at the left of the last row.
    auto* grid = recommend().collectionView();
    // This looks at the page of the last case in the table, so the row with three categories must
    // stay last. Item 2 begins a new row and shares its left edge with item 0.
    EXPECT_EQ(grid->frameForItem({0, 2}).origin.x, grid->frameForItem({0, 0}).origin.x);
}

TEST_F(SquarePagesTest, BannerTapsOpenAPageAVideoOrNothingAndIgnoreATagOutsideTheList) {
    // One banner for each outcome: type 3 opens its address in the browser, type 2, sent here as a
    // number, opens the player, and type 1 does nothing.
    server.setAnswer("index/allData",
                     R"({"code":20000,"indexCarouselData":[{"type":"3","url":"http://www.dashcam-cloud.example/promo"},
                        {"type":2,"url":"http://x/static/video-1.mp4","name":"Banner clip"},{"type":"1","url":"u"}],"typeInfoData":[]})");
    platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    showSquare();
    // The answer has no categories, so the wait goes by the carousel and its three banners instead
    // of recommendFilled().
    ASSERT_TRUE(pumpUntil([&] { return recommend().scrollPagingView() && recommend().pageMutableArray().size() == 3; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("square-banner-0"));
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0], "http://www.dashcam-cloud.example/promo");
    // The user sees which address the phone hands to the browser.
    advance(0.3);
    auto* notice = TestDriver::find("system-banner");
    ASSERT_TRUE(notice && TestDriver::isVisible(*notice));
    EXPECT_EQ(TestDriver::text(*TestDriver::find("system-banner-detail")), "http://www.dashcam-cloud.example/promo");
    EXPECT_EQ(TestDriver::text(*TestDriver::find("system-banner-title")), "Opens in the browser");
    // Banner 2 does nothing.
    platform::Button third(platform::ButtonType::Custom);
    third.setTag(2);
    // Calls the delegate method directly with a button of the right tag; the tag is the banner's
    // index, so the carousel need not be scrolled to it.
    recommend().scrollPagingViewWithButtons(third);
    // A tag beyond the list (a list replaced by a reload) is ignored.
    platform::Button stale(platform::ButtonType::Custom);
    stale.setTag(7);
    recommend().scrollPagingViewWithButtons(stale);
    // The other side of the range: a negative tag must not be used as an index either.
    stale.setTag(-1);
    recommend().scrollPagingViewWithButtons(stale);
    // After the three calls the root is still alone on the stack, and the one opened address is
    // that of the first banner.
    EXPECT_EQ(navs[0]->viewControllers().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    // Offline: only the toast.
    setNetwork(platform::NetworkStatus::NotReachable);
    platform::Button second(platform::ButtonType::Custom);
    second.setTag(1);
    recommend().scrollPagingViewWithButtons(second);
    advance(0.3);
    EXPECT_TRUE(toastShown(L("square_no_network")));
    EXPECT_EQ(navs[0]->viewControllers().size(), 1u);
    setNetwork(platform::NetworkStatus::ViaWiFi);
    // The same button as before, now online, so the network status alone makes the difference
    // between a toast and the player.
    recommend().scrollPagingViewWithButtons(second);
    advance(1);
    auto* player = pushedPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url(), "http://x/static/video-1.mp4");
    EXPECT_EQ(player->title(), "Banner clip");
    // The banner has no shareUrl entry, and the player receives an empty text for it.
    EXPECT_EQ(player->squareShareURL(), "");  // no share link given
}

TEST_F(SquarePagesTest, ACategoryOpensItsListWhichShowsAnyCodeWithVideosAndTapsOpenThePlayer) {
    server.setAnswer("index/allData", R"({"code":20000,"indexCarouselData":[],"typeInfoData":[{"typeId":7,"typeName":"Seven"},{"typeId":2,"typeName":"Two"}]})");
    // The answer is set for the path with its query, so it is served for category 7. Its code is
    // 40001, and the list shows the video all the same, unlike the recommend and latest pages,
    // which list nothing for a code other than 20000.
    server.setAnswer("video/levelPage?typeId=7",
                     R"({"code":40001,"videoInfoData":[{"videoName":"Kept anyway","videoUrl":"http://x/static/video-9.mp4","shareUrl":"http://x/share/9"}]})");
    platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    showSquare();
    ASSERT_TRUE(recommendFilled(2));
    ASSERT_TRUE(TestDriver::tapIdentifier("square-category-0"));
    advance(1);
    auto* detail = dynamic_cast<KSRecommendDetailViewController*>(navs[0]->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title(), "Seven");
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    ASSERT_TRUE(pumpUntil([&] { return detail->tableView()->numberOfRows(0) == 1; }));
    // The request must carry the category's typeId, 7, and not its place in the grid, which is 0.
    bool sawQuery = false;
    for (const auto& r : server.requests())
        if (r.path == "/video/levelPage" && r.query == "typeId=7") sawQuery = true;
    EXPECT_TRUE(sawQuery);
    screenshot("category-list");
    // Offline, a row tap shows the toast in the window and opens nothing.
    setNetwork(platform::NetworkStatus::NotReachable);
    // Selects the row by a direct call, and the online case below goes through a real tap.
    detail->didSelectRow(*detail->tableView(), {0, 0});
    advance(0.3);
    EXPECT_TRUE(toastShown(L("square_no_network")));
    EXPECT_EQ(navs[0]->topViewController(), detail);
    // Lets the toast go before the row is tapped on the screen.
    advance(3);
    setNetwork(platform::NetworkStatus::ViaWiFi);
    // The rows of a category's list carry the same identifiers as those of the latest page.
    ASSERT_TRUE(TestDriver::tapIdentifier("latest-row-0"));
    advance(1);
    auto* player = pushedPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->title(), "Kept anyway");
    EXPECT_EQ(player->squareShareURL(), "http://x/share/9");
    // Back from the player: the list stays as it was, with no new request.
    const auto before = requestsTo("/video/levelPage");
    navs[0]->popViewController(false);
    // Leaves time for a request to go out, in case the list loads again on coming back into view.
    advance(1);
    EXPECT_EQ(requestsTo("/video/levelPage"), before);
    EXPECT_EQ(detail->tableView()->numberOfRows(0), 1);
}

TEST_F(SquarePagesTest, OfflineTheCategoryListShowsTheNoNetworkView) {
    // The category is built by hand and its screen pushed directly: offline and without a stored
    // copy the grid has nothing to tap.
    KSRecommendObject seven = KSRecommendObject::modelWithDictionary(json::parse(R"({"typeId":7,"typeName":"Seven"})"));
    setNetwork(platform::NetworkStatus::NotReachable);
    platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    showSquare();
    auto detail = std::make_shared<KSRecommendDetailViewController>(seven);
    navs[0]->pushViewController(detail, false);
    advance(0.1);
    EXPECT_FALSE(detail->squareErrorView()->isHidden());
    EXPECT_EQ(detail->tableView()->numberOfRows(0), 0);
    EXPECT_EQ(requestsTo("/video/levelPage"), 0u);
}

TEST_F(SquarePagesTest, TheGuidePictureShowsOnceOnlyOnTheSquareTabAtThePagesWidthAndGoesOnATap) {
    platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    showSquare();
    // The calls below change one condition at a time: first the pages rest at 0, then they are at
    // the second page but another tab is selected, then both are right and the picture appears.
    // The picture is looked up in the window by its tag, since it covers more than the page.
    auto tag = KSSquareRecommendCollectionViewController::kShadowTag;
    recommend().setShadowImageView();  // the pages rest at 0: nothing
    EXPECT_EQ(window->viewWithTag(tag), nullptr);
    square->scrollView()->setContentOffset({square->scrollView()->bounds().size.width, 0});
    tabs->setSelectedIndex(3);
    recommend().setShadowImageView();  // another tab: nothing
    EXPECT_EQ(window->viewWithTag(tag), nullptr);
    tabs->setSelectedIndex(0);
    TestDriver::settle();
    recommend().setShadowImageView();
    auto* shadow = window->viewWithTag(tag);
    ASSERT_NE(shadow, nullptr);
    // The picture spans the whole window, bars included.
    EXPECT_EQ(shadow->frame(), window->bounds());
    ASSERT_TRUE(TestDriver::tap(*shadow));
    EXPECT_EQ(window->viewWithTag(tag), nullptr);
    // The tab and the offset were not changed by the test since the picture showed, so what holds
    // it back now is that it has been shown before.
    recommend().setShadowImageView();  // once only
    EXPECT_EQ(window->viewWithTag(tag), nullptr);
}

// More categories and videos than fit: scrolled to its end, each page's last row stands fully
// above the tab bar.
TEST_F(SquarePagesTest, ScrolledToTheEndTheLastRowOfEachPageIsAboveTheTabBar) {
    json types = json::array(), videos = json::array();
    // Thirty categories make fifteen rows of two, and thirty videos make thirty rows; the last of
    // either has index 29.
    for (int i = 0; i < 30; ++i) {
        types.push_back({{"typeId", i + 1}, {"typeName", "Type " + std::to_string(i)}});
        videos.push_back({{"videoName", "Video " + std::to_string(i)}, {"updatedTime", 1497503600}});
    }
    server.setAnswer("index/allData", json{{"code", 20000}, {"indexCarouselData", json::array()}, {"typeInfoData", types}}.dump());
    server.setAnswer("index/latestVideo", json{{"code", 20000}, {"videoInfoData", videos}}.dump());
    platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    showSquare();
    ASSERT_TRUE(recommendFilled(30));
    // The bar here and the last rows below are converted to the same outer coordinates, since
    // their own frames count from different parents and could not be compared.
    const platform::Rect tabBar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    auto scrollToEnd = [](platform::ScrollView& list) {
        // The furthest offset is the content plus the bottom inset less the visible height: 1000 +
        // 50 - 600 = 450. A list shorter than its view would give a negative number, which is held
        // at 0.
        const double end = list.contentSize().height + list.contentInset().bottom - list.bounds().height();
        list.setContentOffset({0, std::max(0.0, end)});
        TestDriver::settle();
    };
    auto* grid = recommend().collectionView();
    scrollToEnd(*grid);
    const auto lastItem = grid->convertRectTo(grid->frameForItem({0, 29}), nullptr);
    // The last row has to end at or above the bar's top edge, with half a point for rounding. The
    // lower limit on the next check catches a list scrolled too far, whose last row would also be
    // above the bar.
    EXPECT_LE(lastItem.maxY(), tabBar.y() + 0.5) << "the grid's last category";
    EXPECT_GT(lastItem.y(), 64) << "the grid's last category";
    screenshot("recommend-end");

    showLatest();
    ASSERT_TRUE(pumpUntil([&] { return latest().tableView()->numberOfRows(0) == 30; }));
    auto* table = latest().tableView();
    scrollToEnd(*table);
    const auto lastRow = table->convertRectTo(table->rectForRow({0, 29}), nullptr);
    EXPECT_LE(lastRow.maxY(), tabBar.y() + 0.5) << "the table's last video";
    EXPECT_GT(lastRow.y(), 64) << "the table's last video";
    screenshot("latest-end");
}

}  // namespace
}  // namespace square_tests

namespace square_tests {
namespace {

// A latest-page clip played through the platform's player while it arrives: the row opens the
// player, whose picture shows with less than half the file received and the buffer bar partly
// filled; a stall in the middle spins the spinner until bytes flow again; leaving the screen
// mid-download ends the transfer.
class SquareNetworkVideoTest : public SquarePagesTest {
protected:
    // The base comes first, as it sets up the home and the server. The player is installed after
    // it and before a test opens a clip.
    void SetUp() override {
        SquarePagesTest::SetUp();
        KSPlatformMediaPlayer::install();
        // The server holds a stalled answer until the test releases it; the reader's silence
        // bound would make it a cut on a machine slow to get there (it has its own test).
        platform::HttpStreamReader::Options held;
        held.readSilence = std::chrono::hours(1);
        KSPlatformMediaPlayer::setReaderOptions(held);
    }
    void TearDown() override {
        // Answers still held back are let go before the base stops the server, which matters when
        // a test fails in the middle of a stall. The player factory is cleared next, so later
        // tests do not get this one.
        server.releaseStalls();
        platform::MediaPlayer::setFactory(nullptr);
        SquarePagesTest::TearDown();
    }
    // The latest page with one clip (index first), whose transfer stalls after two fifths.
    KSCarCameraNetworkVideoDetailViewController* openStalledClip() {
        const std::string clip = "static/video-1-faststart.mp4";
        // The fault has to be in place before the screen opens, because opening starts the
        // transfer. Of a clip of 1,000,000 bytes, 400,000 arrive and then nothing, which stays
        // under the half that the tests check against.
        server.injectFault(clip, sim::ServerSim::Fault::StallAfter, int(sim::SampleClips::faststartMp4()->size() * 2 / 5));
        return openLatestVideo(server.baseUrl() + clip);
    }
};

TEST_F(SquareNetworkVideoTest, AClipPlaysBeforeItHasArrivedAndAStallSpinsUntilBytesFlow) {
    auto* screen = openStalledClip();
    ASSERT_NE(screen, nullptr);
    auto item = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(screen->playerItem());
    ASSERT_NE(item, nullptr);
    // A decoded frame is proof that playing has begun. It must come out of the first two fifths of
    // the file, as no more than that is sent before the release.
    ASSERT_TRUE(pumpUntil([&] { return item->currentFrame() != nullptr; }, std::chrono::seconds(30)));
    const auto size = std::int64_t(sim::SampleClips::faststartMp4()->size());
    EXPECT_LT(item->receivedBytes(), size / 2);
    EXPECT_EQ(screen->playerStatus(), KSCarCameraNetworkVideoDetailViewController::kStatusPlaying);
    // The bar may lag behind the bytes, so it is waited for. The stall then keeps it below half:
    // two fifths have arrived and no more can follow yet.
    ASSERT_TRUE(pumpUntil([&] { return screen->barBufferProgressView()->progress() > 0.2; }));
    EXPECT_LT(screen->barBufferProgressView()->progress(), 0.5);
    screenshot("network-video-partly-loaded");
    // Playing reaches the stall: the spinner turns; released, the spinner stops and playing goes on.
    ASSERT_TRUE(pumpUntil([&] { return screen->waitingActivityView()->isAnimating(); }, std::chrono::seconds(30)));
    screenshot("network-video-stalled");
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return !screen->waitingActivityView()->isAnimating(); }, std::chrono::seconds(30)));
    EXPECT_EQ(screen->playerStatus(), KSCarCameraNetworkVideoDetailViewController::kStatusPlaying);
    // The stalled transfer goes on to its last byte after the release, and the bar then has to
    // reach the full width.
    ASSERT_TRUE(pumpUntil([&] { return item->receivedBytes() == size; }));
    advance(1);  // the bar's animation
    EXPECT_NEAR(screen->barBufferProgressView()->progress(), 1.0, 1e-9);
}

TEST_F(SquareNetworkVideoTest, LeavingTheScreenMidDownloadEndsTheTransfer) {
    auto* screen = openStalledClip();
    ASSERT_NE(screen, nullptr);
    // Held weakly, so that the test itself does not keep the player alive past the end of its
    // screen.
    std::weak_ptr<platform::MediaPlayer> item = screen->playerItem();
    auto player = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(item.lock());
    ASSERT_TRUE(player);
    // Leaving must happen while bytes are really arriving; before the first byte, or after the
    // last, there would be no running transfer to stop.
    ASSERT_TRUE(pumpUntil([&] { return player->isTransferring() && player->receivedBytes() > 0; }));
    // This strong pointer was needed to watch the transfer. Kept any longer, it would stop the
    // weak one from ever expiring, and the wait below would fail.
    player.reset();
    // The user's way out: the back button of the screen's navigation bar.
    auto* back = TestDriver::findByTag(DDBaseViewController::kNavTagBack);
    ASSERT_NE(back, nullptr) << TestDriver::dump();
    screenshot("network-video-before-back");
    ASSERT_TRUE(TestDriver::tap(*back));
    advance(1);
    // The player is gone, and with it its reader: the transfer was stopped and joined.
    ASSERT_TRUE(pumpUntil([&] { return item.expired(); }));
    // The back button leads to the square itself, the root of the first tab.
    EXPECT_EQ(navs[0]->topViewController(), square.get());
}

}  // namespace
}  // namespace square_tests
