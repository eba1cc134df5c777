// The app's web pages end to end: the app started as the executable starts it, its pages
// loaded by the real web engine from the maker's web hosts simulated on loopback (http and
// https), driven by taps.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "album/KSSegmentedViewController.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "settings/FrequentlyAskedQuestionsViewController.h"
#include "settings/KSCarCameraAboutViewController.h"
#include "settings/KSFacebookGuidingViewController.h"
#include "settings/KSWeChatGuidingViewController.h"
#include "settings/KSCarCameraWebViewController.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/server/ServerSim.h"
#include "square/KSMallWebViewController.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/ServerSimMapping.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;
using platform::WebView;

namespace {

// Drives the started app by taps and then checks what the web view shows and what the simulated
// server logged. SetUp starts the harness and sets a US region, simulated Wi-Fi, virtual time and
// an empty web cache, but does not launch the app: tests call launch() themselves, after any
// change of region or language, so that the app starts with it. From there tapTab(), openFaq() and
// openTile() move to a screen, loaded() waits for its page, and requests() reads the server's log.
class WebPagesE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
        // With virtual time, animations end when the test moves the clock, which is the job of
        // settleAnimations().
        platform::RunLoop::main().setVirtualTime(true);
        // The default region; a test for China overwrites this key with "CN" before launch().
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
        ASSERT_TRUE(WebView::engineAvailable()) << WebView::engineError();
        // A page left in the cache could be shown without a request, and the exact counts taken
        // with requests() would then be wrong.
        WebView::removeAllCachedResponses();
    }
    void TearDown() override {
        harness.stop();
        // The preferred languages are set through a static call and outlive the fixture, so a
        // test's "en" or "ko" is cleared here before the next test.
        platform::Localization::setPreferredLanguages({});
        TestHome::TearDown();
    }
    // A returning user's launch, as the executable launches the app.
    void launch() {
        // The stored user state has to be in place before the launch that reads it. A failed
        // ASSERT in this helper leaves the helper, not the calling test.
        testing_support::AppHarness::storeReturningUser();
        ASSERT_TRUE(harness.launch());
        TestDriver::settle();
    }
    // Looks the root controller up anew at each call, so it stays right after a test has reset the
    // app and launched again. Needs a launched app; gives null when the root is another kind of
    // controller.
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    // Indexes count from 0: the tests use 3 for the settings and 4 for the shop. The virtual clock
    // is not advanced on purpose here, unlike in settleAnimations().
    void tapTab(int index) {
        ASSERT_TRUE(tabs());
        auto* button = tabs()->tabBar().buttonAt(index);
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(*button));
        TestDriver::settle();
    }
    // Uses the same index 3 as tapTab(3). The pointer is not owning and is good as long as the tab
    // controller keeps its children; it is null if the fourth tab holds no navigation controller.
    platform::NavigationController* settingsNav() const {
        return dynamic_cast<platform::NavigationController*>(tabs()->viewControllers().at(3).get());
    }
    // Gives the settings tab's top screen if it is a T and null otherwise, so one ASSERT_TRUE
    // checks both that a screen is there and that it is the right one. The result shares
    // ownership: a test holding it keeps the screen alive after it is popped.
    template <class T>
    std::shared_ptr<T> top() const {
        auto* c = settingsNav()->topViewController();
        return c ? std::dynamic_pointer_cast<T>(c->shared_from_this()) : nullptr;
    }
    // Runs the main loop until pred holds or 30 seconds pass. The answer is fixed before settle(),
    // so what settling changes does not alter it.
    static bool waitFor(const std::function<bool()>& pred) {
        bool ok = platform::RunLoop::main().runUntil(pred, std::chrono::seconds(30));
        TestDriver::settle();
        return ok;
    }
    // Lets the push animation end on the virtual clock.
    static void settleAnimations() {
        // One second is given to a push, pop, presentation or dismissal; tests call this before
        // they look for the new top screen or tap on it.
        platform::RunLoop::main().advance(std::chrono::seconds(1));
        TestDriver::settle();
    }
    // The simulated pages are titled with host plus path, such as
    // "store.dashcam-cloud.example/brand/dashcam", so the title tells which page arrived. Without
    // it, a wait begun just after a tap could be satisfied by the page still on show; without the
    // paint check, a screenshot could come too early.
    static bool loaded(WebView& web, const std::string& title) {
        return waitFor([&] { return !web.isLoading() && web.title() == title && web.hasPaintedCurrentPage(); });
    }
    // Whether the view's picture has the server's pages' text colour in it: the page's content is
    // drawn, not only its white background.
    static bool drawsPageText(const WebView& web) {
        auto frame = web.currentFrame();
        if (!frame) return false;
        // Stops at the first pixel equal in all four channels. Glyph edges blended with the
        // background do not match, so the text needs at least one fully covered pixel.
        for (int y = 0; y < frame->pixelHeight(); ++y)
            for (int x = 0; x < frame->pixelWidth(); ++x)
                if (frame->pixel(x, y) == platform::Image::RGBA{29, 73, 123, 255}) return true;
        return false;
    }
    // Compares whole strings: a text that is merely part of a longer label does not count.
    static bool shows(const std::string& text) {
        for (const auto& t : TestDriver::visibleTexts())
            if (t == text) return true;
        return false;
    }
    // Adds 1 for each logged request whose host and path both match exactly, so the same path on
    // another host is not counted.
    int requests(const std::string& host, const std::string& path) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.host == host && r.path == path;
        return n;
    }
    // Taps a page element, as a finger would.
    static void tapElement(WebView& web, const std::string& id) {
        // Evaluates an expression over r, the element's rectangle in the page. The script's answer
        // comes back as text, and atof turns it into a number, giving 0 for text that is not one.
        auto at = [&](const char* axis) {
            return std::atof(web.stringByEvaluatingJavaScript("(function(){var r=document.getElementById('" + id +
                                                              "').getBoundingClientRect();return " + axis + ";})()")
                                 .c_str());
        };
        // Aims at the element's centre. The page's rectangle does not include the view's top
        // inset, so it is added to y: left 20, width 100, top 200, height 40 and an inset of 64
        // give the point (70, 284) in the view, which is then converted for tapAt().
        platform::Point p = web.convertPointTo(
            platform::Point(at("r.left+r.width/2"), web.topContentInset() + at("r.top+r.height/2")), nullptr);
        ASSERT_TRUE(TestDriver::tapAt(p));
    }
    static void screenshot(const std::string& name) {
        namespace fs = std::filesystem;
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        // An empty variable counts as unset, and the pictures then go to the build directory. They
        // are for people to look at; no test here compares them.
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "web_e2e";
        fs::create_directories(dir);
        platform::Renderer::screenshotScreen((dir / name).string());
    }
    // Opens the FAQ screen from the settings tab.
    void openFaq() {
        tapTab(3);
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_common_problem")) << TestDriver::dump();
        settleAnimations();
        ASSERT_TRUE(top<FrequentlyAskedQuestionsViewController>());
    }
    // Needs the FAQ screen on top. The tile number is also the index into the list that
    // addresses() returns. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value; callers therefore check the result for null.
    std::shared_ptr<KSCarCameraWebViewController> openTile(int tile) {
        EXPECT_TRUE(TestDriver::tapIdentifier("faq-tile-" + std::to_string(tile)));
        settleAnimations();
        return top<KSCarCameraWebViewController>();
    }

    // Must stay declared before the two references, since members are initialised in order and
    // both bind to parts of it. app refers to the harness's own pointer: app.reset() drops the
    // running app, and the one made by the next launch() is seen through the same name.
    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    std::shared_ptr<AppDelegate>& app = harness.app;
};

TEST_F(WebPagesE2ETest, ShopTabShowsTheShopPageOfTheRegion) {
    for (const auto& [region, host, path] :
         {std::tuple{"US", "store.dashcam-cloud.example", "/brand/dashcam"},
          std::tuple{"CN", "www.dashcam-cloud.example", "/shopping/index.html"}}) {
        SCOPED_TRACE(region);
        // The second round needs a new app that reads the new region at launch, so the old
        // delegate and the shared application are dropped first.
        app.reset();
        platform::Application::resetShared();
        KSUserDefaultsUtils::saveValue(region, KSRequestManager::kRegionKey);
        launch();
        tapTab(4);
        auto mall = std::dynamic_pointer_cast<KSMallWebViewController>(tabs()->ksMallWebViewController());
        ASSERT_TRUE(mall);
        ASSERT_TRUE(loaded(*mall->webView(), std::string(host) + path));
        EXPECT_TRUE(drawsPageText(*mall->webView()));  // painted means the page shows, not its background
        // The two regions have different hosts and paths, so the first round's request cannot add
        // to the second round's count.
        EXPECT_EQ(requests(host, path), 1);
        EXPECT_FALSE(shows(platform::Localization::string("mall_load_failed")));
        // A page that loaded fills the screen; the offline test below expects an empty frame
        // instead.
        EXPECT_EQ(mall->webView()->frame(), mall->view().bounds());
        EXPECT_TRUE(mall->webView()->scalesPageToFit());
        screenshot(std::string("shop-") + region + ".png");
    }
}

TEST_F(WebPagesE2ETest, ShopShownAgainReloadsAndTheReplacedLoadShowsNoToast) {
    launch();
    // Set before the tap, because showing the tab starts the load. The fault holds the first
    // matching request and lets the second through.
    server.injectFault("brand", sim::ServerSim::Fault::Stall, 0, 1);
    tapTab(4);
    // Leaving the tab before the request has reached the server could lose it, and the count of 2
    // below would not hold.
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    tapTab(0);
    tapTab(4);  // a newer load replaces the stalled one
    auto mall = std::dynamic_pointer_cast<KSMallWebViewController>(tabs()->ksMallWebViewController());
    ASSERT_TRUE(loaded(*mall->webView(), "store.dashcam-cloud.example/brand/dashcam"));
    server.releaseStalls();
    // One request is the stalled load, the other the reload made when the tab was shown again.
    EXPECT_EQ(requests("store.dashcam-cloud.example", "/brand/dashcam"), 2);
    // hasQueue() also catches a toast that is waiting and not yet on screen, which shows() alone
    // would miss.
    EXPECT_FALSE(QuickNoteView::hasQueue() || shows(platform::Localization::string("mall_load_failed")));
    EXPECT_EQ(mall->webView()->frame(), mall->view().bounds());
}

TEST_F(WebPagesE2ETest, ShopOfflineShowsTheToastAndOnlyTheGreyBackground) {
    launch();
    // Stopped after the launch and before the tap, so the shop's load is what meets the dead
    // server.
    server.stop();
    tapTab(4);
    auto mall = std::dynamic_pointer_cast<KSMallWebViewController>(tabs()->ksMallWebViewController());
    ASSERT_TRUE(waitFor([&] { return shows(platform::Localization::string("mall_load_failed")); }));
    EXPECT_TRUE(mall->webView()->frame().isEmpty());
}

TEST_F(WebPagesE2ETest, FaqAddressesFollowRegionAndLanguage) {
    using F = FrequentlyAskedQuestionsViewController;
    // The first flag picks the China pages and the second the Korean ones; with neither set the
    // pages are English. Entry 3, for instance, ends in "video/list/zh-cn" for (true, false).
    auto cn = F::addresses(true, false), ko = F::addresses(false, true), en = F::addresses(false, false);
    EXPECT_EQ(cn[3], "http://faq-cn.dashcam-cloud.example/faqType/video/list/zh-cn");
    EXPECT_EQ(cn[1], "https://faq-cn.dashcam-cloud.example/faq/59");
    EXPECT_EQ(ko[4], "http://faq.dashcam-cloud.example/faqType/storage/list/ko-kr");
    EXPECT_EQ(ko[1], "http://faq.dashcam-cloud.example/faq/154");
    EXPECT_EQ(en[0], "http://faq.dashcam-cloud.example/faqType/common/list/en-us");
    // Entry 1 breaks the pattern: the English firmware page is on the China host over https, while
    // the Korean one is on the other host over http.
    EXPECT_EQ(en[1], "https://faq-cn.dashcam-cloud.example/faq/96");
    EXPECT_EQ(en[7], "http://faq.dashcam-cloud.example/faqType/others/list/en-us");
}

TEST_F(WebPagesE2ETest, FaqTilesOpenTheirPagesOverHttpAndHttps) {
    platform::Localization::setPreferredLanguages({"en"});
    launch();
    openFaq();
    screenshot("faq.png");
    auto page = openTile(1);  // the firmware page: https on the China web host
    ASSERT_TRUE(page);
    ASSERT_TRUE(loaded(*page->webView(), "faq-cn.dashcam-cloud.example/faq/96"));
    EXPECT_EQ(page->title(), "Firmware update");  // the title's line break is a blank on wide screens
    EXPECT_EQ(requests("faq-cn.dashcam-cloud.example", "/faq/96"), 1);
    screenshot("faq-firmware-https.png");
    // Just one page was visited, so there is no page to go back to and a single press returns to
    // the tiles.
    ASSERT_TRUE(TestDriver::tapIdentifier("web-back")) << TestDriver::dump();
    settleAnimations();
    page = openTile(3);
    ASSERT_TRUE(page);
    ASSERT_TRUE(loaded(*page->webView(), "faq.dashcam-cloud.example/faqType/video/list/en-us"));
    screenshot("faq-video-list.png");
}

TEST_F(WebPagesE2ETest, FaqBackButtonWalksBackThroughThePagesThenLeaves) {
    KSUserDefaultsUtils::saveValue("CN", KSRequestManager::kRegionKey);
    launch();
    openFaq();
    auto page = openTile(4);
    ASSERT_TRUE(page);
    auto& web = *page->webView();
    const std::string list = "faq-cn.dashcam-cloud.example/faqType/storage/list/zh-cn";
    ASSERT_TRUE(loaded(web, list));
    // Following a link adds its id to the address, so the expected title grows from list to list +
    // "/more-1" and then "/more-1/more-2".
    tapElement(web, "more-1");
    ASSERT_TRUE(loaded(web, list + "/more-1"));
    tapElement(web, "more-2");
    ASSERT_TRUE(loaded(web, list + "/more-1/more-2"));
    // The title and picture can be ready before the history is. A press while the view cannot go
    // back would leave the screen instead of showing the previous page.
    ASSERT_TRUE(waitFor([&] { return web.canGoBack(); }));
    ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));
    ASSERT_TRUE(loaded(web, list + "/more-1"));
    ASSERT_TRUE(waitFor([&] { return web.canGoBack(); }));
    ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));
    ASSERT_TRUE(loaded(web, list));
    // Still the same controller: the first two presses moved within the web view and did not pop
    // the screen.
    EXPECT_EQ(top<KSCarCameraWebViewController>(), page);
    ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));  // the third press leaves
    settleAnimations();
    EXPECT_TRUE(top<FrequentlyAskedQuestionsViewController>());
}

TEST_F(WebPagesE2ETest, PageComesFreshEachTimeAndItsCookiesGoWithTheScreen) {
    KSUserDefaultsUtils::saveValue("CN", KSRequestManager::kRegionKey);
    launch();
    openFaq();
    const std::string url = "http://faq-cn.dashcam-cloud.example/faqType/power/list/zh-cn";
    // The visit number doubles as the expected total of requests: 1 after the first opening, 2
    // after the second.
    for (int visit = 1; visit <= 2; ++visit) {
        auto page = openTile(5);
        ASSERT_TRUE(page);
        ASSERT_TRUE(loaded(*page->webView(), "faq-cn.dashcam-cloud.example/faqType/power/list/zh-cn"));
        EXPECT_EQ(requests("faq-cn.dashcam-cloud.example", "/faqType/power/list/zh-cn"), visit);  // never from the cache
        // The page did set a cookie during this visit, so the later check for none proves a
        // removal and not just that there was nothing to remove.
        EXPECT_FALSE(WebView::cookiesForURL(url).empty());
        // The cookie of the first visit was gone by the second.
        EXPECT_EQ(page->webView()->stringByEvaluatingJavaScript("document.getElementById('cookie').textContent"),
                  "Cookie: none");
        ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));
        settleAnimations();
        // The test's own reference would keep the popped screen alive, and the cookies are
        // expected to go when the screen does.
        page.reset();
        // The result is not used, since the EXPECT after it checks the same condition and reports
        // a timeout.
        waitFor([&] { return WebView::cookiesForURL(url).empty(); });
        EXPECT_TRUE(WebView::cookiesForURL(url).empty());
    }
}

TEST_F(WebPagesE2ETest, FailedPageShowsTheToastAndAReplacedLoadDoesNot) {
    launch();
    openFaq();
    // Opening the tile starts the load, so the fault has to be in place before that, though the
    // FAQ screen itself may already be open.
    server.injectFault("faqType/common", sim::ServerSim::Fault::Stall, 0, 1);
    auto page = openTile(0);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    // A link followed while the page still loads replaces the load: no failure to tell.
    page->webView()->loadRequest("http://faq.dashcam-cloud.example/faqType/common/list/en-us/more-1");
    ASSERT_TRUE(loaded(*page->webView(), "faq.dashcam-cloud.example/faqType/common/list/en-us/more-1"));
    // Released once the newer page is up, so the old request ends while its replacement is on
    // show.
    server.releaseStalls();
    EXPECT_FALSE(shows(platform::Localization::string("camera_load_failed_no_network")));
    // A page that cannot load says so.
    server.stop();
    page->webView()->loadRequest("http://faq.dashcam-cloud.example/faqType/common/list/en-us/more-2");
    ASSERT_TRUE(waitFor([&] { return shows(platform::Localization::string("camera_load_failed_no_network")); }));
    // A failed load leaves the screen open, with the toast over it.
    EXPECT_EQ(top<KSCarCameraWebViewController>(), page);
}

TEST_F(WebPagesE2ETest, SettingsOpenTheForumAndTheInstructions) {
    platform::Localization::setPreferredLanguages({"ko"});
    launch();
    tapTab(3);
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_forum"));
    settleAnimations();
    auto page = top<KSCarCameraWebViewController>();
    ASSERT_TRUE(page);
    // The forum opens its "/en/" page even with Korean preferred; the instructions further down do
    // follow the language.
    ASSERT_TRUE(loaded(*page->webView(), "www.dashcam-cloud.example/en/"));
    ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));
    settleAnimations();
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_instructions"));
    settleAnimations();
    page = top<KSCarCameraWebViewController>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(loaded(*page->webView(), "www.dashcam-cloud.example/vururura/guide_kr.html"));
    screenshot("instructions-ko.png");
}

TEST_F(WebPagesE2ETest, AboutOpensTheLicenceAndPrivacyPagesOfTheRegion) {
    for (const auto& [region, licence, privacy] :
         {std::tuple{"US", "/vururura/LicenseAgreement_us/", "/vururura/PrivacyAgreement_us/"},
          std::tuple{"CN", "/zu_driving_recorder/LicenseAgreement/", "/zu_driving_recorder/PrivacyAgreement/"}}) {
        SCOPED_TRACE(region);
        // As in the shop test, the region is read by a fresh app, so the previous one is dropped
        // before the key changes.
        app.reset();
        platform::Application::resetShared();
        KSUserDefaultsUtils::saveValue(region, KSRequestManager::kRegionKey);
        launch();
        tapTab(3);
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_about")) << TestDriver::dump();
        settleAnimations();
        ASSERT_TRUE(top<KSCarCameraAboutViewController>());
        EXPECT_EQ(TestDriver::text(*TestDriver::find("about-row-1")).empty(), false);
        screenshot(std::string("about-") + region + ".png");
        ASSERT_TRUE(TestDriver::tapIdentifier("about-license"));
        settleAnimations();
        auto page = top<KSCarCameraWebViewController>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(loaded(*page->webView(), std::string("www.dashcam-cloud.example") + licence));
        EXPECT_FALSE(page->isBack2WebviewBack());
        // Back to the About screen, where the privacy link is; it cannot be tapped while the
        // licence page covers it.
        ASSERT_TRUE(TestDriver::tapIdentifier("web-back"));
        settleAnimations();
        ASSERT_TRUE(TestDriver::tapIdentifier("about-privacy"));
        settleAnimations();
        page = top<KSCarCameraWebViewController>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(loaded(*page->webView(), std::string("www.dashcam-cloud.example") + privacy));
        screenshot(std::string("privacy-") + region + ".png");
    }
}

TEST_F(WebPagesE2ETest, ServiceAccountRowPresentsTheGuideOfTheRegion) {
    launch();  // outside China: the Facebook guide, two pages
    tapTab(3);
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_about"));
    settleAnimations();
    ASSERT_TRUE(TestDriver::tapIdentifier("about-row-1"));
    settleAnimations();
    // The guide is presented over the About screen, not pushed, so the navigation controller's top
    // stays the same and the guide is reached through presentedViewController().
    auto* about = settingsNav()->topViewController();
    auto* guide = dynamic_cast<KSFacebookGuidingViewController*>(about->presentedViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->infoLabel->text(), "Search \"DO Deraze\" in Facebook");
    screenshot("facebook-guide.png");
    ASSERT_TRUE(TestDriver::tapIdentifier("social-guide-next"));
    settleAnimations();
    // Pages count from 0, so 1 is the second and last page, where the button's text is "OK".
    EXPECT_EQ(guide->pageControl->currentPage(), 1);
    EXPECT_EQ(guide->infoLabel->text(), "Click \"Like\", interact with us");
    EXPECT_EQ(TestDriver::text(*guide->bottomButton), "OK");
    ASSERT_TRUE(TestDriver::tapIdentifier("social-guide-next"));  // the last page closes the guide
    settleAnimations();
    EXPECT_FALSE(about->presentedViewController());
}

TEST_F(WebPagesE2ETest, WeChatGuideFollowsTheScrollHalfAPageOn) {
    // The page changes at half a width: with 375 the border is 187.5, so 183.75 is still page 0
    // and 191.25 is page 1; 566.25 is past 562.5 and gives page 2.
    EXPECT_EQ(KSWeChatGuidingViewController::pageForOffset(0.49 * 375, 375), 0);
    EXPECT_EQ(KSWeChatGuidingViewController::pageForOffset(0.51 * 375, 375), 1);
    EXPECT_EQ(KSWeChatGuidingViewController::pageForOffset(1.51 * 375, 375), 2);
    // The other guide rounds down instead: 712.5 has not reached 750, so it is still page 1.
    EXPECT_EQ(KSFacebookGuidingViewController::pageForOffset(1.9 * 375, 375), 1);
    KSUserDefaultsUtils::saveValue("CN", KSRequestManager::kRegionKey);
    launch();
    tapTab(3);
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_about"));
    settleAnimations();
    ASSERT_TRUE(TestDriver::tapIdentifier("about-row-1"));
    settleAnimations();
    auto* about = settingsNav()->topViewController();
    auto* guide = dynamic_cast<KSWeChatGuidingViewController*>(about->presentedViewController());
    ASSERT_TRUE(guide);
    const std::string first = platform::Localization::string("setting_open_wechat_select_friend");
    EXPECT_EQ(guide->infoLabel->text(), first);
    double w = guide->scrollView->bounds().width();
    // 0.6 of the measured width is past the half, so the label and the page dots must move to page
    // 1 as part of this call; the clock is not advanced before the checks.
    guide->scrollView->setContentOffset(platform::Point(0.6 * w, 0));
    EXPECT_EQ(guide->infoLabel->text(), platform::Localization::string("setting_search_kestro_tech"));
    EXPECT_EQ(guide->pageControl->currentPage(), 1);
    // The close button works from a page that is not the first, without going through the rest of
    // the guide.
    ASSERT_TRUE(TestDriver::tapIdentifier("social-guide-close"));
    settleAnimations();
    EXPECT_FALSE(about->presentedViewController());
}

}  // namespace
