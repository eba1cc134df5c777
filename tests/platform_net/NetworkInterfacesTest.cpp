/*
 * Checks what the platform layer says about the network and the place it runs in: interface
 * addresses, the joined Wi-Fi, reachability, its monitor, and location updates. Most tests first
 * replace the machine's real state with a made-up one, then change it and compare what reached an
 * observer, a block or a delegate. These replacements belong to the whole process, so the fixture
 * withdraws the network ones after each test. Some results arrive during the call that causes them
 * and others need a turn of the main loop, which is why only some steps poll or advance it.
 */
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/Location.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::NetworkInterfaces;

namespace {

class NetFactsTest : public testing_support::TestHome {
protected:
    void TearDown() override {
        // The monitor goes first: its block holds the test's locals, and the status reset below
        // would call it.
        platform::NetworkStatusMonitor::resetShared();
        // Here nullopt withdraws the override and the machine's own state counts again;
        // setCurrentWiFi(std::nullopt), by contrast, pretends that no network is joined.
        NetworkInterfaces::setWiFiOverride(std::nullopt);
        NetworkInterfaces::setAddressesOverride(std::nullopt);
        platform::Reachability::setSimulatedStatus(std::nullopt);
        TestHome::TearDown();
    }
};

// Reads the real machine, so it checks only what can be expected of any: a loopback address, and
// Wi-Fi facts of the right shape.
TEST_F(NetFactsTest, SystemFactsCanBeReadWithoutFailing) {
    NetworkInterfaces::setWiFiOverride(std::nullopt);
    auto list = NetworkInterfaces::addresses();
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::any_of(list->begin(), list->end(), [](const auto& a) { return a.address == "127.0.0.1"; }));
    // The list may be empty on a machine without Wi-Fi, and an interface that has joined no
    // network gives null, so neither is a failure.
    for (const auto& i : NetworkInterfaces::supportedWiFiInterfaces()) {
        auto info = NetworkInterfaces::currentNetworkInfo(i);
        EXPECT_TRUE(info.is_null() || info.is_object());
    }
}

TEST_F(NetFactsTest, WiFiCanBeSetForTestsAndTheDemo) {
    NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a1:b2:c3:d4:e5:f6")));
    // With a made-up network there is exactly one Wi-Fi interface, en0; asking for another gives
    // null and not an error.
    EXPECT_EQ(NetworkInterfaces::supportedWiFiInterfaces(), (std::vector<std::string>{"en0"}));
    EXPECT_EQ(NetworkInterfaces::currentNetworkInfo("en0"),
              (nlohmann::json{{"SSID", "ZU_CarCam_0001"}, {"BSSID", "a1:b2:c3:d4:e5:f6"}}));
    EXPECT_TRUE(NetworkInterfaces::currentNetworkInfo("en1").is_null());
    NetworkInterfaces::setCurrentWiFi(std::nullopt);  // Wi-Fi off
    EXPECT_TRUE(NetworkInterfaces::currentNetworkInfo("en0").is_null());
}

TEST_F(NetFactsTest, ReachabilityReportsChangesOnTheMainLoop) {
    // Set before the object is made and the notifier starts, so the first change it can see is the
    // one to NotReachable.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    auto r = platform::Reachability::reachabilityWithHostName("192.168.1.254");
    std::vector<int> seen;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::Reachability::kChangedNotification,
        [&](const platform::Notification& n) {
            // The sender is the plain pointer of the object that noticed the change; the new
            // status travels as a number in the notification.
            EXPECT_EQ(n.sender, r.get());
            seen.push_back(n.object.get<int>());
        });
    r->startNotifier();
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    // The same status again must not post: two entries are expected from three calls.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);  // no change
    EXPECT_EQ(r->currentReachabilityStatus(), platform::NetworkStatus::NotReachable);
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    // Compared without polling, so the notifications have to be delivered within
    // setSimulatedStatus(). 0 is NotReachable and 2 is ViaWiFi.
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    r->stopNotifier();
    // A real change, but after stopNotifier(), so the count must stay at two.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    EXPECT_EQ(seen.size(), 2u);
}

// The system's status: an up, non-loopback IPv4 address or a joined Wi-Fi network (the demo's
// made-up one on a machine with only loopback) is reachable; loopback alone is not.
TEST_F(NetFactsTest, SystemStatusFollowsAddressesAndAJoinedWiFi) {
    using platform::InterfaceAddress;
    using platform::NetworkStatus;
    // In order: interface, IP version, address, and whether the interface is up. lan and lanDown
    // differ only in the last, so that flag alone decides between their two cases.
    const InterfaceAddress loopback{"lo", 4, "127.0.0.1", true};
    const InterfaceAddress lan{"eth0", 4, "10.1.2.3", true};
    const InterfaceAddress lanDown{"eth0", 4, "10.1.2.3", false};
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> addresses;
        bool wifiJoined;
        NetworkStatus expected;
    } cases[] = {
        {"loopback only", {loopback}, false, NetworkStatus::NotReachable},
        {"an interface that is down", {loopback, lanDown}, false, NetworkStatus::NotReachable},
        {"an address outside loopback", {loopback, lan}, false, NetworkStatus::ViaWiFi},
        {"loopback and a joined Wi-Fi", {loopback}, true, NetworkStatus::ViaWiFi},
    };
    // Both overrides are set anew in each case, so the Wi-Fi joined in one does not carry over to
    // another.
    for (const auto& c : cases) {
        NetworkInterfaces::setAddressesOverride(c.addresses);
        if (c.wifiJoined)
            NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string()));
        else
            NetworkInterfaces::setCurrentWiFi(std::nullopt);
        EXPECT_EQ(platform::Reachability::systemStatus(), c.expected) << c.name;
    }
}

TEST_F(NetFactsTest, StatusMonitorCallsItsBlockWithTheFirstStatusAndChanges) {
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    std::vector<platform::NetworkStatus> seen;
    auto& m = platform::NetworkStatusMonitor::shared();
    // The block is in place before monitoring starts, so that the first status has somewhere to
    // go.
    m.setStatusChangeBlock([&](platform::NetworkStatus s) { seen.push_back(s); });
    m.startMonitoring();
    // Gives the loop a turn so that the first status can arrive before it is changed below; the
    // change itself is then expected without another poll.
    platform::RunLoop::main().poll();
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    EXPECT_EQ(seen, (std::vector<platform::NetworkStatus>{platform::NetworkStatus::ViaWiFi,
                                                          platform::NetworkStatus::NotReachable}));
}

// Writes down each callback for later comparison. The manager is given its plain address, so it is
// declared before the manager and outlives it.
struct LocationRecorder : platform::LocationManager::Delegate {
    std::vector<platform::Location> fixes;
    std::vector<int> statuses;
    int failures = 0;
    void didUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>& l) override {
        // One call may carry several locations, so all are appended and the count is of locations,
        // not of calls.
        fixes.insert(fixes.end(), l.begin(), l.end());
    }
    void didFailWithError(platform::LocationManager&, const platform::Error&) override { ++failures; }
    void didChangeAuthorizationStatus(platform::LocationManager&, int s) override { statuses.push_back(s); }
};

TEST_F(NetFactsTest, ReplayedLocationsArriveOnTheLoopClock) {
    auto& loop = platform::RunLoop::main();
    // With virtual time the clock moves only through advance(), so the seconds between locations
    // pass without waiting.
    loop.setVirtualTime(true);
    platform::LocationManager::setProviderFactory([] {
        std::vector<platform::Location> fixes(3);
        for (int i = 0; i < 3; ++i) {
            // Each location can be told from its index: the last, i = 2, has latitude 24.5 and
            // speed 20.
            fixes[std::size_t(i)].latitude = 22.5 + i;
            fixes[std::size_t(i)].speed = i * 10.0;
        }
        return std::make_unique<platform::ReplayLocationProvider>(fixes, 1s);
    });
    LocationRecorder rec;
    {
        // Lives in a block of its own so that it is destroyed, while still updating, before the
        // last advance() checks for silence.
        platform::LocationManager m;
        m.setDelegate(&rec);
        m.requestWhenInUseAuthorization();
        m.startUpdatingLocation();
        // Advancing by nothing runs what is due now: the first location comes at once, not after
        // the 1 s interval.
        loop.advance(0s);
        ASSERT_EQ(rec.fixes.size(), 1u);
        // Five seconds would be time for five more at one a second, but only two are left in the
        // list.
        loop.advance(5s);
        ASSERT_EQ(rec.fixes.size(), 3u);  // a list that does not loop ends
        EXPECT_DOUBLE_EQ(rec.fixes[2].latitude, 24.5);
        EXPECT_DOUBLE_EQ(rec.fixes[2].speed, 20.0);
        EXPECT_EQ(rec.statuses, (std::vector<int>{platform::kLocationAuthorizedWhenInUse}));
        m.requestWhenInUseAuthorization();  // already decided: nothing more
    }
    loop.advance(1s);  // the manager is gone: nothing reaches the recorder
    // Also covers the second request for authorization above, which must not report the status
    // again.
    EXPECT_EQ(rec.statuses.size(), 1u);
}

TEST_F(NetFactsTest, NoSourceOfLocationsIsAnError) {
    // An empty pointer from the factory stands for a machine without any source of locations.
    platform::LocationManager::setProviderFactory([] { return std::unique_ptr<platform::LocationProvider>(); });
    LocationRecorder rec;
    platform::LocationManager m;
    m.setDelegate(&rec);
    m.startUpdatingLocation();
    // The failure is looked for after a turn of the loop, and must have been reported exactly
    // once.
    platform::RunLoop::main().poll();
    EXPECT_EQ(rec.failures, 1);
    platform::LocationManager::setLocationServicesEnabled(false);
    EXPECT_FALSE(platform::LocationManager::locationServicesEnabled());
}

}  // namespace
