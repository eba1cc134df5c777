/*
 * Checks how the car camera's Wi-Fi network is recognised and how the device's own address is
 * picked, with made-up networks and interfaces put in place of the platform's. The values are
 * planted through static setters of NetworkInterfaces and read back through the static helpers, so
 * the tests share that state and the fixture clears it.
 */
#include <gtest/gtest.h>

#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSIPHelper.h"
#include "platform/net/NetworkInterfaces.h"

using platform::NetworkInterfaces;

namespace {

class KSCarCameraWiFiUtilTest : public ::testing::Test {
protected:
    // An override left in place would feed its made-up network to whichever test runs next in the
    // process.
    void TearDown() override {
        NetworkInterfaces::setWiFiOverride(std::nullopt);
        NetworkInterfaces::setAddressesOverride(std::nullopt);
    }
};

// Either mark is enough: the first row passes by its name with an unrelated BSSID, the third by
// its BSSID with an unrelated name. The same BSSID in capitals is refused.
TEST_F(KSCarCameraWiFiUtilTest, RecognisesTheCameraNetwork) {
    struct Case {
        const char* ssid;
        const char* bssid;
        bool camera;
    } cases[] = {
        {"ZU_CarCam_00012345", "00:11:22:33:44:55", true},
        {"zu_carcam_00012345", "00:11:22:33:44:55", false},  // case matters
        {"My renamed camera", "a4:2b:b0:c9:00:01", true},
        {"My renamed camera", "A4:2B:B0:C9:00:01", false},
        {"HomeWiFi", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string(c.ssid), std::string(c.bssid)));
        EXPECT_EQ(KSCarCameraWiFiUtil::checkWetherCarCameraWifi(), c.camera) << c.ssid << " " << c.bssid;
    }
    NetworkInterfaces::setCurrentWiFi(std::nullopt);  // Wi-Fi off
    EXPECT_FALSE(KSCarCameraWiFiUtil::checkWetherCarCameraWifi());
    EXPECT_FALSE(KSCarCameraWiFiUtil::getCurrentWifiSSID());
    EXPECT_FALSE(KSCarCameraWiFiUtil::getCurrentWifiMacAddress());
}

TEST_F(KSCarCameraWiFiUtilTest, TakesTheFirstInterfaceThatKnowsItsNetwork) {
    // The two lists pair up by position: en0 answers with an empty object and is passed over, en1
    // knows its network and ends the search.
    NetworkInterfaces::setWiFiOverride(NetworkInterfaces::WiFiOverride{
        {"en0", "en1", "en2"},
        {nlohmann::json::object(), {{"SSID", "ZU_CarCam_9"}, {"BSSID", "00:00:00:00:00:01"}}, {{"SSID", "Other"}}}});
    EXPECT_EQ(KSCarCameraWiFiUtil::getCurrentWifiSSID(), "ZU_CarCam_9");
    NetworkInterfaces::setWiFiOverride(NetworkInterfaces::WiFiOverride{{"en0", "en1"}, {nullptr, nlohmann::json::object()}});
    EXPECT_EQ(KSCarCameraWiFiUtil::getWifiInfo(), nlohmann::json::object());  // the last one asked
    NetworkInterfaces::setWiFiOverride(NetworkInterfaces::WiFiOverride{{}, {}});
    EXPECT_TRUE(KSCarCameraWiFiUtil::getWifiInfo().is_null());
}

TEST_F(KSCarCameraWiFiUtilTest, DeviceAddressIsTheLastIPv4OfTheWiFiInterface) {
    using A = platform::InterfaceAddress;
    NetworkInterfaces::setAddressesOverride(std::vector<A>{{"lo", 4, "127.0.0.1"},
                                                           {"en0", 6, "fe80::1"},
                                                           {"en0", 4, "192.168.1.2"},
                                                           {"en0", 0, ""},
                                                           {"pdp_ip0", 4, "10.1.2.3"},
                                                           {"en0", 4, "192.168.1.3"}});
    EXPECT_EQ(KSIPHelper::deviceIPAdress(), "192.168.1.3");
    // The IPv4 address of pdp_ip0 is no substitute: without one on en0 the result is absent.
    NetworkInterfaces::setAddressesOverride(std::vector<A>{{"en0", 6, "fe80::1"}, {"pdp_ip0", 4, "10.1.2.3"}});
    EXPECT_FALSE(KSIPHelper::deviceIPAdress());
}

}  // namespace
