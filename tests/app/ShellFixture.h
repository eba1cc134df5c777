#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"
#include "sim/server/ServerSim.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

// For the app shell: the app as the user gets it (testing_support::AppHarness: both simulators
// on loopback, every install of the composition root), a fresh home for each test, the main loop
// on virtual time, and the camera's reachability and the phone's Wi-Fi made up.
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

    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    std::shared_ptr<AppDelegate>& app = harness.app;
};
