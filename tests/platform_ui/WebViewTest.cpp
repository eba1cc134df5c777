#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "UIFixture.h"
#include "platform/net/NetworkMap.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WebView.h"
#include "sim/server/ServerSim.h"

using namespace platform;

namespace {

struct Recorder : WebViewDelegate {
    std::vector<std::string> events;
    std::vector<Error> errors;
    std::vector<std::string> refuse;  // addresses not to start
    bool shouldStartLoad(WebView&, const std::string& url) override {
        events.push_back("should " + url);
        for (const auto& r : refuse)
            if (url == r) return false;
        return true;
    }
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoad(WebView&, const Error& e) override {
        events.push_back("fail " + std::to_string(e.code));
        errors.push_back(e);
    }
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// One engine for the whole binary (it is the process's); each test gets a fresh server and view.
class WebViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        ASSERT_TRUE(server.start());
        for (const char* host : {"www.dashcam-cloud.example", "faq-cn.dashcam-cloud.example", "faq.dashcam-cloud.example"})
            NetworkMap::shared().add({host, 80}, {"127.0.0.1", server.port()});
        NetworkMap::shared().add({"faq-cn.dashcam-cloud.example", 443}, {"127.0.0.1", server.httpsPort()});
        NetworkMap::setLoopbackOnly(true);
        setenv("DASHCAM_CA_FILE", server.caFile().c_str(), 1);
        ASSERT_TRUE(WebView::engineAvailable()) << WebView::engineError();
        WebView::removeAllCachedResponses();  // the engine's disk cache outlives each test
        auto root = std::make_shared<ViewController>();
        showWindow(root);
        web = std::make_shared<WebView>(Rect(0, 0, 375, 600));
        root->view().addSubview(web);
        recorder = std::make_shared<Recorder>();
        web->delegate = recorder;
    }
    void TearDown() override {
        web.reset();
        unsetenv("DASHCAM_CA_FILE");
        // Emptied in place: the engine's proxy thread may still be looking entries up.
        NetworkMap::shared().clear();
        if (const char* env = std::getenv("DASHCAM_CONNECT_TO")) NetworkMap::shared().parse(env);
        NetworkMap::setLoopbackOnly(std::nullopt);
        server.stop();
        UIFixture::TearDown();
    }

    bool waitFor(const std::function<bool()>& pred) { return RunLoop::main().runUntil(pred, std::chrono::seconds(30)); }
    bool waitForLoadEnd(int finishes) {
        return waitFor([&] { return recorder->count("finish") + static_cast<int>(recorder->errors.size()) >= finishes; });
    }
    int requestsFor(const std::string& path) {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScript(script); }
    // Taps the middle of a page element, as a finger would.
    void tapElement(const std::string& id) {
        std::string x = js("(function(){var r=document.getElementById('" + id + "').getBoundingClientRect();return r.left+r.width/2;})()");
        std::string y = js("(function(){var r=document.getElementById('" + id + "').getBoundingClientRect();return r.top+r.height/2;})()");
        ASSERT_FALSE(x.empty());
        ASSERT_TRUE(TestDriver::tapAt(web->convertPointTo(Point(std::atof(x.c_str()), std::atof(y.c_str())), nullptr)));
    }
    void screenshot(const std::string& name) {
        ASSERT_TRUE(waitFor([&] { return web->hasPaintedCurrentPage(); }));
        namespace fs = std::filesystem;
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "platform_ui";
        fs::create_directories(dir);
        Renderer::screenshotScreen((dir / name).string());
    }

    sim::ServerSim server;
    std::shared_ptr<WebView> web;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST_F(WebViewTest, EngineLoadsAMappedPageAndItIsDrawnInTheView) {
    web->loadRequest("http://www.dashcam-cloud.example/zu_driving_recorder/LicenseAgreement/?lang=zh");
    ASSERT_TRUE(waitForLoadEnd(1));
    EXPECT_EQ(recorder->events.front(), "should http://www.dashcam-cloud.example/zu_driving_recorder/LicenseAgreement/?lang=zh");
    EXPECT_EQ(recorder->count("start"), 1);
    EXPECT_EQ(recorder->count("finish"), 1) << testing::PrintToString(recorder->events);
    EXPECT_EQ(web->title(), "www.dashcam-cloud.example/zu_driving_recorder/LicenseAgreement/") << js("document.title") << " | " << js("document.body.innerHTML") << " | " << web->url();
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().host, "www.dashcam-cloud.example");
    EXPECT_EQ(requests.front().path, "/zu_driving_recorder/LicenseAgreement/");
    EXPECT_EQ(requests.front().query, "lang=zh");
    EXPECT_EQ(js("document.getElementById('name').textContent"), "Licence (China)");
    // The page's pixels reach the view tree: the heading's dark blue is on screen.
    ASSERT_TRUE(waitFor([&] { return web->paintedFrameCount() > 0; }));
    ASSERT_TRUE(waitFor([&] {
        auto frame = web->currentFrame();
        if (!frame) return false;
        for (int y = 0; y < frame->pixelHeight() / 4; ++y)
            for (int x = 0; x < frame->pixelWidth(); ++x)
                if (frame->pixel(x, y) == Image::RGBA{29, 73, 123, 255}) return true;
        return false;
    }));
    Image shot = Renderer::renderView(*web, 2);
    bool blue = false;
    for (int y = 0; y < shot.pixelHeight() / 4 && !blue; ++y)
        for (int x = 0; x < shot.pixelWidth() && !blue; ++x) blue = shot.pixel(x, y) == Image::RGBA{29, 73, 123, 255};
    EXPECT_TRUE(blue);
    screenshot("web-licence-china.png");
}

TEST_F(WebViewTest, HttpsPageLoadsOverTlsTrustedOnlyThroughTheCaFile) {
    web->loadRequest("https://faq-cn.dashcam-cloud.example/faq/59");
    ASSERT_TRUE(waitForLoadEnd(1));
    EXPECT_EQ(recorder->count("finish"), 1) << testing::PrintToString(recorder->events);
    EXPECT_EQ(web->title(), "faq-cn.dashcam-cloud.example/faq/59") << testing::PrintToString(recorder->events) << web->url();
    EXPECT_EQ(requestsFor("/faq/59"), 1);
    screenshot("web-faq-59-https.png");
}

TEST_F(WebViewTest, HttpsPageFailsWithoutTheCaFile) {
    unsetenv("DASHCAM_CA_FILE");
    // A host the engine has not been told to trust in this process.
    NetworkMap::shared().add({"faq.dashcam-cloud.example", 443}, {"127.0.0.1", server.httpsPort()});
    web->loadRequest("https://faq.dashcam-cloud.example/faq/96");
    ASSERT_TRUE(waitForLoadEnd(1));
    ASSERT_EQ(recorder->errors.size(), 1u) << testing::PrintToString(recorder->events);
    EXPECT_EQ(recorder->errors[0].code, kWebErrorSecureConnection);
    EXPECT_EQ(requestsFor("/faq/96"), 0);
}

TEST_F(WebViewTest, LinkOutsideTheMapIsRefusedByTheGuardAndThePageSaysSo) {
    web->loadRequest("http://www.dashcam-cloud.example/en/");
    ASSERT_TRUE(waitForLoadEnd(1));
    tapElement("elsewhere");
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(recorder->count("should http://elsewhere.invalid/"), 1);
    EXPECT_EQ(web->title(), "Address refused");
    EXPECT_NE(js("document.body.textContent").find("only loopback addresses"), std::string::npos);
    screenshot("web-refused.png");
}

TEST_F(WebViewTest, TappedLinksMakeHistoryThatGoesBackAndForward) {
    web->loadRequest("http://faq.dashcam-cloud.example/faqType/storage/list/ko-kr");
    ASSERT_TRUE(waitForLoadEnd(1));
    EXPECT_FALSE(web->canGoBack());
    tapElement("more-1");
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(web->title(), "faq.dashcam-cloud.example/faqType/storage/list/ko-kr/more-1");
    ASSERT_TRUE(waitFor([&] { return web->canGoBack(); }));
    web->goBack();
    ASSERT_TRUE(waitFor([&] { return web->title() == "faq.dashcam-cloud.example/faqType/storage/list/ko-kr"; }));
    ASSERT_TRUE(waitFor([&] { return web->canGoForward(); }));
    EXPECT_FALSE(web->canGoBack());
    web->goForward();
    ASSERT_TRUE(waitFor([&] { return web->title() == "faq.dashcam-cloud.example/faqType/storage/list/ko-kr/more-1"; }));
}

TEST_F(WebViewTest, DelegateCanRefuseANavigation) {
    recorder->refuse = {"http://www.dashcam-cloud.example/en/more-2"};
    web->loadRequest("http://www.dashcam-cloud.example/en/");
    ASSERT_TRUE(waitForLoadEnd(1));
    js("document.getElementById('more-2').click()");
    ASSERT_TRUE(waitFor([&] { return recorder->count("should http://www.dashcam-cloud.example/en/more-2") == 1; }));
    js("document.getElementById('more-1').click()");
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(web->title(), "www.dashcam-cloud.example/en/more-1");
    EXPECT_EQ(requestsFor("/en/more-2"), 0);
}

TEST_F(WebViewTest, CookiesAreTheEnginesAndCanBeDeletedForAnAddress) {
    const std::string url = "http://www.dashcam-cloud.example/vururura/PrivacyAgreement_us/";
    WebView::deleteCookiesForURL(url);
    web->loadRequest(url);
    ASSERT_TRUE(waitForLoadEnd(1));
    auto cookies = WebView::cookiesForURL(url);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].rfind("sim_visit=", 0), 0u);
    // The next load sends it back.
    WebView::removeAllCachedResponses();
    web->loadRequest(url);
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(js("document.getElementById('cookie').textContent"), "Cookie: " + cookies[0]);
    WebView::deleteCookiesForURL(url);
    EXPECT_TRUE(WebView::cookiesForURL(url).empty());
}

TEST_F(WebViewTest, EmptiedCacheMakesTheNextLoadGoToTheServer) {
    const std::string url = "http://www.dashcam-cloud.example/vururura/LicenseAgreement_us/";
    WebView::removeAllCachedResponses();
    web->loadRequest(url);
    ASSERT_TRUE(waitForLoadEnd(1));
    WebView::removeAllCachedResponses();
    web->loadRequest(url);
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(requestsFor("/vururura/LicenseAgreement_us/"), 2);
}

TEST_F(WebViewTest, TypingReachesTheFocusedField) {
    web->loadRequest("http://www.dashcam-cloud.example/en/");
    ASSERT_TRUE(waitForLoadEnd(1));
    tapElement("field");
    ASSERT_TRUE(waitFor([&] { return js("document.activeElement && document.activeElement.id") == "field"; }));
    ASSERT_TRUE(TestDriver::type("Dash"));
    web->deleteBackward();
    ASSERT_TRUE(waitFor([&] { return js("document.getElementById('field').value") == "Das"; }));
}

TEST_F(WebViewTest, UnreachableServerFailsTheLoad) {
    server.stop();
    web->loadRequest("http://www.dashcam-cloud.example/en/offline");
    ASSERT_TRUE(waitForLoadEnd(1));
    ASSERT_EQ(recorder->errors.size(), 1u) << testing::PrintToString(recorder->events);
    EXPECT_EQ(recorder->errors[0].code, kWebErrorCannotConnect);
}

TEST_F(WebViewTest, LoadReplacedByANewerOneIsReportedCancelled) {
    server.injectFault("shopping", sim::ServerSim::Fault::Stall);
    web->loadRequest("http://www.dashcam-cloud.example/shopping/index.html");
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    web->loadRequest("http://www.dashcam-cloud.example/en/");
    ASSERT_TRUE(waitFor([&] { return recorder->count("finish") == 1; }));
    ASSERT_EQ(recorder->errors.size(), 1u) << testing::PrintToString(recorder->events);
    EXPECT_EQ(recorder->errors[0].code, kWebErrorCancelled);
    EXPECT_EQ(web->title(), "www.dashcam-cloud.example/en/");
    server.releaseStalls();
}
