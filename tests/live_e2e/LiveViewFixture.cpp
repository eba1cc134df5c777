/*
 * Starts the simulated camera and its stream, launches the app against them, and gives the tests
 * ways to wait, look and tap. SetUp fills the shared handles (window, tabs, navigation stacks,
 * live view) that the helpers dereference without checking, so they work only once it has run
 * through. Waiting rests on two primitives, pumpUntil for real time and advance for the virtual
 * clock; pumpThroughRetries combines them, and untilPlaying and connectAndPlay build on that.
 * State is read straight from the view tree and the live view. TearDown stops playback first, then
 * drops the handles, and stops the simulators last.
 */
#include "LiveViewFixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/live/KSCarCameraStreamView.h"
#include "app/live/KSCarCameraViewHooks.h"
#include "app/live/KSConnectView.h"
#include "app/live/KSLiveStreamPlayer.h"
#include "platform/ui/Button.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/DDGPSSender.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "media/KSAudioRender.h"
#include "media/KSMediaPlayer.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Location.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/services/LocalNotificationCenter.h"
#include "app/KSCarCameraTabBarController.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

using platform::TestDriver;

// The order matters: the stream must be running before its address can be handed to the camera,
// and the network, clock, audio capture and save hook are in place before the launch, so the app
// meets them from its first step. A failed ASSERT returns early and leaves the later handles null,
// which TearDown allows for.
void LiveViewFixture::SetUp() {
    TestHome::SetUp();
    ASSERT_TRUE(harness.start());
    sim::RtspServerOptions options;
    options.media.seconds = 1.0;
    rtsp = std::make_unique<sim::RtspServer>(options);
    std::string error;
    ASSERT_TRUE(rtsp->start(&error)) << error;
    camera.setRtspUrl(rtsp->url());
    harness.mapAddresses();

    onCameraWiFi(true);
    platform::RunLoop::main().setVirtualTime(true);
    audio = std::make_shared<testing_support::CapturedAudio>();
    audioGuard = testing_support::CaptureAudioSink::install(audio);
    // Tests of other things than the prompt answer it beforehand.
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);

    // The album's save, watched.
    auto save = KSCarCameraViewHooks::shared().saveImage;
    // The lambda takes its own shared pointer to the list, not the fixture, so the list lives as
    // long as the hook that writes to it.
    auto record = saved;
    KSCarCameraViewHooks::shared().saveImage = [save, record](std::shared_ptr<const platform::Image> image,
                                                              KSCarCameraViewHooks::SaveFinish finish) {
        // The real save still runs. Its result is noted before the caller's finish is called, so
        // whatever finish triggers already finds the entry in the list.
        save(std::move(image), [record, finish](bool ok, const std::optional<platform::Error>& e,
                                                const std::optional<platform::PhotoAsset>& asset) {
            record->push_back({ok, asset});
            finish(ok, e, asset);
        });
    };

    ASSERT_TRUE(harness.launchToTabBar());
    window = harness.window();
    tabBar = harness.tabBar();
    tabs = tabBar;
    navs = harness.tabNavigations();
    ASSERT_EQ(navs.size(), 5u);
    live = tabBar->ksCarCameraViewController();
    ASSERT_TRUE(live);
    TestDriver::settle();
}

// Runs even when SetUp stopped halfway, hence the checks on tabs and live. The live view has to be
// off screen before the wait for its threads, since leaving the tab is what stops the player.
void LiveViewFixture::TearDown() {
    // A failed test shows what the live view and its player did.
    if (HasFailure()) {
        if (auto log = platform::readFile(JJLogFile::logFilePath()))
            std::fprintf(stderr, "The app's log:\n%s\n", platform::stringFromData(*log).c_str());
    }
    // The live view goes out of sight (its player stops), and every player thread ends.
    if (tabs) selectTab(0);
    advance(5);  // toasts and slides finish
    if (live) {
        EXPECT_TRUE(playerThreadsDone()) << "the player's threads end";
    }
    live.reset();
    // The player let go with the live view is released on its queue, its view then on the main
    // loop: both before the loop goes.
    EXPECT_TRUE(pumpUntil([] { return KSLiveStreamPlayer::jobsIdle(); }, 60)) << "the player's jobs end";
    platform::RunLoop::main().poll();
    tabs.reset();
    tabBar.reset();
    navs.clear();
    window.reset();
    harness.stop();
    audioGuard.reset();
    rtsp.reset();
    TestHome::TearDown();
}

void LiveViewFixture::onCameraWiFi(bool on) {
    if (on)
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
    else
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("HomeNet"), std::string("10:20:30:40:50:60")));
}

void LiveViewFixture::onCameraWiFiByNameOnly() {
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string()));
}

// The limit is cut to whole milliseconds, so 0.5 becomes 500 and anything under 0.001 becomes 0.
// The result is false when the time runs out first, so callers must check it.
bool LiveViewFixture::pumpUntil(const std::function<bool()>& pred, double seconds) {
    return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

void LiveViewFixture::advance(double s) {
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
}

void LiveViewFixture::selectTab(std::size_t index) {
    tabs->setSelectedIndex(index);
    TestDriver::settle();
}

// An ASSERT that fails here leaves only this function; the calling test goes on unless it checks
// for a fatal failure itself.
void LiveViewFixture::connectAndPlay() {
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && KSSocketServer::sharedSocketServer().isConnect(); }))
        << "the sequence ends and the socket connects; codes so far: " << commandCodes().size();
    advance(0.5);
    ASSERT_TRUE(untilPlaying()) << "the picture plays";
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 1 && !live->transitionButton().isHidden(); }))
        << "one stream, and the full-screen button shows";
}

// The deadline is on the real clock, so the virtual seconds added by advance do not use it up.
// With a limit of 60, a first wait of 20 real seconds leaves 40 for the next one.
bool LiveViewFixture::pumpThroughRetries(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Both parts are needed: a scheduled attempt alone could coincide with player jobs still
    // running, and the clock would then jump under them.
    const auto retryDue = [&] { return live->playerThreadsIdle() && playScheduled(); };
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        // On a time-out the condition is asked once more, so one that came true at the last moment
        // still counts.
        if (left <= 0 || !pumpUntil([&] { return done() || retryDue(); }, left)) return done();
        if (done()) return true;
        // Moves the virtual clock over the one-second retry delay; if the attempt is still pending
        // afterwards, the next round adds another second.
        advance(1);
    }
}

bool LiveViewFixture::untilPlaying(double seconds) {
    return pumpThroughRetries(
        [&] {
            // Fetched anew on every check, because a retry may have put another player in place.
            auto player = live->currentMediaPlayer();
            return live->playerThreadsIdle() && player && player->isPlaying();
        },
        seconds);
}

bool LiveViewFixture::untilPictureShows(double seconds) {
    return pumpUntil(
        [&] {
            // A drawn frame is not enough, as the preview could still cover it; the preview counts
            // as gone when hidden or taken out of its parent.
            const auto& view = live->playerView();
            const auto& preview = view.defaultPreView();
            return view.currentFrame() && (preview.isHidden() || !preview.superview());
        },
        seconds);
}

std::string LiveViewFixture::pictureState() const {
    const auto& view = live->playerView();
    const auto& preview = view.defaultPreView();
    return std::to_string(view.presentedCount()) + " pictures drawn, the default preview " +
           (preview.isHidden() || !preview.superview() ? "gone" : "over them");
}

int LiveViewFixture::panelState() const {
    if (!live->isConnectViewShown()) return -1;
    return static_cast<int>(live->errorView().connectStatus());
}

// Looks at direct subviews only, so a toast nested deeper is not found.
std::vector<std::string> LiveViewFixture::toastsIn(const platform::View& view) {
    std::vector<std::string> out;
    for (auto& v : view.subviews())
        if (auto* t = dynamic_cast<QuickNoteView*>(v.get())) out.push_back(t->textLabel().text());
    return out;
}

std::vector<std::string> LiveViewFixture::liveToasts() const { return toastsIn(live->view()); }

// Walks every window, since an alert need not sit in the fixture's own. It does not descend into
// an alert, and a hidden one is left out. The walker is a std::function so that it can call
// itself.
std::vector<std::string> LiveViewFixture::alerts() const {
    std::vector<std::string> out;
    std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
        for (auto& sub : v.subviews()) {
            if (auto* a = dynamic_cast<DDAlertView*>(sub.get())) {
                if (a->isVisible()) out.push_back(a->message());
            } else {
                walk(*sub);
            }
        }
    };
    for (auto* w : platform::Window::allWindows()) walk(*w);
    return out;
}

// Each visible alert overwrites the one found before, so with two open, only the buttons of the
// last one in walking order are compared. False means that no alert was visible or that this one
// has no button with the title.
bool LiveViewFixture::tapAlertButton(const std::string& title) {
    DDAlertView* found = nullptr;
    std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
        for (auto& sub : v.subviews()) {
            if (auto* a = dynamic_cast<DDAlertView*>(sub.get()); a && a->isVisible())
                found = a;
            else
                walk(*sub);
        }
    };
    for (auto* w : platform::Window::allWindows()) walk(*w);
    if (!found) return false;
    for (int i = 0; i < found->numberOfButtons(); ++i) {
        if (found->buttonTitle(i) == title) {
            // The alert pointer is not used after the click, whose handler may remove the alert.
            found->clickButton(i);
            TestDriver::settle();
            return true;
        }
    }
    return false;
}

// Both iterators must come from one copy, as commandCodes returns a new vector on each call.
std::size_t LiveViewFixture::countCode(const std::string& code) const {
    auto codes = commandCodes();
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

std::string LiveViewFixture::text(const std::string& key) { return platform::Localization::string(key); }

std::string LiveViewFixture::outputDir() {
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    // An unset or empty variable falls back to the build directory.
    fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "live_e2e";
    // With the error code, a directory that cannot be created does not throw here; the failure
    // appears when a screenshot is written.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
// test is marked failed and gets a default image.
platform::Image LiveViewFixture::screenshotWindow(const std::string& name) {
    TestDriver::settle();
    const std::string path = (fs::path(outputDir()) / (name + ".png")).string();
    EXPECT_TRUE(platform::Renderer::screenshot(*window, path)) << path;
    auto bytes = platform::readFile(path);
    EXPECT_TRUE(bytes) << path;
    auto image = bytes ? platform::Image::decode(*bytes) : std::nullopt;
    EXPECT_TRUE(image) << path;
    return image.value_or(platform::Image());
}

bool LiveViewFixture::playerThreadsDone(double seconds) {
    return pumpUntil([&] { return live->playerThreadsIdle(); }, seconds);
}

// The pending call is looked up by target and name, so both must match those it was scheduled
// with; otherwise pumpThroughRetries would never see a retry as due.
bool LiveViewFixture::playScheduled() const {
    return platform::RunLoop::main().hasPendingPerform(static_cast<const DDBaseViewController*>(live.get()),
                                                       "tryToPlayRTSP");
}
