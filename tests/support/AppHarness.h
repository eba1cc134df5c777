#pragma once
#include <memory>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBar.h"
#include "sim/camera/CameraSim.h"
#include "sim/server/ServerSim.h"

class AppDelegate;
class KSBaseNavigationController;
class KSCarCameraTabBarController;
namespace platform {
class Window;
}

namespace testing_support {

// The app as a user gets it, for end-to-end tests: the camera and the maker's server simulated
// on loopback (the camera's and the maker's addresses mapped to them, every other address
// refused), the process-wide services fresh, every install made through the composition root,
// and the app launched the way the executable launches it. stop() tears down in reverse.
// A fixture derives from TestHome, holds one harness, calls start() after TestHome::SetUp()
// and stop() before TestHome::TearDown(). Main thread only.
class AppHarness {
public:
    AppHarness() = default;
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;
    ~AppHarness() { stop(); }

    // Starts both simulators, maps the addresses, resets the shared services and installs
    // everything. False (with a test failure) when a simulator does not start.
    bool start();
    // Maps the camera's and the maker's addresses to the simulators as they are now (start()
    // does it; again after the camera learns another port, such as its RTSP stream's).
    void mapAddresses();
    // Launches the app through the composition root; its delegate stays in `app`.
    bool launch();
    // A returning user's launch (storeReturningUser()), settled until the tab bar shows; false
    // when it does not.
    bool launchToTabBar();
    // The app's window, its tab bar and the tab bar's navigation controllers, one a tab (empty
    // before the tab bar shows).
    std::shared_ptr<platform::Window> window() const;
    std::shared_ptr<KSCarCameraTabBarController> tabBar() const;
    std::vector<std::shared_ptr<KSBaseNavigationController>> tabNavigations() const;
    // Ends the app and undoes start(), last step first. Safe to call more than once.
    void stop();

    // The configuration record of a returning user of this version: no guide, no first-launch
    // video, and no cached advertisement (the splash closes at once).
    static void storeReturningUser();
    // Every shared instance and hook (platform::SharedState), and the overrides a test may set
    // that are none (Wi-Fi, addresses, reachability, the picture cache), back to their first state.
    static void resetSharedInstances();

    sim::CameraSim camera;
    sim::ServerSim server;
    std::shared_ptr<AppDelegate> app;

private:
    bool started_ = false;
    // The tab bar sets the app-wide look of bars; the next test gets the first look back.
    platform::TabBar::Appearance tabBarLook_;
    platform::NavigationBar::Appearance navigationBarLook_;
    platform::BarButtonItem::Appearance barButtonLook_;
};

}  // namespace testing_support
