#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live/KSCarCameraViewController.h"
#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "sim/camera/CameraSim.h"
#include "sim/rtsp/RtspServer.h"
#include "support/AppHarness.h"
#include "support/CaptureAudioSink.h"
#include "support/TestHome.h"

class KSBaseNavigationController;
class KSCarCameraTabBarController;
namespace platform {
class TabBarController;
class Window;
}  // namespace platform

// The live view in tab 2 of the app's own tab bar, the app launched as a returning user through
// testing_support::AppHarness, against the camera simulator, its RTSP
// stream and the maker's server on loopback. The main loop runs on virtual time:
// delayed steps move with advance(); network answers and the player's threads run in real time
// and are waited for with pumpUntil().
class LiveViewFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // The phone on the camera's Wi-Fi (name and BSSID), on it by name only, or on another network.
    static void onCameraWiFi(bool on);
    static void onCameraWiFiByNameOnly();
    static bool pumpUntil(const std::function<bool()>& pred, double seconds = 30);
    static void advance(double seconds);
    // Selects a tab and lays the screens out.
    void selectTab(std::size_t index);
    void showLive() { selectTab(2); }
    // Shows the live view and waits until the connection sequence has made the camera known and
    // the picture plays.
    void connectAndPlay();
    // Pumps until `done`, letting the live view's own recovery run meanwhile: a camera slow to
    // answer (as on a loaded machine) makes the player give an attempt up after its answer
    // time-out, and the live view probes the camera and tries again a second later; whenever
    // such an attempt is scheduled and the player's jobs are done, the clock moves to it.
    bool pumpThroughRetries(const std::function<bool()>& done, double seconds = 60);
    // Waits (through retries) until the player's jobs are done and its current player plays.
    bool untilPlaying(double seconds = 60);
    // Waits until the live picture shows: a picture drawn into the player's view and the
    // default preview gone from over it. Playing starts before the first picture is decoded and
    // drawn, which takes a while of real time on a loaded machine.
    bool untilPictureShows(double seconds = 60);
    // What the player's view shows, for failure messages.
    std::string pictureState() const;
    // The panel's state, or -1 when no panel is shown.
    int panelState() const;
    // The toasts shown in a view (their texts).
    static std::vector<std::string> toastsIn(const platform::View& view);
    std::vector<std::string> liveToasts() const;
    // The open block alerts (their messages).
    std::vector<std::string> alerts() const;
    // Taps a button of the open alert by its title.
    bool tapAlertButton(const std::string& title);
    std::vector<std::string> commandCodes() const { return camera.commandCodes(); }
    std::size_t countCode(const std::string& code) const;
    static std::string text(const std::string& key);
    static std::string outputDir();
    // Renders the window, writes it as PNG under outputDir() and reads the file back.
    platform::Image screenshotWindow(const std::string& name);
    // Whether the live view has a play attempt scheduled (it is scheduled when an answer
    // arrives, which may be a little after the camera has seen the request).
    bool playScheduled() const;
    // Waits until the player's threads have finished.
    bool playerThreadsDone(double seconds = 60);

    testing_support::AppHarness harness;
    sim::CameraSim& camera = harness.camera;
    std::unique_ptr<sim::RtspServer> rtsp;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<KSCarCameraTabBarController> tabBar;
    std::shared_ptr<platform::TabBarController> tabs;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
    std::shared_ptr<KSCarCameraViewController> live;
    std::shared_ptr<testing_support::CapturedAudio> audio;
    std::shared_ptr<void> audioGuard;
    // The snapshots saved through the album's hook: (success, asset).
    struct Saved {
        bool success = false;
        std::optional<platform::PhotoAsset> asset;
    };
    std::shared_ptr<std::vector<Saved>> saved = std::make_shared<std::vector<Saved>>();
};
