// The camera settings' picker rows against the camera simulator: the user opens a row's
// sheet, turns the wheel with a finger and confirms, and the camera receives the setting's
// chain with the new value; a wheel turned back to where it started sends nothing.
#include "SettingsFixture.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "settings/KSCarCameraSettingController.h"
#include "sim/camera/CameraSim.h"
#include "support/CameraWire.h"
#include "support/DragPath.h"

namespace settings_e2e {
namespace {

using Wire = std::vector<std::string>;

class CameraPickerE2ETest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        ASSERT_TRUE(camera.start());
        platform::NetworkMap::shared().parse(camera.connectToMapping());
    }
    void TearDown() override {
        app.reset();
        platform::HttpClient::shared().cancelAll();
        camera.stop();
        platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
        SettingsFixture::TearDown();
    }
    // As the live view leaves the app once it has linked the camera on the camera's Wi-Fi.
    void linkCamera() {
        platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        KSUserDefaultsUtils::saveValue(1, "user_defaule_is_connect");
        KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
        KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
        KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
    }
    std::shared_ptr<KSCarCameraSettingController> openCameraSettings() {
        if (!TestDriver::tapIdentifier("setting-button-setting_recorder_setting")) return nullptr;
        settleAnimations();
        auto settings = top<KSCarCameraSettingController>();
        if (!settings || !waitFor([&] { return !settings->hud() && !settings->settingArray().empty() && !wire().empty(); }))
            return nullptr;
        return settings;
    }
    // Scrolls the table as a finger would until the row is in sight, and taps it.
    static bool tapRow(KSCarCameraSettingController& settings, const std::string& parm) {
        for (int i = 0; i < 10; ++i) {
            if (auto* row = TestDriver::find("settings.row." + parm);
                row && TestDriver::isVisible(*row) && TestDriver::centerOf(*row).y < 560 && TestDriver::tap(*row)) {
                settleAnimations();
                return true;
            }
            if (!TestDriver::scroll(*settings.settingGroupedTableView(), {0, 150})) return false;
            settleAnimations();
        }
        return false;
    }
    // The finger on the wheel's middle, moved through points given in rows (up is negative).
    static bool turnWheel(const std::vector<double>& rows) {
        auto* wheel = TestDriver::find("picker.wheel");
        if (!wheel) return false;
        const platform::Point c = TestDriver::centerOf(*wheel);
        std::vector<platform::Point> path{c};
        for (double r : rows) path.push_back({c.x, c.y + r * platform::PickerView::kRowHeight});
        testing_support::dragThrough(path, 20, 2.0);
        settleAnimations();
        return true;
    }
    // "code par" for each command the camera received, in order.
    Wire wire() const { return testing_support::cameraWire(camera.requests()); }

    sim::CameraSim camera;
};

TEST_F(CameraPickerE2ETest, TurningTheWheelAndConfirmingSendsTheNewValue) {
    launch();
    tapTab(3);
    linkCamera();
    auto settings = openCameraSettings();
    ASSERT_TRUE(settings) << TestDriver::dump();

    struct Case {
        const char* parm;
        std::vector<double> rows;  // the finger's path on the wheel, in rows
        Wire sent;
        std::string setting;       // the camera's value after
        const char* toast = nullptr;
    };
    // From the camera's defaults: resolution 0 with driver assistance on, collision 1,
    // screen off 1. A resolution other than the first turns driver assistance off first.
    const std::vector<Case> cases = {
        {"2011", {-1}, {"2011 2"}, "2", nullptr},
        {"3033", {1}, {"3033 0"}, "0", nullptr},
        {"3033", {-2.3, -0.3}, {}, "0", nullptr},  // a drag that ends on the start row
        {"2002", {-2}, {"2001 0", "2031 0", "2002 2", "2001 1", "3014"}, "2", "setting_smooth_shut_down_adas"},
    };
    bool shot = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parm) + " " + ::testing::PrintToString(c.rows));
        ASSERT_TRUE(tapRow(*settings, c.parm));
        ASSERT_TRUE(TestDriver::find("picker.confirm"));
        if (!shot) {
            screenshot("camera_picker_open.png");
            shot = true;
        }
        camera.clearRequests();
        ASSERT_TRUE(turnWheel(c.rows));
        if (c.sent.size() == 1) screenshot("camera_picker_turned_" + std::string(c.parm) + ".png");
        ASSERT_TRUE(TestDriver::tapIdentifier("picker.confirm"));
        settleAnimations();
        EXPECT_FALSE(TestDriver::find("picker.wheel")) << "the sheet has gone";
        if (c.sent.empty()) {
            // A change would have shown the waiting indicator before its first command.
            EXPECT_FALSE(settings->hud());
            EXPECT_TRUE(wire().empty());
            EXPECT_EQ(camera.state().settings[c.parm], c.setting);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !settings->hud() && wire().size() >= c.sent.size(); }))
            << ::testing::PrintToString(wire());
        EXPECT_EQ(wire(), c.sent);
        EXPECT_EQ(camera.state().settings[c.parm], c.setting);
        if (c.toast) {
            EXPECT_TRUE(toastShows(L(c.toast)));
        }
    }
    EXPECT_EQ(camera.state().settings["2031"], "0");
}

}  // namespace
}  // namespace settings_e2e
