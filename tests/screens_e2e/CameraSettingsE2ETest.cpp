// The camera settings end to end: the settings tab's root opens the settings screen, which
// reads and changes the camera simulator's settings through the real command client; each
// case is checked against the simulator's request log and its state afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJScreenControl.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSFirmwareObject.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/Unicode.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/PercentEncoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSAdasTipsView.h"
#include "settings/KSCarCameraPickerView.h"
#include "settings/KSCarCameraSetting.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSCarCameraSettingTableViewCell.h"
#include "settings/KSGroupedUITableViewSection.h"
#include "settings/KSLiveViewSettingsHooks.h"
#include "settings/KSSettingRootTableViewController.h"
#include "settings/KSWiFiSettingViewController.h"
#include "sim/camera/CameraSim.h"
#include "support/AppHarness.h"
#include "support/CameraWire.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using platform::TestDriver;
using Wire = std::vector<std::string>;

namespace {

using platform::L;

// Fixture for a launched app joined to the camera simulator. A case acts through TestDriver, waits
// with pumpUntil for the camera's answer, then compares three views of the result: the rows in
// settingArray(), the drawn cells, and the simulator's state and request log. The settings member
// stays empty until openSettings fills it, and table(), indexOf and what builds on them
// dereference it, so a case has to open the screen first.
class CameraSettingsE2ETest : public testing_support::TestHome {
protected:
    // The app launched as a returning user (testing_support::AppHarness), the settings tab
    // selected.
    void SetUp() override {
        // The order matters: the simulated Wi-Fi and the virtual clock are in place before the
        // launch, so the app starts on the camera's network and its timers follow advance(). A
        // failed ASSERT_ in SetUp skips the test body but still runs TearDown.
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        onCameraWiFi(true);
        platform::RunLoop::main().setVirtualTime(true);
        ASSERT_TRUE(harness.launchToTabBar());
        // What the live view leaves behind once it has linked the camera (the launch clears the
        // last run's link).
        KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
        // The settings root goes by this stored mark when its button is tapped. The first case
        // clears it, leaves the command client's own flag alone, and gets a toast instead of the
        // settings screen.
        KSUserDefaultsUtils::saveValue(1, "user_defaule_is_connect");
        // This is the app's own note that a card is in, separate from the simulator's
        // setCardPresent. Cases about the app's card check change just this flag; the run without
        // a card changes both sides.
        KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
        KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
        window = harness.window();
        tabs = harness.tabBar();
        navs = harness.tabNavigations();
        // The cases index navs[3], the settings stack, and select tab 2, the live view, without a
        // bounds check, so a different tab count has to stop the case here.
        ASSERT_EQ(navs.size(), 5u);
        tabs->setSelectedIndex(3);
        TestDriver::settle();
    }

    void TearDown() override {
        // Drops these references to the screens and the window before the harness stops the app.
        // Resetting an empty pointer does nothing, so this also works when SetUp ended early.
        settings.reset();
        tabs.reset();
        navs.clear();
        window.reset();
        harness.stop();
        TestHome::TearDown();
    }

    static void onCameraWiFi(bool on) {
        if (on)
            platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        else
            platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("HomeNet"), std::string("10:20:30:40:50:60")));
    }
    // Runs the main loop until the condition holds or 5 seconds pass, and returns false on a
    // timeout. Callers wrap it in ASSERT_TRUE, so a missing answer ends the case instead of
    // hanging it. The longest stall set here, 2000 ms for 3014, fits inside the limit.
    static bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(5));
    }
    // Moves the virtual clock, so a 3-second toast costs no real wait. The cast turns fractional
    // seconds such as 0.6 into the run loop's own unit.
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
    }
    void connectEventSocket() {
        // The flag is on the heap and shared with the block because the socket keeps the block and
        // calls it again at later reconnections, after this function's locals are gone. Both ends
        // must agree before the case goes on: the app reports success and the simulator counts
        // exactly one connection.
        auto connected = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
        ASSERT_TRUE(pumpUntil([&] { return *connected && camera.events().connectionCount() == 1; }));
    }

    // ---- what the user sees
    std::vector<std::string> toasts() const {
        // Looks at the window's direct subviews and returns the texts in subview order. A toast
        // placed deeper in the view tree would not be found.
        std::vector<std::string> out;
        for (auto& v : window->subviews())
            if (auto* t = dynamic_cast<QuickNoteView*>(v.get())) out.push_back(t->textLabel().text());
        return out;
    }
    bool toasted(const std::string& key) const {
        // The list is kept in a local because toasts() builds a new vector on each call, and begin
        // and end must come from the same one. The key is translated first, since a toast holds
        // the localized text.
        auto t = toasts();
        return std::find(t.begin(), t.end(), L(key)) != t.end();
    }
    // Lets toasts run out so the next case starts with none.
    void clearToasts() {
        // Time runs on first, then the shared note is reset and whatever is still attached to the
        // window is taken off. A toast left over from the previous case would otherwise be read as
        // one of the next. The 3 seconds also move every other timer on the main loop.
        advance(3);
        QuickNoteView::resetShared();
        for (auto v : window->subviews())
            if (dynamic_cast<QuickNoteView*>(v.get())) v->removeFromSuperview();
    }
    // Walks the view trees of all windows depth first and returns the last visible alert it meets,
    // or null. The pointer does not own the view, so callers ask again after each step that may
    // close the alert.
    DDAlertView* alert() const {
        DDAlertView* found = nullptr;
        std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
            for (auto& sub : v.subviews()) {
                // An alert that is present but not visible takes the else branch and is searched
                // like any other view, so a dismissed alert still in the tree does not count.
                if (auto* a = dynamic_cast<DDAlertView*>(sub.get()); a && a->isVisible()) found = a;
                else walk(*sub);
            }
        };
        for (auto* w : platform::Window::allWindows()) walk(*w);
        return found;
    }
    // Finds the button by its localized title instead of its position, so the cases do not depend
    // on the button order. Without an alert or a matching title nothing is clicked and the result
    // is false.
    bool tapAlertButton(const std::string& key) {
        auto* a = alert();
        if (!a) return false;
        for (int i = 0; i < a->numberOfButtons(); ++i)
            if (a->buttonTitle(i) == L(key)) {
                a->clickButton(i);
                TestDriver::settle();
                return true;
            }
        return false;
    }
    static std::string outputDir() {
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        // An unset or empty variable falls back to a folder in the build tree; the null test must
        // come before the dereference. A failure to create the folder is not reported here but
        // shows as a failed screenshot, which prints its path.
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "settings_e2e";
        std::error_code ec;
        fs::create_directories(dir, ec);
        return dir.string();
    }
    void screenshot(const std::string& name) {
        TestDriver::settle();
        const std::string path = (fs::path(outputDir()) / (name + ".png")).string();
        EXPECT_TRUE(platform::Renderer::screenshot(*window, path)) << path;
    }

    // ---- the camera's side: "code par" for each command request, in order.
    Wire wire() const { return testing_support::cameraWire(camera.requests()); }

    // ---- the settings screen
    void openSettings() {
        // Taps the root's button and takes the pushed screen from the top of the stack. The cast
        // gives null if something else is there. ASSERT_ returns from this helper alone, which is
        // why it is void.
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_recorder_setting")) << TestDriver::dump();
        advance(0.6);
        settings = std::dynamic_pointer_cast<KSCarCameraSettingController>(navs[3]->viewControllers().back());
        ASSERT_TRUE(settings);
        // Both conditions are needed when the log starts empty: the waiting indicator may be
        // absent before the first read has been sent, so its absence alone could end the wait too
        // early.
        ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && !wire().empty(); }));
    }
    platform::TableView& table() { return *settings->settingGroupedTableView(); }
    // Returns zero-based section and row of the first row with this code, or nullopt. A row
    // without a code cannot match, because an empty optional is not equal to a string.
    std::optional<platform::IndexPath> indexOf(const std::string& parm) {
        const auto& sections = settings->settingArray();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s]->records.size(); ++r)
                if (sections[s]->records[r]->parm == parm) return platform::IndexPath::forRow(int(r), int(s));
        return std::nullopt;
    }
    // Looks the row up afresh on every call, because a new read of the camera replaces the
    // sections and a row kept from before would show old values. Returns null for a code the table
    // does not hold.
    std::shared_ptr<KSCarCameraSetting> rowOf(const std::string& parm) {
        auto at = indexOf(parm);
        if (!at) return nullptr;
        return settings->settingArray()[std::size_t(at->section)]->records[std::size_t(at->row)];
    }
    // The row is scrolled to the middle first because the search covers just the visible cells.
    // Among those the identifier decides, for example "settings.row.2007". The call moves the
    // table's scroll position, and the cell should be fetched again after a reload.
    KSCarCameraSettingTableViewCell* cellOf(const std::string& parm) {
        auto at = indexOf(parm);
        if (!at) return nullptr;
        table().scrollToRow(*at, platform::TableViewScrollPosition::Middle, false);
        TestDriver::settle();
        for (auto* cell : table().visibleCells())
            if (cell->accessibilityIdentifier() == "settings.row." + parm)
                return dynamic_cast<KSCarCameraSettingTableViewCell*>(cell);
        return nullptr;
    }
    bool tapSwitch(const std::string& parm) {
        auto* cell = cellOf(parm);
        return cell && TestDriver::tap(cell->switchButton());
    }
    // The 0.6 seconds let the pushed screen, picker or alert that the row opens come up before the
    // case looks for it.
    bool tapRow(const std::string& parm) {
        auto* cell = cellOf(parm);
        if (!cell || !TestDriver::tap(*cell)) return false;
        advance(0.6);
        return true;
    }
    // The option is the zero-based place in the row's values and also the parameter sent. With
    // driver assistance off, pick("2002", 1) chooses "1920x1080 60P" and the camera receives "2002
    // 1". Returns false if the tap brought up no picker.
    bool pick(const std::string& parm, int option) {
        if (!tapRow(parm) || !settings->pickerView()) return false;
        settings->pickerView()->pickerView()->pick(option, 0);
        if (!TestDriver::tapIdentifier("picker.confirm")) return false;
        advance(0.3);
        return true;
    }
    // The table shows what the camera holds: every row with options, and every visible switch.
    ::testing::AssertionResult tableMatchesCamera() {
        // Taken once, so all rows are compared with the same moment. It is also a copy, which lets
        // the lookup below use operator[] without touching the simulator.
        auto state = camera.state();
        for (const auto& section : settings->settingArray())
            for (const auto& row : section->records) {
                if (!row->values) continue;
                const std::string code = row->parm.value_or("");
                // The camera keeps each setting as a number in text, which is the index into the
                // row's values: "1" for 2002 stands for values[1], "1920x1080 60P". The camera
                // must hold such a number for every row with options, since stoul throws on other
                // text. The range is checked before the index is used.
                const std::size_t index = std::stoul(state.settings[code]);
                if (index >= row->values->size() || row->currentvalue != (*row->values)[index])
                    return ::testing::AssertionFailure()
                           << code << " shows " << row->currentvalue.value_or("(none)") << ", camera " << index;
            }
        // The loop above compares the rows with the camera; this one compares the drawn switches
        // with their rows. It catches a switch that kept the position of a tap after its row went
        // back. Cells scrolled out of view are not covered.
        for (auto* cell : table().visibleCells())
            if (auto* c = dynamic_cast<KSCarCameraSettingTableViewCell*>(cell);
                c && c->carCamearSetting() && c->carCamearSetting()->settingType == KSCarCameraSetting::Switch &&
                c->switchButton().isOn() != (c->carCamearSetting()->currentvalue == "on"))
                return ::testing::AssertionFailure() << "switch " << c->carCamearSetting()->parm.value_or("");
        return ::testing::AssertionSuccess();
    }

    // Must stay declared before camera, which is a reference into it: members are initialized in
    // the order of their declaration.
    testing_support::AppHarness harness;
    sim::CameraSim& camera = harness.camera;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
    std::shared_ptr<KSCarCameraSettingController> settings;
};

TEST_F(CameraSettingsE2ETest, TheRootOpensTheDefaultTableThenTheCamerasValues) {
    camera.updateState([](sim::CameraState& s) {
        // A resolution and a collision level chosen to be recognizable in the table: "1" for 2002
        // must show as "1920x1080 60P". Driver assistance, 2031, is off because the app does not
        // combine it with a resolution other than "0".
        s.settings["2002"] = "1";
        s.settings["2031"] = "0";
        s.settings["2011"] = "2";
    });
    camera.setStall("3014", std::chrono::milliseconds(2000));  // the default table stays up meanwhile
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_recorder_setting"));
    advance(0.6);
    settings = std::dynamic_pointer_cast<KSCarCameraSettingController>(navs[3]->viewControllers().back());
    ASSERT_TRUE(settings);
    // At once: the default table (13 rows, every switch off) under the waiting indicator.
    EXPECT_TRUE(settings->hud());
    std::size_t rows = 0;
    for (const auto& s : settings->settingArray()) rows += s->getRecordNum();
    EXPECT_EQ(rows, 13u);
    // Checked while the answer to 3014 is still held back, so the value comes from the app's
    // default table and not from the camera.
    EXPECT_EQ(rowOf("2007")->currentvalue, "off");
    screenshot("settings_table_defaults");

    ASSERT_TRUE(pumpUntil([&] { return !settings->hud(); }));
    rows = 0;
    for (const auto& s : settings->settingArray()) rows += s->getRecordNum();
    EXPECT_EQ(rows, 16u);  // this camera has the standby clock and both sounds
    EXPECT_EQ(rowOf("2002")->currentvalue, "1920x1080 60P");
    EXPECT_EQ(rowOf("3012")->currentvalue, "V-0.08.002");
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_serial_number"), "ZU800ACN201605040001");
    EXPECT_TRUE(tableMatchesCamera());
    // A single request filled the whole table, with no separate query for each row.
    EXPECT_EQ(wire(), Wire{"3014"});
    advance(1);  // the waiting indicator fades out
    table().setContentOffset({0, 0});
    screenshot("settings_table_camera");

    // A camera without the optional settings: their rows are not there.
    camera.clearFaults();
    // These three codes are the rows that took the table from 13 to 16. The old table still holds
    // 2050, so its disappearance below is the sign that the new read has arrived.
    camera.updateState([](sim::CameraState& s) { s.omittedSettings = {"2050", "2051", "3041"}; });
    settings->getAllSettingAndRefUI();
    ASSERT_TRUE(pumpUntil([&] { return !indexOf("2050"); }));
    EXPECT_FALSE(indexOf("2051"));
    EXPECT_FALSE(indexOf("3041"));
    // An ordinary row is still there, so the optional rows were left out one by one and the table
    // was not simply emptied.
    EXPECT_TRUE(indexOf("3035"));

    // Without the camera linked the root only says so.
    navs[3]->popToRootViewController(false);
    advance(0.5);
    // The client's isConnect flag stays true here, which shows that the root decides by this
    // stored mark.
    KSUserDefaultsUtils::saveValue(nullptr, "user_defaule_is_connect");
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_recorder_setting"));
    advance(0.6);
    EXPECT_EQ(navs[3]->viewControllers().size(), 1u);
    EXPECT_TRUE(toasted("setting_connect_recorder"));
}

// Each switch and picker through its chain, card in and out, and the exclusion of resolution
// and driver assistance, one case after another on one camera.
TEST_F(CameraSettingsE2ETest, EverySettingTravelsThroughItsChain) {
    // Suppresses the card about driver assistance, which would otherwise come up over the table
    // when 2031 is switched on.
    platform::UserDefaults::standard().setBool(KSAdasTipsView::kRemindOrNotKey, true);
    openSettings();
    struct Case {
        const char* name;
        std::function<bool()> act;
        Wire withCard;      // "2001 1" at the end is left out without a card
        const char* toast;  // key, or null
        const char* cameraResolution = nullptr;  // set on the camera (and read again) first
    };
    // The two helpers build an action for later. The inner lambda copies parm and option, because
    // the outer call has long returned when the action runs.
    auto sw = [&](const char* parm) { return [this, parm] { return tapSwitch(parm); }; };
    auto pk = [&](const char* parm, int option) { return [this, parm, option] { return pick(parm, option); }; };
    // The order is part of the test: each case starts from what the one before left. 2031 starts
    // on with 2002 at 0; it is switched off, 2002 goes to 1, and switching 2031 on again must
    // first send "2002 0". When one tap changes both settings, 3014 follows to read everything
    // again. Inserting or moving a case changes the expected commands of those after it.
    const std::vector<Case> cases = {
        {"sound off", sw("2007"), {"2001 0", "2007 0", "2001 1"}, nullptr},
        {"sound on", sw("2007"), {"2001 0", "2007 1", "2001 1"}, nullptr},
        {"date stamp off", sw("2008"), {"2001 0", "2008 0", "2001 1"}, nullptr},
        {"logo off", sw("2040"), {"2001 0", "2040 0", "2001 1"}, nullptr},
        {"standby clock off", sw("2050"), {"2001 0", "2050 0", "2001 1"}, nullptr},
        {"sounds off", sw("2051"), {"2001 0", "2051 0", "2001 1"}, nullptr},
        {"touch sound off", sw("3041"), {"2001 0", "3041 0", "2001 1"}, nullptr},
        {"collision high", pk("2011", 2), {"2011 2"}, nullptr},
        {"screen off after 10 minutes", pk("3033", 3), {"3033 3"}, nullptr},
        {"driver assistance off at 30P", sw("2031"), {"2001 0", "2031 0", "2001 1"}, nullptr},
        {"60P with driver assistance off", pk("2002", 1), {"2001 0", "2002 1", "2001 1"}, nullptr},
        {"driver assistance on at 60P", sw("2031"), {"2001 0", "2002 0", "2031 1", "2001 1", "3014"},
         "setting_adas_adjust_image_quality"},
        {"2304x1296 with driver assistance on", pk("2002", 2), {"2001 0", "2031 0", "2002 2", "2001 1", "3014"},
         "setting_smooth_shut_down_adas"},
        {"driver assistance on at 2304x1296", sw("2031"), {"2001 0", "2002 0", "2031 1", "2001 1", "3014"},
         "setting_adas_adjust_image_quality"},
        {"driver assistance off", sw("2031"), {"2001 0", "2031 0", "2001 1"}, nullptr},
        {"driver assistance on at 30P", sw("2031"), {"2001 0", "2031 1", "2001 1"}, nullptr},
        // A camera that holds both (set behind the app's back): turning off needs no exclusion.
        {"driver assistance off at 60P", sw("2031"), {"2001 0", "2031 0", "2001 1"}, nullptr, "1"},
        {"driver assistance off at 2304x1296", sw("2031"), {"2001 0", "2031 0", "2001 1"}, nullptr, "2"},
    };
    for (bool card : {true, false}) {
        // The card is set in the simulator, its recording state and the app's stored flag
        // together, so both sides agree. Recording follows the card, since the camera has nothing
        // to record to without one.
        camera.setCardPresent(card);
        camera.updateState([](sim::CameraState& s) { s.recording = s.cardPresent; });
        KSUserDefaultsUtils::saveBoolValue(card, KSCarCameraCommand::kSDCardInsertedKey);
        // Each run starts from the camera's defaults.
        camera.updateState([](sim::CameraState& s) { s.settings = sim::CameraState::defaultSettings(); });
        // A new read builds new sections, so a first section with a different pointer marks its
        // arrival. Comparing values would not do, because the new table may hold the same ones.
        auto before = settings->settingArray().front();
        settings->getAllSettingAndRefUI();
        ASSERT_TRUE(pumpUntil([&] { return settings->settingArray().front() != before; }));
        ASSERT_TRUE(tableMatchesCamera());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (card ? ", card in" : ", no card"));
            if (c.cameraResolution) {
                // Changes the simulator directly, without the app's exclusion, to reach a state
                // the app itself avoids. The table has to be read again afterwards, or the tap
                // would act on the old values.
                camera.updateState([&](sim::CameraState& s) {
                    s.settings["2002"] = c.cameraResolution;
                    s.settings["2031"] = "1";
                });
                auto shown = settings->settingArray().front();
                settings->getAllSettingAndRefUI();
                ASSERT_TRUE(pumpUntil([&] { return settings->settingArray().front() != shown; }));
            }
            clearToasts();
            // Cleared after the read above, so its 3014 is not counted among the commands of this
            // case.
            camera.clearRequests();
            Wire expected = c.withCard;
            // Without a card recording is stopped but not started again: {"2001 0", "2007 0",
            // "2001 1"} becomes {"2001 0", "2007 0"}, and a 3014 at the end moves up one place. A
            // list such as {"2011 2"} stays as it is.
            if (!card) expected.erase(std::remove(expected.begin(), expected.end(), "2001 1"), expected.end());
            ASSERT_TRUE(c.act());
            // Waits for at least the expected number of commands, not exactly that number, so a
            // surplus command ends the wait and fails in the comparison below, where both lists
            // are printed.
            ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && wire().size() >= expected.size() && tableMatchesCamera(); }))
                << ::testing::PrintToString(wire());
            EXPECT_EQ(wire(), expected);
            if (c.toast) EXPECT_TRUE(toasted(c.toast));
            else EXPECT_TRUE(toasts().empty()) << ::testing::PrintToString(toasts());
            // The wait already included this check, but there its message is lost. Here a mismatch
            // names the row or switch.
            EXPECT_TRUE(tableMatchesCamera());
            // The app never leaves driver assistance on with another resolution.
            auto state = camera.state();
            EXPECT_FALSE(state.settings["2031"] == "1" && state.settings["2002"] != "0");
        }
    }
}

// A value the camera refuses: the toast, and the control shows the camera's value again. A
// failed exclusion chain reads everything again, since the other setting may already be off.
TEST_F(CameraSettingsE2ETest, RefusedValuesLeaveTheTableAsTheCameraHasIt) {
    platform::UserDefaults::standard().setBool(KSAdasTipsView::kRemindOrNotKey, true);
    openSettings();
    // The chain up to its failed step, then the step that restarts recording (a card is in):
    // a failed setting never leaves the camera idle.
    auto stoppedAtThenRestarted = [](const Wire& wire, Wire prefix) {
        // The prefix is the function's own copy, so appending to it is harmless. {"2001 0", "2040
        // 0"} is compared as {"2001 0", "2040 0", "2001 1"}, and the comparison is exact: a
        // command sent after the failed step makes it false.
        prefix.push_back("2001 1");
        return wire == prefix;
    };

    clearToasts();
    camera.clearRequests();
    // The part after the colon narrows the refusal to one parameter: "2040 0" fails while the 2001
    // commands around it still succeed. A code without a colon, as used for 3004 further down, is
    // refused whatever its parameter.
    camera.setCommandStatus("2040:0", -21);
    ASSERT_TRUE(tapSwitch("2040"));
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_setting_failed"); }));
    // Gives the restarting "2001 1" time to reach the log, which the toast alone does not
    // guarantee.
    advance(0.1);
    EXPECT_TRUE(stoppedAtThenRestarted(wire(), {"2001 0", "2040 0"})) << ::testing::PrintToString(wire());
    // The row and the drawn switch are checked separately, since the tap itself had already moved
    // the switch.
    EXPECT_EQ(rowOf("2040")->currentvalue, "on");
    EXPECT_TRUE(cellOf("2040")->switchButton().isOn()) << "the switch is back";
    EXPECT_TRUE(tableMatchesCamera());

    clearToasts();
    camera.clearRequests();
    camera.setCommandStatus("3033:0", -21);
    ASSERT_TRUE(pick("3033", 0));
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_setting_failed"); }));
    // This setting is sent without stopping the recording, so a refusal leaves nothing to restart
    // and the log holds one command.
    EXPECT_EQ(wire(), Wire{"3033 0"});
    EXPECT_TRUE(tableMatchesCamera());

    // Driver assistance on at 60P, refused after the resolution went back to 30P.
    clearToasts();
    // Prepares the state the refusal needs. Driver assistance goes off first, so that choosing 60P
    // is a plain change without the exclusion.
    ASSERT_TRUE(tapSwitch("2031"));  // off first
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && rowOf("2031")->currentvalue == "off"; }));
    ASSERT_TRUE(pick("2002", 1));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && rowOf("2002")->currentvalue == "1920x1080 60P"; }));
    clearToasts();
    camera.clearRequests();
    // Refuses just switching on. The step before it, "2002 0", succeeds, so the camera ends at 30P
    // with driver assistance off, a pair the table did not show before.
    camera.setCommandStatus("2031:1", -21);
    ASSERT_TRUE(tapSwitch("2031"));
    // The toast alone is not enough: the row still says 60P until the following 3014 has been
    // answered.
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_setting_failed") && rowOf("2002")->currentvalue == "1920x1080 30P"; }))
        << ::testing::PrintToString(wire());
    EXPECT_EQ(camera.state().settings["2002"], "0");
    EXPECT_EQ(wire().back(), "3014");
    EXPECT_TRUE(tableMatchesCamera());

    // 2304x1296 with driver assistance on, refused after driver assistance went off.
    camera.clearFaults();
    // The refusal of "2031 1" has been lifted, so driver assistance can be switched on as the
    // starting point of the opposite exclusion.
    ASSERT_TRUE(tapSwitch("2031"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && rowOf("2031")->currentvalue == "on"; }));
    clearToasts();
    camera.clearRequests();
    camera.setCommandStatus("2002:2", -21);
    ASSERT_TRUE(pick("2002", 2));
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_setting_failed") && rowOf("2031")->currentvalue == "off"; }))
        << ::testing::PrintToString(wire());
    // A copy of the log, so the closing 3014 can be checked and removed before the rest is
    // compared. The full list is {"2001 0", "2031 0", "2002 2", "2001 1", "3014"}. pop_back needs
    // a non-empty vector, hence the assertion.
    Wire sent = wire();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "3014");
    sent.pop_back();
    EXPECT_TRUE(stoppedAtThenRestarted(sent, {"2001 0", "2031 0", "2002 2"})) << ::testing::PrintToString(wire());
    EXPECT_EQ(camera.state().settings["2031"], "0");
    EXPECT_EQ(rowOf("2002")->currentvalue, "1920x1080 30P");
    EXPECT_TRUE(tableMatchesCamera());
}

TEST_F(CameraSettingsE2ETest, PickerSheetAndTipsCardScreenshots) {
    openSettings();
    ASSERT_TRUE(tapRow("2002"));
    ASSERT_TRUE(settings->pickerView());
    // Turns the wheel without confirming. After the cancel the log must be empty, so the wheel by
    // itself sends nothing.
    settings->pickerView()->pickerView()->pick(1, 0);
    screenshot("settings_picker");
    // The dimmed area above the panel cancels.
    camera.clearRequests();
    ASSERT_TRUE(TestDriver::tapAt({187, 100}));
    advance(0.4);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(settings->pickerView()->superview(), nullptr);

    // Switching driver assistance on shows the card until the user chooses not to be reminded.
    ASSERT_TRUE(tapSwitch("2031"));
    // Driver assistance starts on, so the first tap turns it off and the second one on. The wait
    // between them keeps the second tap from landing while the first chain is still running.
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud(); }));
    ASSERT_TRUE(tapSwitch("2031"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && settings->adasTipView(); }));
    EXPECT_EQ(settings->adasTipView()->superview(), window.get());
    screenshot("settings_adas_card");
    ASSERT_TRUE(TestDriver::tapIdentifier("adas.remind-no"));
    EXPECT_EQ(settings->adasTipView()->superview(), nullptr);
    // The screen keeps its card after it has been taken off the window. Holding the pointer lets
    // the end of the case show that the same object is still there and no new card was made.
    auto shown = settings->adasTipView();
    ASSERT_TRUE(tapSwitch("2031"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud(); }));
    ASSERT_TRUE(tapSwitch("2031"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && rowOf("2031")->currentvalue == "on"; }));
    EXPECT_EQ(settings->adasTipView(), shown) << "no new card";
    EXPECT_TRUE(platform::UserDefaults::standard().boolValue(KSAdasTipsView::kRemindOrNotKey));
}

TEST_F(CameraSettingsE2ETest, FormatAndFactoryResetWithTheirConfirmations) {
    // The dropped link after the factory reset is noticed through the event socket, so it must be
    // connected before that step.
    connectEventSocket();
    openSettings();
    // Format: cancelled, then confirmed.
    camera.clearRequests();
    ASSERT_TRUE(tapRow("3010"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), L("setting_operation_not_reverible"));
    ASSERT_TRUE(tapAlertButton("app_cancel"));
    EXPECT_TRUE(wire().empty());
    ASSERT_TRUE(tapRow("3010"));
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    // The simulator counts the format before the chain is over, so a second wait follows for the
    // third command. Comparing the log after the first wait could miss "3001 1".
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && camera.state().formats == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !settings->hud() && wire().size() == 3; }));
    // The camera is moved to mode 2 for the format and back to mode 1 afterwards; the mode check
    // below confirms that it did not stay there.
    EXPECT_EQ(wire(), (Wire{"3001 2", "3010 1", "3001 1"}));
    EXPECT_TRUE(camera.state().files.empty());
    EXPECT_EQ(camera.state().mode, 1);
    EXPECT_TRUE(toasts().empty());

    // No card: refused before anything is sent.
    KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraCommand::kSDCardInsertedKey);
    // The simulator still has its card, so it is the app's own flag that stops the chain, and it
    // does so after the user has confirmed.
    camera.clearRequests();
    ASSERT_TRUE(tapRow("3010"));
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    EXPECT_TRUE(toasted("setting_check_sd_card"));
    EXPECT_TRUE(wire().empty());
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
    clearToasts();

    // Factory reset: the camera restarts, drops the link, and the screen goes back to the root.
    camera.setRebootRefusal(std::chrono::seconds(30));
    // One setting differs from its default, so the later comparison with defaultSettings() proves
    // that the reset really changed something.
    camera.updateState([](sim::CameraState& s) { s.settings["2007"] = "0"; });
    camera.clearRequests();
    ASSERT_TRUE(tapRow("3011"));
    EXPECT_EQ(alert()->message(), L("setting_recovery_factory_will_resart"));
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    ASSERT_TRUE(pumpUntil([&] { return toasted("app_disconnect_camera"); }));
    EXPECT_EQ(wire(), (Wire{"2001 0", "3011", "2001 1", "3036"}));
    EXPECT_EQ(camera.state().factoryResets, 1);
    EXPECT_EQ(camera.state().reboots, 1);
    EXPECT_EQ(camera.state().settings, sim::CameraState::defaultSettings());
    advance(0.6);
    EXPECT_EQ(navs[3]->viewControllers().size(), 1u);
    // The fixture still holds the screen after the stack has let it go, so its waiting indicator
    // can be checked here.
    EXPECT_FALSE(settings->hud());
    EXPECT_FALSE(KSHTTPCommandSever::shareHttpSever().isConnect());
    // The camera refuses connections for 30 seconds after the restart, so the app has not been
    // able to link it again by now.
    EXPECT_EQ(camera.events().connectionCount(), 0);
}

TEST_F(CameraSettingsE2ETest, TheFirmwareRowNeedsACardAndOpensTheFirmwareScreen) {
    openSettings();
    KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraCommand::kSDCardInsertedKey);
    // The card is checked before the network: the toast is about the card, and the stack keeps its
    // two screens.
    ASSERT_TRUE(tapRow("3012"));
    EXPECT_TRUE(toasted("app_check_sd_card"));
    EXPECT_EQ(navs[3]->viewControllers().size(), 2u);

    clearToasts();
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
    // The simulated status is set before the monitor starts, so the monitor begins with no
    // network. The short advance lets it take the status in.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    platform::NetworkStatusMonitor::shared().startMonitoring();
    advance(0.1);
    ASSERT_TRUE(tapRow("3012"));
    EXPECT_TRUE(toasted("setting_unable_connect_network"));
    clearToasts();
    // A stored server record with V-0.08.003, newer than the camera's V-0.08.002, changes the
    // message offline: the app knows of an update and asks for a connection, where it said before
    // that none could be made.
    KSFirmwareObject server;
    server.setFirmwareCode(std::string("V-0.08.003"));
    server.saveToUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
    ASSERT_TRUE(tapRow("3012"));
    EXPECT_TRUE(toasted("setting_open_3G_4G_network"));

    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    advance(0.1);
    ASSERT_TRUE(tapRow("3012"));
    auto* detail = dynamic_cast<KSSettingFirmwareDetailViewController*>(navs[3]->viewControllers().back().get());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->canUpload());
    // The monitor and the simulated status are shared by the whole process. Both are put back so
    // that later cases do not run with this one's network; nullopt ends the simulation.
    platform::NetworkStatusMonitor::resetShared();
    platform::Reachability::setSimulatedStatus(std::nullopt);
}


// A hand-made collapsible section at index 2: its header switch hides and shows its rows.
TEST_F(CameraSettingsE2ETest, ACollapsibleSectionFollowsItsHeaderSwitch) {
    openSettings();
    // Changes the row model directly, so the table has to be reloaded before it asks for the
    // header with the switch. The offset of 300 then brings that header on screen, where find can
    // reach it.
    settings->settingArray()[2]->settingType = 2;
    table().reloadData();
    table().setContentOffset({0, 300});
    TestDriver::settle();
    const int rows = table().numberOfRows(2);
    // A section without rows would make the later check for 0 rows pass without showing anything.
    ASSERT_GT(rows, 0);
    auto* toggle = dynamic_cast<platform::Switch*>(TestDriver::find("settings.header.switch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isOn());
    ASSERT_TRUE(TestDriver::tap(*toggle));
    TestDriver::settle();
    EXPECT_EQ(table().numberOfRows(2), 0);
    EXPECT_FALSE(settings->settingArray()[2]->isExpand);
    // Looked up again because the change may have rebuilt the header, and the old pointer could
    // then refer to a view that is gone.
    toggle = dynamic_cast<platform::Switch*>(TestDriver::find("settings.header.switch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());
    ASSERT_TRUE(TestDriver::tap(*toggle));
    TestDriver::settle();
    EXPECT_EQ(table().numberOfRows(2), rows);
}

// The table and the Wi-Fi screen in the other languages, for the eye.
TEST_F(CameraSettingsE2ETest, ScreensInChineseAndKorean) {
    for (const char* lang : {"zh-Hans", "ko"}) {
        SCOPED_TRACE(lang);
        // Set before the screen is opened, so its texts are looked up in this language as it is
        // built. The root's button is found by an identifier, not by its title, so openSettings
        // works in either language.
        platform::Localization::setPreferredLanguages({lang});
        openSettings();
        advance(1);
        EXPECT_EQ(settings->title(), platform::Localization::string("setting_driving_recorder_setting", lang));
        screenshot(std::string("settings_table_") + lang);
        ASSERT_TRUE(tapRow("3003"));
        auto wifi = std::dynamic_pointer_cast<KSWiFiSettingViewController>(navs[3]->viewControllers().back());
        ASSERT_TRUE(wifi);
        ASSERT_TRUE(pumpUntil([&] { return !wifi->hud() && !wifi->ssid().empty(); }));
        advance(1);
        screenshot(std::string("settings_wifi_") + lang);
        // Returns to the root so that openSettings finds its button again in the next round.
        navs[3]->popToRootViewController(false);
        advance(0.5);
    }
    platform::Localization::setPreferredLanguages({});
}

// Adds the Wi-Fi screen on top of the settings fixture. openWiFi goes through the real settings
// screen, so settings and wifi are both set afterwards and the stack holds three screens, the root
// included.
class CameraWiFiE2ETest : public CameraSettingsE2ETest {
protected:
    // The Wi-Fi screen from the settings screen's row, once it has read the camera's values.
    void openWiFi() {
        openSettings();
        // Removes the settings screen's 3014 from the log, so what follows comes from the Wi-Fi
        // screen alone.
        camera.clearRequests();
        ASSERT_TRUE(tapRow("3003"));
        wifi = std::dynamic_pointer_cast<KSWiFiSettingViewController>(navs[3]->viewControllers().back());
        ASSERT_TRUE(wifi);
        // The name is empty until the camera has answered, so a screen that has not yet shown its
        // waiting indicator cannot pass for a loaded one.
        ASSERT_TRUE(pumpUntil([&] { return !wifi->hud() && !wifi->ssid().empty(); }));
        TestDriver::settle();
    }
    // Types into a field as the user does: tap, delete what is there, type.
    void setField(platform::TextField& field, const std::string& value) {
        ASSERT_TRUE(TestDriver::tap(field));
        // size() counts UTF-8 bytes, which is at least the number of characters, so the field is
        // surely emptied. "行车_01" has 5 characters but 9 bytes and gets 10 deletions; the surplus
        // ones meet an empty field.
        TestDriver::deleteBackward(int(field.text().size()) + 1);
        if (!value.empty()) {
            ASSERT_TRUE(TestDriver::type(value));
        }
    }
    bool submit() {
        if (!TestDriver::tapIdentifier("wifi.submit")) return false;
        TestDriver::settle();
        return true;
    }
    std::shared_ptr<KSWiFiSettingViewController> wifi;
};

TEST_F(CameraWiFiE2ETest, ReadsTheCameraAndChecksTheInput) {
    camera.updateState([](sim::CameraState& s) {
        s.ssid = "ZU_CarCam_0001";
        s.passphrase = "12345678";
    });
    openWiFi();
    // One request brings both the name and the passphrase.
    EXPECT_EQ(wire(), Wire{"3029"});
    EXPECT_EQ(wifi->textFieldSSID().text(), "ZU_CarCam_0001");
    EXPECT_EQ(wifi->textFieldPassword().text(), "12345678");
    EXPECT_TRUE(wifi->textFieldPassword().secureTextEntry);
    screenshot("settings_wifi");
    ASSERT_TRUE(TestDriver::tapIdentifier("wifi.eye"));
    EXPECT_FALSE(wifi->textFieldPassword().secureTextEntry);

    // These texts are written out instead of looked up by key, so the limits they tell the user
    // are checked as well. They hold for the English texts.
    const std::string nameMessage = "The name may hold 1 to 20 letters, digits or underscores.";
    const std::string passwordMessage = "The password must hold 8 to 20 letters, digits or underscores.";
    struct Case {
        const char* name;
        const char* password;
        std::string toast;  // empty: the confirmation comes
    };
    // Each refused entry breaks a single rule, so its message points at one cause. "1234567" is
    // one character short, while every other refused password is long enough and fails for its
    // characters. The name may hold Chinese letters, as "行车_01" shows; the password may not.
    const std::vector<Case> cases = {
        {"ZU_CarCam_0001", "12345678", L("setting_no_change")},
        {"", "12345678", nameMessage},
        {"my cam", "12345678", nameMessage},
        {"a-b", "12345678", nameMessage},
        {"Cam&1", "12345678", nameMessage},
        {"ZU_CarCam_0001", "1234567", passwordMessage},
        {"ZU_CarCam_0001", "abc def12", passwordMessage},
        // Only ASCII letters, digits and underscores: no other script, no full-width digits, no
        // invisible joiner, so the phone can join with the passphrase again.
        {"ZU_CarCam_0001", "行车记录仪密码一二", passwordMessage},
        {"ZU_CarCam_0001", "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18", passwordMessage},
        {"ZU_CarCam_0001", "abcd\u200Defgh", passwordMessage},
        {"ZU_CarCam_0001", "\u00E9t\u00E9_2016", passwordMessage},
        {"Cam_2", "abcdefgh", ""},
        {"行车_01", "12345678", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password);
        clearToasts();
        camera.clearRequests();
        setField(wifi->textFieldSSID(), c.name);
        setField(wifi->textFieldPassword(), c.password);
        ASSERT_TRUE(submit());
        if (c.toast.empty()) {
            EXPECT_TRUE(toasts().empty()) << ::testing::PrintToString(toasts());
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->title(), L("setting_sure_change_wifi_message"));
            // Cancelling also closes the alert, so the next round's alert() does not find this
            // one.
            ASSERT_TRUE(tapAlertButton("app_cancel"));  // cancelling sends nothing, keeps the fields
            EXPECT_EQ(wifi->textFieldSSID().text(), c.name);
        } else {
            EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
            EXPECT_EQ(alert(), nullptr);
        }
        EXPECT_TRUE(wire().empty());
    }

    // A 21st character cannot be typed; deleting always works, and typing clears the message line.
    setField(wifi->textFieldSSID(), "abcdefghijklmnopqrstu");
    EXPECT_EQ(wifi->textFieldSSID().text(), "abcdefghijklmnopqrst");
    setField(wifi->textFieldPassword(), "一二三四五六七八九十一二三四五六七八九十X");
    // Twenty Chinese letters are 20 UTF-16 units but 60 bytes in UTF-8, so the limit counts units
    // and not bytes. The field takes them while typing; the check for ASCII comes with the submit.
    EXPECT_EQ(platform::Unicode::utf16Length(wifi->textFieldPassword().text()), 20u);
    wifi->alertLabel().setText("old");
    TestDriver::deleteBackward();
    EXPECT_EQ(wifi->alertLabel().text(), "");
}

// Name, passphrase or both: the commands in their order, the camera's state, the stored name,
// the end of the live view's passphrase prompt, and the way back to the live view.
TEST_F(CameraWiFiE2ETest, ChangesReachTheCameraInOrder) {
    struct Case {
        const char* what;
        std::string name, password;
        Wire wire;
        std::string alertTitle;
        bool passwordPromptAnswered;
    };
    // Each case differs from the starting name and passphrase in one or both fields, and a field
    // typed again with its old value sends nothing. 3018 closes every chain, once all changes have
    // been taken.
    const std::vector<Case> cases = {
        {"name only", "Cam_2", "12345678", {"3003 Cam_2", "3018"}, "setting_wifi_change_success_reconnect", false},
        {"password only", "ZU_CarCam_0001", "abcdefgh9", {"3004 abcdefgh9", "3018"}, "setting_wifi_change_reconnect", true},
        {"both", "行车_01", "pass_word1",
         {"3003 行车_01", "3004 pass_word1", "3018"}, "setting_wifi_change_success_reconnect", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera.updateState([](sim::CameraState& s) {
            s.ssid = "ZU_CarCam_0001";
            s.passphrase = "12345678";
        });
        // Cleared and written to storage, since the check below reads the stored value back.
        // Otherwise the flag from an earlier round could pass for the result of this one.
        DDUserData::sharedAPPConfig().setIsChangeWifiPassword(false);
        DDUserData::sharedAPPConfig().savedata();
        KSUserDefaultsUtils::saveValue("ZU_CarCam_0001", KSCarCameraWiFiUtil::kLastMatchedSSIDKey);
        // The previous round ended on the live view's tab, so the settings tab is selected again
        // before the screens are opened.
        tabs->setSelectedIndex(3);
        navs[3]->popToRootViewController(false);
        advance(0.5);
        clearToasts();
        openWiFi();
        camera.clearRequests();
        setField(wifi->textFieldSSID(), c.name);
        setField(wifi->textFieldPassword(), c.password);
        ASSERT_TRUE(submit());
        ASSERT_TRUE(tapAlertButton("app_confirm"));
        // The confirmation has just been answered, so an alert together with the full number of
        // commands is the result message and not the question.
        ASSERT_TRUE(pumpUntil([&] { return alert() && wire().size() == c.wire.size(); })) << ::testing::PrintToString(wire());
        EXPECT_EQ(wire(), c.wire);
        EXPECT_EQ(alert()->title(), L(c.alertTitle));
        if (c.what == std::string("password only")) {
            // With the name unchanged, the message tells the user which network to join again.
            EXPECT_NE(alert()->message().find("ZU_CarCam_0001"), std::string::npos) << alert()->message();
        }
        auto state = camera.state();
        EXPECT_EQ(state.ssid, c.name);
        EXPECT_EQ(state.passphrase, c.password);
        EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSCarCameraWiFiUtil::kLastMatchedSSIDKey), c.name);
        // Drops the instance in memory, so the next access has to load the flag from storage.
        DDUserData::resetShared();
        EXPECT_EQ(DDUserData::sharedAPPConfig().isChangeWifiPassword(), c.passwordPromptAnswered) << "saved";

        // Back to the live view's tab, the settings stack at its root.
        ASSERT_TRUE(tapAlertButton("app_confirm"));
        advance(0.6);
        EXPECT_EQ(tabs->selectedIndex(), 2u);
        EXPECT_EQ(navs[3]->viewControllers().size(), 1u);

        // The live view, in front again, links the camera anew (until then the settings refuse
        // the camera settings); a driver waits for it, and puts off its Wi-Fi password prompt.
        auto live = harness.tabBar()->ksCarCameraViewController();
        // The next round opens the settings screen again, which needs the link, so the new
        // connection has to be complete first.
        ASSERT_TRUE(pumpUntil([&] { return !live->isConnecting() && KSSocketServer::sharedSocketServer().isConnect(); }))
            << ::testing::PrintToString(wire());
        // A round that changed just the name leaves the prompt about the Wi-Fi password open. It
        // is awaited and cancelled here, or alert() would find it in the next round.
        if (!c.passwordPromptAnswered) {
            ASSERT_TRUE(pumpUntil([&] { return alert() && alert()->title() == L("app_tips"); }));
            ASSERT_TRUE(tapAlertButton("app_cancel"));
        }
    }
}

TEST_F(CameraWiFiE2ETest, FailedStepsKeepWhatTheCameraTook) {
    // The passphrase refused after the name was taken: the name stays, no 3018.
    openWiFi();
    camera.clearRequests();
    camera.setCommandStatus("3004", -21);
    setField(wifi->textFieldSSID(), "Cam_3");
    setField(wifi->textFieldPassword(), "abcdefgh");
    ASSERT_TRUE(submit());
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_change_wifi_password_failed"); }));
    EXPECT_EQ(wire(), (Wire{"3003 Cam_3", "3004 abcdefgh"}));
    EXPECT_EQ(camera.state().ssid, "Cam_3");
    // The new name is stored although the chain failed later, because the camera already goes by
    // it. Keeping the old name would leave the app looking for a network that is gone.
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSCarCameraWiFiUtil::kLastMatchedSSIDKey), "Cam_3");
    EXPECT_FALSE(DDUserData::sharedAPPConfig().isChangeWifiPassword());
    EXPECT_FALSE(wifi->hud());
    EXPECT_EQ(navs[3]->viewControllers().back(), wifi);

    // Twenty CJK letters pass the app's check but not the camera's 32 bytes.
    camera.clearFaults();
    clearToasts();
    camera.clearRequests();
    const std::string longName = "一二三四五六七八九十一二三四五六七八九十";
    // The name is 20 characters but 60 bytes in UTF-8. The passphrase is the one the camera still
    // has, so the chain consists of the refused name alone.
    setField(wifi->textFieldSSID(), longName);
    setField(wifi->textFieldPassword(), "12345678");
    ASSERT_TRUE(submit());
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_change_wifi_name_failed"); }));
    EXPECT_EQ(wire(), Wire{"3003 " + longName});
    EXPECT_EQ(camera.state().ssid, "Cam_3");

    // No answer to the first read: the screen says so and closes.
    clearToasts();
    camera.setCommandStatus("3029", -1);
    // A second Wi-Fi screen is pushed over the first, so its closing can be told by wifi being on
    // top again.
    navs[3]->pushViewController(std::make_shared<KSWiFiSettingViewController>(), false);
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return toasted("setting_get_wifi_message_failed"); }));
    advance(0.6);
    EXPECT_EQ(navs[3]->viewControllers().back(), wifi);
}

// Names and passphrases with characters a URL reserves arrive as typed (the link escapes them).
TEST_F(CameraWiFiE2ETest, ReservedCharactersReachTheCameraIntact) {
    // Calls the commands directly, because the Wi-Fi screen would refuse these characters before
    // sending anything.
    for (const std::string value : {"My cam & co", "cam#1+2 x", "행車_ü 100%"}) {
        bool done = false;
        // No failure block is given, so a refusal leaves done false and shows as a timeout that
        // prints the value.
        KSCarCameraCommand::commandSetCameraSSIDWithStr(value, [&](const nlohmann::json&) { done = true; }, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return done; })) << value;
        EXPECT_EQ(camera.state().ssid, value);
        done = false;
        // The suffix makes the passphrase differ from the name, so one stored in place of the
        // other would be noticed.
        const std::string pass = value + "_pass";
        KSCarCameraCommand::commandSetCameraPasswordWithStr(pass, [&](const nlohmann::json&) { done = true; }, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return done; })) << pass;
        EXPECT_EQ(camera.state().passphrase, pass);
    }
}

// The camera restarting its access point drops the event port: the Wi-Fi screen goes back like
// every camera-bound screen.
TEST_F(CameraWiFiE2ETest, TheAccessPointRestartDropsTheLink) {
    // The dropped link reaches the app through this socket; without it the toast below would not
    // come.
    connectEventSocket();
    camera.updateState([](sim::CameraState& s) { s.apRestartDropsLink = true; });
    openWiFi();
    setField(wifi->textFieldPassword(), "abcdefgh");
    ASSERT_TRUE(submit());
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    ASSERT_TRUE(pumpUntil([&] { return toasted("app_disconnect_camera"); }));
    // The camera took the new passphrase before it dropped the link, so the lost connection does
    // not mean a lost change.
    EXPECT_EQ(camera.state().passphrase, "abcdefgh");
    advance(0.6);
    EXPECT_EQ(navs[3]->viewControllers().size(), 1u);
}

TEST_F(CameraWiFiE2ETest, TheLiveViewReachesTheSettingsScreens) {
    auto settingsScreen = DDBaseScreenHooks::cameraSettingScreen();
    EXPECT_NE(dynamic_cast<KSCarCameraSettingController*>(settingsScreen.get()), nullptr);
    // Checked before the call, so that a hook the app did not install stops the case here with a
    // clear failure.
    ASSERT_TRUE(KSCarCameraViewHooks::shared().makeWiFiSettingScreen);
    auto wifiScreen = KSCarCameraViewHooks::shared().makeWiFiSettingScreen();
    EXPECT_NE(dynamic_cast<KSWiFiSettingViewController*>(wifiScreen.get()), nullptr);
}

}  // namespace
