#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "platform/RunLoop.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

// For the app shell: a fresh home, application and services for each test, the maker's server
// simulated on loopback (the server client's host names reach it through DASHCAM_CONNECT_TO),
// the main loop on virtual time, and the camera's reachability and the phone's Wi-Fi made up.
class ShellFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches the app the way the executable does; the delegate stays in `app`.
    void launch();
    // The configuration record as an earlier run left it.
    static void storeRecord(std::optional<std::string> lastestVersion, bool isBeforeLaunchedApp,
                            std::optional<std::string> splashCache = std::nullopt);
    // Pumps the main loop (real time, handlers and due timers) until pred holds; at most 5 s.
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(5000));
    }
    static void advance(double seconds);
    // The phone on the camera's Wi-Fi with an address on en0 (or on no Wi-Fi at all).
    static void joinCameraWiFi(bool joined);

    // The window's current root, as the type asked for (nothing when it is another screen).
    template <class T>
    std::shared_ptr<T> rootAs() const {
        auto w = app ? app->window() : nullptr;
        return w ? std::dynamic_pointer_cast<T>(w->rootViewController()) : nullptr;
    }
    // How many splash requests the server has seen.
    std::size_t splashRequests() const;
    // The query of the latest splash request; the splash picture's own request may come after it.
    std::string lastSplashQuery() const;

    sim::ServerSim server;
    std::shared_ptr<AppDelegate> app;

private:
    // The tab bar sets the app-wide look of bars; other tests in this binary get theirs back.
    platform::TabBar::Appearance tabBarLook_;
    platform::NavigationBar::Appearance navigationBarLook_;
    platform::BarButtonItem::Appearance barButtonLook_;
};
