#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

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

// Painted means the loaded document shows, not the first frames of a commit or of a new size that
// hold only the page's background: whatever drew the content before the load ended (the markup,
// a script at the load event, an image), the frame at hand shows it the moment the view says
// painted.
TEST_F(WebViewTest, PaintedMeansTheLoadedDocumentIsShown) {
    const std::string box = "<div style=\"width:200px;height:200px;background:#1d497b\"></div>";
    const std::pair<const char*, std::string> cases[] = {
        {"markup", box},
        {"written-at-load", "<script>addEventListener('load',function(){document.body.innerHTML='" + box + "';});</script>"},
        {"image", "<img style=\"display:block\" src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' "
                  "width='200' height='200'><rect width='200' height='200' fill='%231d497b'/></svg>\">"},
    };
    int loads = 0;
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        web->loadHTMLString("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(name) +
                                "</title></head><body style=\"margin:0;background:#fff\">" + body + "</body></html>",
                            "http://www.dashcam-cloud.example/painted/");
        // As a screen lays its view out while the page loads: a navigation bar comes over it.
        web->setTopContentInset(loads % 2 ? 0 : 64);
        ASSERT_TRUE(waitForLoadEnd(++loads));
        ASSERT_TRUE(waitFor([&] { return web->hasPaintedCurrentPage(); }));
        auto frame = web->currentFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixel(10, 10), (Image::RGBA{29, 73, 123, 255}));
        EXPECT_EQ(web->title(), name);
    }
}

namespace {

// Test pages for scaling to fit: a sheet with a green marker at its left edge and a red one,
// a link, at its right edge, each 40 CSS pixels square.
std::string markerPage(const std::string& viewport, const std::string& sheetWidth) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + viewport +
           "<title>Markers</title><style>body{margin:0;background:#fff}"
           "#sheet{position:relative;width:" + sheetWidth + ";height:300px}"
           "#left,#right{position:absolute;top:0;width:40px;height:40px;display:block}"
           "#left{left:0;background:rgb(0,160,0)}#right{right:0;background:rgb(200,0,0)}</style></head><body>"
           "<div id=\"sheet\"><div id=\"left\"></div>"
           "<a id=\"right\" href=\"http://www.dashcam-cloud.example/en/more-1\"></a></div></body></html>";
}
const std::string kPhoneViewport = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
const std::string kMarkerBase = "http://www.dashcam-cloud.example/markers/";
// A pixel row through the markers at every zoom (at 0.05 they are 4 pixels high at 2x).
constexpr int kMarkerRow = 2;

// The first and last column of a row whose pixels match, or {-1, -1}.
std::pair<int, int> columns(const Image& image, int y, const std::function<bool(Image::RGBA)>& match) {
    std::pair<int, int> found{-1, -1};
    for (int x = 0; x < image.pixelWidth(); ++x)
        if (match(image.pixel(x, y))) {
            if (found.first < 0) found.first = x;
            found.second = x;
        }
    return found;
}
bool isRed(Image::RGBA c) { return c.r > 170 && c.g < 60 && c.b < 60; }
bool isGreen(Image::RGBA c) { return c.g > 130 && c.r < 60 && c.b < 60; }

}  // namespace

class WebViewFitTest : public WebViewTest {
protected:
    // The view drawn at 2x once the page's left marker shows in it as wide as given (in pixels):
    // the first frames of a page may come before its content is painted.
    Image shownWithMarker(int markerPixels) {
        Image shot(1, 1);
        bool shown = waitFor([&] {
            if (!web->hasPaintedCurrentPage()) return false;
            shot = Renderer::renderView(*web, 2);
            return columns(shot, kMarkerRow, isGreen) == std::make_pair(0, markerPixels - 1);
        });
        EXPECT_TRUE(shown) << "left marker at " << testing::PrintToString(columns(shot, kMarkerRow, isGreen));
        return shot;
    }
    // Where the page shows its element, in the view's points (the page's CSS pixels times its zoom).
    Point elementCentre(const std::string& id) {
        std::string x = js("(function(){var r=document.getElementById('" + id + "').getBoundingClientRect();return r.left+r.width/2;})()");
        std::string y = js("(function(){var r=document.getElementById('" + id + "').getBoundingClientRect();return r.top+r.height/2;})()");
        return Point(std::atof(x.c_str()) * web->pageZoom(), std::atof(y.c_str()) * web->pageZoom());
    }
};

TEST_F(WebViewFitTest, WidePagesAreZoomedOutToTheViewsWidthAndOthersStayAtOneToOne) {
    struct Case {
        const char* name;
        bool fit;
        std::string html;
        double zoom;
        int markerPixels;  // the markers' width on screen at 2x
        bool rightEdgeShown;
    };
    const Case cases[] = {
        // 1000 CSS pixels into 375 points: 0.375, and a 40-pixel marker is 15 points.
        {"wide-fitted", true, markerPage("", "1000px"), 0.375, 30, true},
        // Zoomed out no further than 0.05: the rest of the page is reached by scrolling.
        {"very-wide", true, markerPage("", "100000px"), 0.05, 4, false},
        {"wide-not-fitted", false, markerPage("", "1000px"), 1, 80, false},
        {"phone-width", true, markerPage(kPhoneViewport, "100%"), 1, 80, true},
        {"narrow-without-viewport", true, markerPage("", "100%"), 1, 80, true},
        // The page sets its own viewport: it scrolls sideways instead.
        {"phone-width-wider-content", true, markerPage(kPhoneViewport, "1000px"), 1, 80, false},
    };
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->setScalesPageToFit(c.fit);
        web->loadHTMLString(c.html, kMarkerBase);
        ASSERT_TRUE(waitForLoadEnd(++loads));
        ASSERT_TRUE(recorder->errors.empty()) << recorder->errors[0].description;
        EXPECT_DOUBLE_EQ(web->pageZoom(), c.zoom);
        Image shot = shownWithMarker(c.markerPixels);
        ASSERT_EQ(shot.pixelWidth(), 750);
        auto red = columns(shot, kMarkerRow, isRed);
        if (c.rightEdgeShown)
            EXPECT_EQ(red, std::make_pair(750 - c.markerPixels, 749));
        else
            EXPECT_EQ(red.first, -1);
        screenshot(std::string("web-fit-") + c.name + ".png");
    }
}

TEST_F(WebViewFitTest, PageIsFittedAgainOnAResizeANewPageAndTheSettingsChange) {
    web->setScalesPageToFit(true);
    web->loadHTMLString(markerPage("", "1000px"), kMarkerBase);
    ASSERT_TRUE(waitForLoadEnd(1));
    EXPECT_DOUBLE_EQ(web->pageZoom(), 0.375);

    // Narrower, in a burst of sizes: at the last, 300 points, the page shows at 0.3, its right
    // marker still at the edge.
    web->setFrame(Rect(0, 0, 340, 600));
    web->setFrame(Rect(0, 0, 320, 600));
    web->setFrame(Rect(0, 0, 300, 600));
    ASSERT_TRUE(waitFor([&] { return web->pageZoom() == 0.3; }));
    Image shot = shownWithMarker(24);
    ASSERT_EQ(shot.pixelWidth(), 600);
    EXPECT_EQ(columns(shot, kMarkerRow, isRed), std::make_pair(600 - 24, 599));
    screenshot("web-fit-resized.png");

    // The fitted page takes a finger where it shows its link; the phone-width page it leads to
    // is at 1:1.
    ASSERT_TRUE(TestDriver::tapAt(web->convertPointTo(elementCentre("right"), nullptr)));
    ASSERT_TRUE(waitForLoadEnd(2));
    EXPECT_EQ(web->title(), "www.dashcam-cloud.example/en/more-1");
    EXPECT_DOUBLE_EQ(web->pageZoom(), 1);

    // A wide page again is fitted again.
    web->loadHTMLString(markerPage("", "1000px"), kMarkerBase);
    ASSERT_TRUE(waitForLoadEnd(3));
    EXPECT_EQ(web->title(), "Markers");
    EXPECT_DOUBLE_EQ(web->pageZoom(), 0.3);

    // Scaling turned off shows the page at 1:1, and on again fits it.
    web->setScalesPageToFit(false);
    ASSERT_TRUE(waitFor([&] { return web->pageZoom() == 1; }));
    EXPECT_EQ(columns(shownWithMarker(80), kMarkerRow, isRed).first, -1);
    web->setScalesPageToFit(true);
    ASSERT_TRUE(waitFor([&] { return web->pageZoom() == 0.3; }));
    EXPECT_EQ(columns(shownWithMarker(24), kMarkerRow, isRed), std::make_pair(600 - 24, 599));
}
