// The guides end to end: the settings root's entries, the install-guide list, the paged guides,
// the guide video from the storage host, and the live view's link into the connection guide.
#include "SettingsFixture.h"
#include "media/KSPlatformMediaPlayer.h"
#include "app/live/KSCarCameraViewController.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/WebView.h"
#include "settings/KSCarCameraInstallGuidingViewController.h"
#include "settings/KSCarCameraNewInstallGuidingViewController.h"
#include "settings/KSGuidingPageNote.h"
#include "settings/KSGuidingViewController.h"
#include "settings/KSInstallGuidingView.h"

namespace settings_e2e {
namespace {

// Covers the guides at three depths: single pages and guides built directly, screens reached by
// taps from the settings root or the live view, and video playback against the storage host. The
// video tests call playView on the list themselves, with an overlay made only as its argument.
// Network status and system version are simulated, and they decide which player, question or toast
// appears.
class GuidesE2ETest : public SettingsFixture {
protected:
    void TearDown() override {
        // The player factory and the system version are static settings, so they are put back to
        // their defaults here; the test that pretends to run on version 7.1 would otherwise change
        // the player used by later ones.
        platform::MediaPlayer::setFactory({});
        platform::Device::setSystemVersion(std::nullopt);
        SettingsFixture::TearDown();
    }
    std::shared_ptr<KSCarCameraNewInstallGuidingViewController> openInstallList() {
        launch();
        tapTab(3);
        EXPECT_TRUE(TestDriver::tapIdentifier("setting-row-setting_install_guide")) << TestDriver::dump();
        settleAnimations();
        return top<KSCarCameraNewInstallGuidingViewController>();
    }
    // Swipes the guide one page to the left and lets it settle on the page.
    static void swipeLeft(platform::ScrollView& pages) {
        // The finger travels 240 points through the middle of the scroll view. The centre is
        // worked out from the view itself, so the swipe lands on it wherever the layout has put
        // it.
        const platform::Point c = TestDriver::centerOf(pages);
        TestDriver::drag({c.x + 120, c.y}, {c.x - 120, c.y}, 10, 0.2);
        settleAnimations();
    }
    static void swipeRight(platform::ScrollView& pages) {
        const platform::Point c = TestDriver::centerOf(pages);
        TestDriver::drag({c.x - 120, c.y}, {c.x + 120, c.y}, 10, 0.2);
        settleAnimations();
    }
    const sim::ServerSim::Request* guideRequest() const {
        // The match is copied into static storage so the returned pointer stays valid after the
        // server's list has changed or gone. The next successful call overwrites it. The first
        // request for a guide path wins, and null means there was none.
        static sim::ServerSim::Request found;
        for (const auto& r : server.requests())
            if (r.path.rfind("/guide/", 0) == 0) {
                found = r;
                return &found;
            }
        return nullptr;
    }
};

// The guides are built without a window or navigation: setting the type is enough to create the
// pages and set the page control, so the counts can be read straight after it.
TEST_F(GuidesE2ETest, EachGuideHasItsPagesAndOnlyTheConnectionGuidesThirdPageADescription) {
    struct Case {
        int type;
        std::size_t pages;
        const char* firstSubheading;
    } cases[] = {{1, 3, "camera_one_key_start_recorder"}, {2, 4, "guide_ADAS_recommeded_install"},
                 {3, 4, "guide_install_step_first"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto guide = std::make_shared<KSGuidingViewController>();
        guide->setGuideType(c.type);
        EXPECT_EQ(guide->pageNoteCount(), static_cast<std::int64_t>(c.pages));
        EXPECT_EQ(guide->pageControl()->numberOfPages(), static_cast<int>(c.pages));
        // Asking for the page at the count itself gives null, so the last valid index is one less
        // than the number of pages.
        ASSERT_TRUE(guide->page(c.pages - 1));
        EXPECT_FALSE(guide->page(c.pages));
        EXPECT_EQ(guide->page(0)->subheading().text(), L(c.firstSubheading));
        for (std::size_t i = 0; i < c.pages; ++i) {
            auto* page = guide->page(i);
            // Of the 11 pages in the three guides, only index 2 of type 1 is described.
            const bool described = c.type == 1 && i == 2;
            // The description label exists on every page; whether it is shown depends on its
            // having been added to a view, so its superview is tested and not the label.
            EXPECT_EQ(page->desSubheading().superview() != nullptr, described) << i;
            EXPECT_EQ(page->pageType(), described ? 3 : 1);
            // Every page shows its picture, standing on the grey area's lower edge.
            EXPECT_TRUE(page->guidingImage()) << i;
            EXPECT_GT(page->guidingView().frame().height(), 0) << i;
            // The picture's frame is relative to the grey area, so standing on the lower edge
            // means that its bottom equals that area's height. The comparison allows for rounding,
            // as the position comes from a scaled height.
            EXPECT_DOUBLE_EQ(page->guidingView().frame().maxY(), page->backgroundView_1().frame().height());
        }
        if (c.type == 1) {
            EXPECT_EQ(guide->page(2)->desSubheading().text(), L("camera_wifi_password_default"));
        }
    }
}

// Scaling a picture by its own proportions would divide by zero when there is none. NaN equals
// nothing, not even itself, so the plain comparisons below would fail if one got into the frame.
TEST_F(GuidesE2ETest, AMissingPictureLeavesAnEmptyAreaWithoutNaN) {
    KSGuidingPageNote page(platform::Rect(0, 0, 375, 667), 1);
    page.guideImageWithImage("no_such_picture", std::string("a"), std::nullopt);
    EXPECT_FALSE(page.guidingImage());
    const auto f = page.guidingView().frame();
    EXPECT_EQ(f.width(), 0);
    EXPECT_EQ(f.height(), 0);
    // Even with no size the view keeps its place at the lower edge, so its bottom is still the
    // area's height.
    EXPECT_EQ(f.maxY(), page.backgroundView_1().frame().height());
}

TEST_F(GuidesE2ETest, InstallListOpensBothGuidesWhichPageToTheirLastAndClose) {
    auto list = openInstallList();
    ASSERT_TRUE(list);
    // Opening the list is enough to set the flag; neither guide has to be read.
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey(KSCarCameraTabBarController::kHaveLoadInstallGuidingKey));
    screenshot("install-guide-list.png");
    // Both guides have four pages, so the same steps and the same last index, 3, fit either round.
    for (const auto& [row, type] : {std::pair{"setting_install_guiding", 3}, std::pair{"setting_adas_use_tutorial", 2}}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(TestDriver::tapIdentifier(std::string("install-guide-row-") + row));
        settleAnimations();
        auto guide = top<KSGuidingViewController>();
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->guideType(), type);
        EXPECT_TRUE(settingsNav()->isNavigationBarHidden());
        auto* next = guide->nextButton();
        // The tag carries the button's role: with kNextTag a tap turns the page, with kLastTag it
        // closes the guide. Tag and title are checked together because they must change at the
        // same time.
        EXPECT_EQ(next->tag(), KSGuidingViewController::kNextTag);
        EXPECT_EQ(next->currentTitle(), L("camera_next_step"));
        screenshot(std::string("guide-") + std::to_string(type) + "-page-1.png");

        // Swiping pages to the last one; a swipe that stays leaves the button as it is.
        auto& pages = *guide->baseScrollView();
        swipeLeft(pages);
        // Pages are counted from 0, so the three swipes go through 1 and 2 to 3, the last of four.
        EXPECT_EQ(guide->pageControl()->currentPage(), 1);
        swipeLeft(pages);
        swipeLeft(pages);
        EXPECT_EQ(guide->pageControl()->currentPage(), 3);
        EXPECT_EQ(next->tag(), KSGuidingViewController::kLastTag);
        EXPECT_EQ(next->currentTitle(), L("setting_I_know"));
        screenshot(std::string("guide-") + std::to_string(type) + "-last.png");
        swipeLeft(pages);  // past the last page: nothing moves
        EXPECT_EQ(guide->pageControl()->currentPage(), 3);
        EXPECT_EQ(next->tag(), KSGuidingViewController::kLastTag);
        swipeRight(pages);
        // Going back from the last page has to restore the button, or a tap on page index 2 would
        // close the guide with a page still unread.
        EXPECT_EQ(next->tag(), KSGuidingViewController::kNextTag);
        EXPECT_EQ(next->currentTitle(), L("camera_next_step"));

        // The button leads on to the last page and there closes the guide.
        ASSERT_TRUE(TestDriver::tapIdentifier("guide-next"));
        settleAnimations();
        // One tap was enough, because the swipe back had left the guide on index 2.
        EXPECT_EQ(guide->pageControl()->currentPage(), 3);
        EXPECT_EQ(next->tag(), KSGuidingViewController::kLastTag);
        ASSERT_TRUE(TestDriver::tapIdentifier("guide-next"));
        settleAnimations();
        // The same list object is on top again, so the guide was popped and no new list was
        // pushed.
        EXPECT_EQ(top<KSCarCameraNewInstallGuidingViewController>(), list);
        EXPECT_FALSE(settingsNav()->isNavigationBarHidden());
    }
    // The back button closes a guide at any page.
    ASSERT_TRUE(TestDriver::tapIdentifier("install-guide-row-setting_install_guiding"));
    settleAnimations();
    ASSERT_TRUE(TestDriver::tapIdentifier("guide-back"));
    settleAnimations();
    EXPECT_EQ(top<KSCarCameraNewInstallGuidingViewController>(), list);
}

TEST_F(GuidesE2ETest, TheLiveViewsConnectionGuideLinkOpensTheConnectionGuide) {
    launch();
    tapTab(2);
    auto* liveNav = dynamic_cast<platform::NavigationController*>(tabs()->viewControllers().at(2).get());
    ASSERT_TRUE(liveNav);
    auto* live = dynamic_cast<KSCarCameraViewController*>(liveNav->viewControllers().front().get());
    ASSERT_TRUE(live);
    // The handler is called directly with no sender, so the test does not depend on the link being
    // visible in the live view's present state.
    live->clickOnGuidingHelpButton(nullptr);
    settleAnimations();
    auto* guide = dynamic_cast<KSGuidingViewController*>(liveNav->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->guideType(), 1);
    EXPECT_EQ(guide->pageNoteCount(), 3);
    // The guide takes the whole height, so the tab bar must be hidden while it is on the live
    // view's stack.
    EXPECT_TRUE(guide->hidesBottomBarWhenPushed());
    screenshot("connection-guide.png");
    ASSERT_TRUE(TestDriver::tapIdentifier("guide-back"));
    settleAnimations();
    // The back button must return to the very live view the guide was opened from, on its own
    // tab's stack.
    EXPECT_EQ(liveNav->topViewController(), live);
}

// The guide video: the region's signed address on the storage host, played full screen; on
// mobile data only after the warning; a second request restarts the same player at 0.
TEST_F(GuidesE2ETest, GuideVideoPlaysFullScreenFromTheStorageHostWithRange) {
    auto list = openInstallList();
    ASSERT_TRUE(list);
    KSInstallGuidingView overlay;
    list->playView(overlay);
    TestDriver::settle();
    auto* screen = dynamic_cast<platform::PlayerViewController*>(list->presentedViewController());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(list->player());
    EXPECT_EQ(screen->player(), list->player());
    // No region has been saved in this test, and the address is then the one for the world; the
    // test for older systems saves "CN" and gets the other.
    EXPECT_EQ(list->player()->url(), KSCarCameraNewInstallGuidingViewController::kWorldGuideVideoUrl);
    // A failed status ends the wait too, so a playback error is reported at once with its
    // description and not as a timeout.
    ASSERT_TRUE(waitFor([&] { return list->player()->isPlaying() || list->player()->status() == platform::MediaPlayer::Status::Failed; }))
        << "status " << static_cast<int>(list->player()->status());
    ASSERT_TRUE(list->player()->isPlaying()) << (list->player()->error() ? list->player()->error()->description : "");
    auto* request = guideRequest();
    ASSERT_TRUE(request);
    // The engine asks by range (the host reaches the simulator as its loopback address).
    EXPECT_EQ(request->range.rfind("bytes=", 0), 0u) << request->range;
    EXPECT_EQ(request->path, "/guide/install_guide_en.mp4");
    // Only the presence of the signing parts is checked, which shows that the query reached the
    // host along with the path.
    EXPECT_NE(request->query.find("KeyId="), std::string::npos);
    EXPECT_NE(request->query.find("Signature="), std::string::npos);
    // Playing starts before the first picture has been decoded, so the picture needs a wait of its
    // own ahead of the screenshot.
    ASSERT_TRUE(waitFor([&] { return list->player()->currentFrame() != nullptr; })) << "a picture of the video";
    settleAnimations();
    screenshot("guide-video.png");

    // Done stops playing: the picture and the time hold.
    ASSERT_TRUE(TestDriver::tapIdentifier("player-done"));
    settleAnimations();
    EXPECT_FALSE(list->presentedViewController());
    // Kept for two purposes: to watch the player after its screen has gone, and to prove further
    // down that the second request uses the same one.
    auto first = list->player();
    EXPECT_FALSE(first->isPlaying());
    // The engine may still be finishing its last step when playback stops. Waiting for it keeps a
    // late frame from arriving after the picture and time have been read. Another kind of player
    // gives a null cast and skips the wait.
    if (auto item = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(first)) item->waitForEngine();
    const auto picture = first->currentFrame();
    const double time = first->currentTime();
    // The condition never holds, so this simply lets the loop run for a second; the false result
    // is expected and dropped.
    waitFor([] { return false; }, std::chrono::seconds(1));
    // Compares frame pointers, so even a new frame with the same contents would count as a change.
    EXPECT_EQ(first->currentFrame(), picture);
    EXPECT_EQ(first->currentTime(), time);

    // A second request: the same player from the beginning.
    list->playView(overlay);
    settleAnimations();
    EXPECT_EQ(list->player(), first);
    // Playback is running again by the time the position is read, so it is a little above 0 and
    // not exactly 0.
    EXPECT_LT(first->currentTime(), 0.5);
    EXPECT_TRUE(first->isPlaying());
}

TEST_F(GuidesE2ETest, OnMobileDataTheVideoWaitsForContinueAndOfflineShowsAToast) {
    auto list = openInstallList();
    ASSERT_TRUE(list);
    KSInstallGuidingView overlay;
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWWAN);
    // The network monitor needs the loop to move on before it reports the simulated status;
    // playView would otherwise decide on the old one.
    platform::RunLoop::main().advance(std::chrono::seconds(3));
    list->playView(overlay);
    TestDriver::settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), L("app_tips"));
    EXPECT_EQ(alert()->message(), L("look_video_will_use_more_4G"));
    // The player is created only after the user agrees, so nothing of the video can be loaded
    // while the question is open.
    EXPECT_FALSE(list->player());
    screenshot("guide-video-mobile-data.png");
    ASSERT_TRUE(tapAlertButton("app_cancel"));
    EXPECT_FALSE(list->player());
    EXPECT_FALSE(list->presentedViewController());
    // A cancelled question is not remembered: the next request asks again.
    list->playView(overlay);
    TestDriver::settle();
    ASSERT_TRUE(tapAlertButton("app_continue"));
    EXPECT_TRUE(list->player());
    EXPECT_TRUE(dynamic_cast<platform::PlayerViewController*>(list->presentedViewController()));
    // The player screen is taken away first, so that the check after going offline can tell
    // whether a new one was presented.
    list->dismissViewController(false);
    TestDriver::settle();

    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    platform::RunLoop::main().advance(std::chrono::seconds(3));
    list->playView(overlay);
    TestDriver::settle();
    // Offline there is nothing to agree to, so the toast replaces the question as well as the
    // player.
    EXPECT_FALSE(alert());
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_EQ(toasts(), std::vector<std::string>{L("square_no_network")});
}

TEST_F(GuidesE2ETest, OlderSystemsPlayTheRegionsVideoInTheMoviePlayerScreen) {
    // Set before the list is opened, so the launch and the choice of player see the same version.
    platform::Device::setSystemVersion(std::string("7.1"));
    KSUserDefaultsUtils::saveValue("CN", KSRequestManager::kRegionKey);
    auto list = openInstallList();
    ASSERT_TRUE(list);
    KSInstallGuidingView overlay;
    list->playView(overlay);
    TestDriver::settle();
    auto* movie = dynamic_cast<platform::MoviePlayerViewController*>(list->presentedViewController());
    ASSERT_TRUE(movie);
    // The region's address reaches this screen as well, so both playback paths have to pick it
    // from the saved region.
    EXPECT_EQ(movie->contentURL(), KSCarCameraNewInstallGuidingViewController::kChinaGuideVideoUrl);
    EXPECT_FALSE(list->player()) << "the list's own player is for newer systems";
    settleAnimations();
    // Both player screens give their closing button the same identifier, so it is tapped as in the
    // newer player's test.
    ASSERT_TRUE(TestDriver::tapIdentifier("player-done"));
    settleAnimations();
    EXPECT_FALSE(list->presentedViewController());
}

// The overlay's own requests: its watch button and a tap near the last card's play point.
TEST_F(GuidesE2ETest, InstallOverlayAsksItsDelegateToPlay) {
    // Stands in for the list as the overlay's delegate and only counts the requests, so no player
    // or network is involved.
    struct Recorder : KSInstallGuidingViewDelegate {
        int asked = 0;
        void playView(KSInstallGuidingView&) override { ++asked; }
    };
    // Held by the test to its end, so the overlay has a live delegate when the button is clicked.
    auto recorder = std::make_shared<Recorder>();
    auto overlay = std::make_shared<KSInstallGuidingView>();
    overlay->delegate = recorder;
    EXPECT_EQ(overlay->cards().size(), 4u);
    // The overlay takes the screen's size by itself, without being given a frame or added to a
    // window.
    EXPECT_EQ(overlay->frame().size, platform::Screen::bounds());
    overlay->clickPlayVideoButton();
    EXPECT_EQ(recorder->asked, 1);
    EXPECT_GT(overlay->cards().front()->frame().height(), 0);
}

}  // namespace
}  // namespace settings_e2e

namespace settings_e2e {
namespace {

// The guide-video web page: the install-guide flag, and on mobile data the first media report
// holds the video until "app_continue"; "app_cancel" empties the page and leaves.
TEST_F(GuidesE2ETest, GuideVideoPageAsksOnMobileDataAtTheFirstMediaReport) {
    // The page needs a working web engine; checking first makes a missing one fail with its own
    // error text instead of a timeout further down.
    ASSERT_TRUE(platform::WebView::engineAvailable()) << platform::WebView::engineError();
    launch();
    tapTab(3);
    // The cancel round and the continue round both end with only the settings root on the stack,
    // so the second starts from the same place as the first.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "continue");
        // Cleared in each round, so the later check proves that this page set the flag and not the
        // round before.
        KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWWAN);
        platform::RunLoop::main().advance(std::chrono::seconds(3));
        auto page = std::make_shared<KSCarCameraInstallGuidingViewController>();
        page->setWebURL("http://media.dashcam-cloud.example/guide/install");
        settingsNav()->pushViewController(page, false);
        settleAnimations();
        EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey(KSCarCameraTabBarController::kHaveLoadInstallGuidingKey));
        // Loading can end before anything is drawn, so both are awaited; otherwise the screenshot
        // could show an empty page.
        ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading() && page->webView()->hasPaintedCurrentPage(); }));
        auto& center = platform::NotificationCenter::defaultCenter();
        // The test posts the media report itself, naming the page's web view, so the moment of the
        // first report is under its control and no video has to play.
        center.post(KSCarCameraInstallGuidingViewController::kMediaAccessLogEntryNotification, nullptr, page->webView());
        TestDriver::settle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->message(), L("look_video_will_use_more_4G"));
        // The page stops observing with its first report, which keeps further reports from
        // stacking up more questions.
        EXPECT_FALSE(page->isObservingMedia()) << "only the first report asks";
        if (cancel) {
            settleAnimations();
            screenshot("guide-video-page-mobile-data.png");
            ASSERT_TRUE(tapAlertButton("app_cancel"));
            EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
        } else {
            ASSERT_TRUE(tapAlertButton("app_continue"));
            EXPECT_EQ(settingsNav()->topViewController(), page.get());
            // A second report after the user agreed brings no new question, since the page no
            // longer listens.
            center.post(KSCarCameraInstallGuidingViewController::kMediaAccessLogEntryNotification, nullptr, page->webView());
            TestDriver::settle();
            EXPECT_FALSE(alert());
            // Nothing leaves the page after "app_continue", so the test pops it to restore the
            // stack for what follows.
            settingsNav()->popViewController(false);
            settleAnimations();
        }
    }
    // On Wi-Fi the video plays on without a question.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    platform::RunLoop::main().advance(std::chrono::seconds(3));
    auto page = std::make_shared<KSCarCameraInstallGuidingViewController>();
    page->setWebURL("http://media.dashcam-cloud.example/guide/install");
    settingsNav()->pushViewController(page, false);
    settleAnimations();
    // On Wi-Fi the first report uses up the observation just the same, although nothing is asked.
    platform::NotificationCenter::defaultCenter().post(KSCarCameraInstallGuidingViewController::kMediaAccessLogEntryNotification,
                                                       nullptr, page->webView());
    TestDriver::settle();
    EXPECT_FALSE(alert());
    EXPECT_FALSE(page->isObservingMedia());
}

}  // namespace
}  // namespace settings_e2e
