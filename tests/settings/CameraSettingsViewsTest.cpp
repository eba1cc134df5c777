// The camera settings' records and views: the table built from the camera's answer, the row
// cell, the section header, the picker sheet and the driver-assistance card.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/JJScreenControl.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSFirmwareObject.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "settings/KSAdasTipsView.h"
#include "settings/KSCarCameraPickerView.h"
#include "settings/KSCarCameraSetting.h"
#include "settings/KSCarCameraSettingHeaderView.h"
#include "settings/KSCarCameraSettingTableViewCell.h"
#include "settings/KSGroupedUITableViewSection.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

using nlohmann::json;
using platform::Localization;
using platform::TestDriver;

namespace {

using Sections = std::vector<std::shared_ptr<KSGroupedUITableViewSection>>;

// Flattens the sections into one list of codes in display order, so a comparison checks both which
// rows exist and their order, but not where a section ends. A row without a code shows as "?".
std::vector<std::string> parms(const Sections& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections)
        for (const auto& r : s->records) out.push_back(r->parm.value_or("?"));
    return out;
}

// Hands out the table's own record, not a copy: a test that writes to it changes what the table
// holds. A code that is not in the table gives null, which most callers dereference at once, so
// ask only for rows the table is sure to have.
std::shared_ptr<KSCarCameraSetting> row(const Sections& sections, const std::string& parm) {
    for (const auto& s : sections)
        for (const auto& r : s->records)
            if (r->parm == parm) return r;
    return nullptr;
}

// One entry of the camera's answer. Without a status the key is left out altogether, which is a
// different case from a Status that is present but unreadable.
json entry(const std::string& code, std::optional<std::string> status) {
    json e = {{"Cmd", code}};
    if (status) e["Status"] = *status;
    return e;
}

// Gives each test a key window with an empty root controller and a run loop on virtual time, so
// that animations and taps can be played through without real waiting.
class CameraSettingsViewsTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::Picture::clearCache();
        // From here the run loop's clock moves only as the tests drive it, which is why they call
        // advance() instead of sleeping.
        platform::RunLoop::main().setVirtualTime(true);
        appDelegate = std::make_shared<testing_support::MainWindowDelegate>();
        window = std::make_shared<platform::Window>();
        window->setRootViewController(std::make_shared<platform::ViewController>());
        appDelegate->mainWindow = window;
        platform::Application::shared().setDelegate(appDelegate);
        window->makeKeyAndVisible();
    }
    // The window and delegate are let go before the base class takes down the home they were set
    // up in, the reverse of SetUp.
    void TearDown() override {
        window.reset();
        appDelegate.reset();
        TestHome::TearDown();
    }
    // Takes seconds as a double. The cast cuts off whatever is finer than the run loop's own unit.
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
    }
    std::shared_ptr<testing_support::MainWindowDelegate> appDelegate;
    std::shared_ptr<platform::Window> window;
};

// Null, an empty object and an empty array must all give the same 13 rows in three sections.
// Optional rows are absent, and rows that only display something the camera reports have no value.
TEST_F(CameraSettingsViewsTest, AnEmptyAnswerGivesTheDefaultTableAndStoresNothing) {
    for (const json& answer : {json(nullptr), json::object(), json::array()}) {
        auto table = KSCarCameraSetting::getSettingsWithCameraInfo(answer);
        ASSERT_EQ(table.size(), 3u);
        EXPECT_EQ(parms(table), (std::vector<std::string>{"2002", "2007", "2011", "2008", "2040", "2031", "3003", "3033",
                                                          "3035", "3037", "3012", "3010", "3011"}));
        EXPECT_EQ(table[0]->title, Localization::string("camera_record"));
        EXPECT_EQ(table[1]->title, "ADAS");
        EXPECT_EQ(table[2]->settingType, 3);
        for (const char* sw : {"2007", "2008", "2040", "2031"}) EXPECT_EQ(row(table, sw)->currentvalue, "off") << sw;
        EXPECT_EQ(row(table, "2002")->currentvalue, "1920x1080 30P");
        EXPECT_EQ(row(table, "2011")->currentvalue, Localization::string("setting_low_sensitivity"));
        EXPECT_EQ(row(table, "3033")->currentvalue, Localization::string("setting_long_light"));
        for (const char* display : {"3035", "3037", "3012", "3003", "3010"})
            EXPECT_FALSE(row(table, display)->currentvalue) << display;
        // valueToSet stays empty until the user chooses something; building the table fills
        // currentvalue only.
        EXPECT_FALSE(row(table, "2002")->valueToSet);
    }
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("firmware_version").is_null());
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("firmware_serial_number").is_null());
}

TEST_F(CameraSettingsViewsTest, TheCamerasIndexPicksTheOptionOrLeavesTheInitialValue) {
    struct Case {
        const char* code;
        std::optional<std::string> status;
        std::string shown;
    };
    const std::string middle = Localization::string("setting_middle");
    // The status is read as a leading integer: " 2" is 2 and "1abc" is 1. For an option row it is
    // an index, and one outside the options leaves the initial text: 2011 has no option 7, so it
    // shows the middle setting. With no entry at all the same row shows low sensitivity, its
    // option 0. For a switch 0 is off and other numbers, -5 included, are on.
    const std::vector<Case> cases = {
        {"2002", "1", "1920x1080 60P"},  {"2002", "2", "2304x1296 30P"}, {"2002", "3", "1920x1080 30P"},
        {"2002", "-1", "1920x1080 30P"}, {"2002", "x", "1920x1080 30P"}, {"2002", std::nullopt, "1920x1080 30P"},
        {"2002", " 2", "2304x1296 30P"}, {"2002", "1abc", "1920x1080 60P"},
        {"2007", "1", "on"},             {"2007", "0", "off"},           {"2007", "2", "on"},
        {"2007", "-5", "on"},            {"2011", "2", Localization::string("setting_hight_sensitivity")},
        {"2011", "7", middle},           {"3033", "3", Localization::string("setting_ten_minute")},
        {"3033", "4", Localization::string("setting_one_minute")},
    };
    for (const auto& c : cases) {
        // The inner pair starts with a string, so the JSON library reads the nested braces as an
        // object with one key, the same shape as a camera's answer.
        auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{c.code, entry(c.code, c.status)}});
        EXPECT_EQ(row(table, c.code)->currentvalue, c.shown) << c.code << " " << c.status.value_or("(none)");
    }
}

TEST_F(CameraSettingsViewsTest, OptionalRowsFollowTheAnswerAndDisplayRowsAreStored) {
    // The presence of the key decides whether 2050, 2051 and 3041 get a row: 2051 has an empty
    // entry and still appears. The three go between 3033 and 3035, not at the end.
    json answer = {{"2050", entry("2050", "0")},           {"2051", json::object()},
                   {"3041", entry("3041", "1")},           {"3035", entry("3035", "ZU-DVR-800")},
                   {"3037", entry("3037", "ZU800ACN201605040001")}, {"3012", entry("3012", "V-0.08.002")}};
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo(answer);
    EXPECT_EQ(parms(table), (std::vector<std::string>{"2002", "2007", "2011", "2008", "2040", "2031", "3003", "3033",
                                                      "2050", "2051", "3041", "3035", "3037", "3012", "3010", "3011"}));
    EXPECT_EQ(row(table, "2050")->currentvalue, "off");
    EXPECT_EQ(row(table, "2051")->currentvalue, "off");  // an entry without a Status reads as 0
    EXPECT_EQ(row(table, "3041")->currentvalue, "on");
    EXPECT_EQ(row(table, "3035")->currentvalue, "ZU-DVR-800");
    EXPECT_EQ(row(table, "3012")->settingType, KSCarCameraSetting::Navigate);
    // Building the table has a side effect: the values of 3012 and 3037 are written to the user
    // defaults, where code without the table can read them.
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_version"), "V-0.08.002");
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_serial_number"), "ZU800ACN201605040001");

    // A firmware entry without a Status removes the stored version; no entry keeps it.
    KSCarCameraSetting::getSettingsWithCameraInfo({{"3035", entry("3035", "x")}});
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_version"), "V-0.08.002");
    // The entry is there but holds no version, so the stored one must go; otherwise the defaults
    // would keep a version the camera no longer reports.
    table = KSCarCameraSetting::getSettingsWithCameraInfo({{"3012", entry("3012", std::nullopt)}});
    EXPECT_FALSE(row(table, "3012")->currentvalue);
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("firmware_version").is_null());
}

TEST_F(CameraSettingsViewsTest, TheDriverAssistanceSectionIsCalledAdasInEveryLanguage) {
    for (const char* lang : {"en", "zh-Hans", "ko"}) {
        // Titles are looked up while the table is built, so the language has to be set before the
        // call.
        Localization::setPreferredLanguages({lang});
        auto table = KSCarCameraSetting::getSettingsWithCameraInfo(nullptr);
        EXPECT_EQ(table[1]->title, "ADAS") << lang;
        EXPECT_EQ(table[0]->title, Localization::string("camera_record", lang == std::string("en") ? "en" : lang)) << lang;
        EXPECT_FALSE(table[0]->title->empty()) << lang;
    }
    // The preferred languages are a static setting that outlives this test. The loop uses EXPECT,
    // which does not return on failure, so this reset is still reached.
    Localization::setPreferredLanguages({});
}

// Writes the callbacks of cells, picker sheets and section headers into one list, so a test can
// compare content, number and order at once. Rows are noted as "code=value", headers as "on@type".
struct RecordingDelegate : KSCarCameraSettingTableViewCellDelegate, KSCarCameraPickerViewDelegate,
                           KSCarCameraSettingHeaderViewDelegate {
    std::vector<std::string> reported;
    // The value is read during the call. If a cell told its delegate before setting valueToSet,
    // the note would say "(none)" or the previous choice.
    void onSwithChange(KSCarCameraSettingTableViewCell&, const std::shared_ptr<KSCarCameraSetting>& s) override {
        reported.push_back(s->parm.value_or("") + "=" + s->valueToSet.value_or("(none)"));
    }
    void showPickerView(KSCarCameraPickerView&, const std::shared_ptr<KSCarCameraSetting>& s) override {
        reported.push_back(s->parm.value_or("") + "=" + s->valueToSet.value_or("(none)"));
    }
    void headerViewSwitchButtonValueChanged(bool value, std::int64_t type) override {
        reported.push_back(std::string(value ? "on" : "off") + "@" + std::to_string(type));
    }
};

// One cell passes through the row types in turn, and each step starts from what the last one left
// behind. Reordering the steps would change what they prove.
TEST_F(CameraSettingsViewsTest, CellsShowEachRowTypeAndAReusedCellLosesItsSwitch) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"2007", entry("2007", "1")}});
    auto cell = std::make_shared<KSCarCameraSettingTableViewCell>(platform::TableViewCellStyle::Value1, "c");
    EXPECT_EQ(cell->switchButton().tag(), 400);
    cell->setCarCamearSetting(row(table, "2007"));
    EXPECT_EQ(cell->accessoryView().get(), &cell->switchButton());
    EXPECT_TRUE(cell->switchButton().isOn());
    EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    // The switch is still on from row 2007, so the first round shows that it is really turned off.
    // The second shows that a row without a value counts as off.
    for (std::optional<std::string> v : {std::optional<std::string>("off"), std::optional<std::string>()}) {
        row(table, "2008")->currentvalue = v;
        cell->setCarCamearSetting(row(table, "2008"));
        EXPECT_FALSE(cell->switchButton().isOn());
    }

    // The switch must leave the accessory view here, since an option row shows a disclosure arrow
    // and its value in that place.
    cell->prepareForReuse();
    cell->setCarCamearSetting(row(table, "2002"));
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessory::DisclosureIndicator);
    EXPECT_FALSE(cell->detailTextLabel()->isHidden());
    EXPECT_EQ(cell->detailTextLabel()->text(), "1920x1080 30P");

    // From here on the cell is given new rows without prepareForReuse, so setting a row must by
    // itself undo the last one: the detail label hides here and comes back for 3035, and the arrow
    // goes away.
    cell->setCarCamearSetting(row(table, "3010"));
    EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessory::DisclosureIndicator);
    // The answer held no 3035 entry, so the row has no value until one is put in by hand.
    row(table, "3035")->currentvalue = "ZU-DVR-800";
    cell->setCarCamearSetting(row(table, "3035"));
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessory::None);
    EXPECT_EQ(cell->detailTextLabel()->text(), "ZU-DVR-800");

    // The tables built in these tests have no date row, so one is made by hand. Its label takes
    // detailText, as currentvalue is empty.
    auto date = std::make_shared<KSCarCameraSetting>(std::string("Date"), std::nullopt, std::nullopt,
                                                     KSCarCameraSetting::DateTime, std::string("3034"));
    date->detailText = "2016-05-04";
    cell->setCarCamearSetting(date);
    ASSERT_NE(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->detailTextLabel()->text(), "2016-05-04");
}

TEST_F(CameraSettingsViewsTest, TheFirmwareRowMarksOnlyANewerRelease) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"3012", entry("3012", "V-0.08.002")}});
    auto cell = std::make_shared<KSCarCameraSettingTableViewCell>(platform::TableViewCellStyle::Value1, "c");
    const std::string mark = Localization::string("setting_have_update");
    struct Case {
        std::optional<std::string> server;
        bool marked;
    };
    // Versions are compared part by part from the left: V-0.07.999 is older than V-0.08.002 in
    // spite of its larger last part, and V-1.0 is newer although it has fewer parts. An equal
    // version or no stored release gives no mark.
    for (const Case& c : {Case{std::nullopt, false}, Case{"V-0.08.002", false}, Case{"V-0.07.999", false},
                          Case{"V-0.08.010", true}, Case{"V-1.0", true}}) {
        // Clears what the previous round saved, so that the case without a server version really
        // has none.
        platform::UserDefaults::standard().remove(KSFirmwareObject::kServerFirmwareInfoKey);
        if (c.server) {
            KSFirmwareObject server;
            server.setFirmwareCode(c.server);
            server.saveToUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
        }
        // The stored release is looked up when the row is set, so the save has to come before this
        // call, and a cell already filled must be set again to show a change.
        cell->setCarCamearSetting(row(table, "3012"));
        EXPECT_EQ(cell->detailTextLabel()->text(), c.marked ? mark + "  V-0.08.002" : "V-0.08.002")
            << c.server.value_or("(none)");
        // Only a marked row uses attributed text; the others must drop what a marked row left in
        // the label.
        EXPECT_EQ(cell->detailTextLabel()->attributedText().has_value(), c.marked);
    }
}

// A cell reused from row to row draws each title at the size a fresh cell does: the marked
// firmware row's long detail leaves no shrunk title behind.
TEST_F(CameraSettingsViewsTest, AReusedCellDrawsEachTitleAtTheSizeOfAFreshOne) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"3012", entry("3012", "V-0.08.002")}});
    KSFirmwareObject server;
    server.setFirmwareCode(std::string("V-0.09.000"));
    server.saveToUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
    // Fills the cell, lays it out at a fixed 375 by 44 and returns the title's font size. The size
    // depends on the room left beside the detail, so it means something only after layout. The
    // cast holds only for cells of the settings class.
    auto shownIn = [](platform::TableViewCell& cell, const std::shared_ptr<KSCarCameraSetting>& r) {
        static_cast<KSCarCameraSettingTableViewCell&>(cell).setCarCamearSetting(r);
        cell.setFrame(platform::Rect(0, 0, 375, 44));
        cell.layoutIfNeeded();
        return cell.textLabel().drawnFontSize();
    };
    auto reused = std::make_shared<KSCarCameraSettingTableViewCell>(platform::TableViewCellStyle::Value1, "c");
    for (const auto& section : table)
        for (const auto& r : section->records) {
            SCOPED_TRACE(r->settingName.value_or("?"));
            // Each round first shows the marked firmware row, the one with the longest detail, so
            // the reused cell always comes from the state most likely to have shrunk its title.
            shownIn(*reused, row(table, "3012"));
            reused->prepareForReuse();
            auto fresh = std::make_shared<KSCarCameraSettingTableViewCell>(platform::TableViewCellStyle::Value1, "c");
            EXPECT_DOUBLE_EQ(shownIn(*reused, r), shownIn(*fresh, r));
        }
    // Removes the newer release so that it does not mark firmware rows shown later.
    platform::UserDefaults::standard().remove(KSFirmwareObject::kServerFirmwareInfoKey);
}

TEST_F(CameraSettingsViewsTest, FlippingASwitchSetsTheValueBeforeTheScreenIsTold) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"2007", entry("2007", "1")}});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto cell = std::make_shared<KSCarCameraSettingTableViewCell>(platform::TableViewCellStyle::Value1, "c");
    cell->delegate = delegate;
    cell->setCarCamearSetting(row(table, "2007"));
    cell->setFrame(platform::Rect(0, 60, 375, 44));
    // Taps are delivered to views on screen, so the cell needs a frame and a window, and settle()
    // lets the layout finish before the first tap.
    window->addSubview(cell);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tap(cell->switchButton()));
    ASSERT_TRUE(TestDriver::tap(cell->switchButton()));
    // The row starts on, so the first tap asks for off and the second for on. Had the delegate
    // been told too early, the list would read "(none)" and then "off".
    EXPECT_EQ(delegate->reported, (std::vector<std::string>{"2007=off", "2007=on"}));
    EXPECT_EQ(row(table, "2007")->currentvalue, "on");  // the screen confirms it, not the cell
}

TEST_F(CameraSettingsViewsTest, HeadersHaveASwitchOnlyForACollapsibleSection) {
    auto delegate = std::make_shared<RecordingDelegate>();
    // Of the section types 0 to 3 only 2 gets a switch. The others show a title alone, with
    // neither switch nor icon.
    for (std::int64_t type : {0, 1, 3}) {
        auto section = std::make_shared<KSGroupedUITableViewSection>(std::string("S"), nullptr);
        section->settingType = type;
        KSCarCameraSettingHeaderView header(platform::Rect(0, 0, 375, 40), type);
        header.setSettingSection(section);
        EXPECT_FALSE(header.canSwitch());
        EXPECT_EQ(header.headerViewSwitch(), nullptr);
        EXPECT_EQ(header.headerViewIcon(), nullptr);
        EXPECT_EQ(header.headerViewTitle().text(), "S");
    }
    // A hand-made collapsible section: the flip is reported with the state before it, and the
    // switch shows the section's state until the table is rebuilt.
    auto section = std::make_shared<KSGroupedUITableViewSection>(std::string("Collapsible"), nullptr);
    section->settingType = 2;
    auto header = std::make_shared<KSCarCameraSettingHeaderView>(platform::Rect(0, 100, 375, 40), 2);
    header->delegate = delegate;
    header->setSettingSection(section);
    ASSERT_NE(header->headerViewSwitch(), nullptr);
    EXPECT_TRUE(header->headerViewSwitch()->isOn());
    window->addSubview(header);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tap(*header->headerViewSwitch()));
    // The tap turned the switch off, but the section itself has not changed, so the header puts
    // the switch back to on.
    EXPECT_TRUE(header->headerViewSwitch()->isOn());
    EXPECT_EQ(delegate->reported, std::vector<std::string>{"on@2"});
}

// Adds a recording delegate shared by the sheets a test opens one after another, so its list grows
// through the whole test.
class PickerSheetTest : public CameraSettingsViewsTest {
protected:
    // Opens a sheet in the order a screen has to keep: delegate and starting index first, then
    // into the window, then showPicker(). The clock is then moved on so that the sheet has come to
    // rest before a test reads frames or taps.
    std::shared_ptr<KSCarCameraPickerView> open(const std::shared_ptr<KSCarCameraSetting>& setting) {
        auto sheet = std::make_shared<KSCarCameraPickerView>(window->bounds(), setting);
        sheet->delegate = delegate;
        auto at = setting->indexOfCurrentValue();
        // A current value that is not among the options has no index; kNotFound tells the sheet
        // so, instead of passing it off as option 0.
        sheet->setIndex(at ? static_cast<std::int64_t>(*at) : KSCarCameraPickerView::kNotFound);
        window->addSubview(sheet);
        sheet->showPicker();
        advance(0.3);
        TestDriver::settle();
        return sheet;
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(PickerSheetTest, ConfirmingTheOptionItOpenedOnReportsNothing) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"2002", entry("2002", "1")}});
    auto sheet = open(row(table, "2002"));
    EXPECT_EQ(sheet->selected(), 1);
    // The bottom panel is at rest with its top 300 above the window's lower edge, which shows that
    // the opening animation has run out.
    EXPECT_EQ(sheet->viewBottom()->frame().y(), window->bounds().height() - 300);
    // The wheel goes away and comes back to 1. Confirming compares the final option with the one
    // the sheet opened on, so movement in between does not count as a change.
    sheet->pickerView()->pick(2, 0);
    sheet->pickerView()->pick(1, 0);
    ASSERT_TRUE(TestDriver::tapIdentifier("picker.confirm"));
    advance(0.3);
    EXPECT_TRUE(delegate->reported.empty());
    EXPECT_EQ(sheet->superview(), nullptr);

    sheet = open(row(table, "2002"));
    sheet->pickerView()->pick(2, 0);
    ASSERT_TRUE(TestDriver::tapIdentifier("picker.confirm"));
    // Checked before the clock moves on: the delegate is told at the tap, not when the sheet has
    // finished closing.
    EXPECT_EQ(delegate->reported, std::vector<std::string>{"2002=2304x1296 30P"});
    // Lets the closing sheet leave the window before the next one opens.
    advance(0.3);

    // The dimmed area cancels.
    sheet = open(row(table, "2002"));
    sheet->pickerView()->pick(0, 0);
    ASSERT_TRUE(TestDriver::tapAt({187, 100}));
    advance(0.3);
    EXPECT_EQ(sheet->superview(), nullptr);
    // Still the single report of the second sheet; the option picked before cancelling is dropped.
    EXPECT_EQ(delegate->reported.size(), 1u);
}

// The collision row shows its initial text, which is none of its options: the sheet opens on
// the first option, and confirming that option is a choice like any other.
TEST_F(PickerSheetTest, AValueOffTheOptionsCountsAnyConfirmedOption) {
    auto table = KSCarCameraSetting::getSettingsWithCameraInfo({{"2011", entry("2011", "9")}});
    auto collision = row(table, "2011");
    ASSERT_EQ(collision->currentvalue, Localization::string("setting_middle"));
    ASSERT_FALSE(collision->indexOfCurrentValue());
    auto sheet = open(collision);
    // The wheel has to stand somewhere, so it shows row 0, but the sheet still knows that it
    // opened on no option. That is why confirming without touching the wheel reports a choice
    // here, while in the test above it reports nothing.
    EXPECT_EQ(sheet->pickerView()->selectedRow(0), 0);
    ASSERT_TRUE(TestDriver::tapIdentifier("picker.confirm"));
    EXPECT_EQ(delegate->reported,
              std::vector<std::string>{"2011=" + Localization::string("setting_low_sensitivity")});
}

// The same card is put back three times. Closing it with the remind-again button or through the
// dimmed area must leave the stored flag false; only the do-not-remind button sets it.
TEST_F(CameraSettingsViewsTest, TheTipsCardDismissesAndItsDoNotRemindChoiceIsKept) {
    auto card = std::make_shared<KSAdasTipsView>();
    window->addSubview(card);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tapIdentifier("adas.remind-again"));
    EXPECT_EQ(card->superview(), nullptr);
    EXPECT_FALSE(platform::UserDefaults::standard().boolValue(KSAdasTipsView::kRemindOrNotKey));

    window->addSubview(card);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tapAt({10, 10}));  // the dimmed area
    EXPECT_EQ(card->superview(), nullptr);
    EXPECT_FALSE(platform::UserDefaults::standard().boolValue(KSAdasTipsView::kRemindOrNotKey));

    window->addSubview(card);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tapIdentifier("adas.remind-no"));
    EXPECT_EQ(card->superview(), nullptr);
    // Runs this test program again, limited to the child test and pointed at the same home
    // directory. A new process has none of this one's memory, so it can find the choice only if it
    // was really written out.
    int status = testing_support::runSelf("AdasTipsChildProcess.*", {"DASHCAM_HOME=" + home(), "DASHCAM_ADAS_CHILD=1"});
    EXPECT_EQ(status, 0) << "a new process did not find the do-not-remind choice";
}

// The other half of the test above; it runs only as that test's child process.
TEST(AdasTipsChildProcess, FindsTheDoNotRemindChoice) {
    // A skipped test also ends with exit code 0, so the variable's name must stay the same here
    // and in the parent; otherwise the parent would pass without anything having been checked.
    if (!std::getenv("DASHCAM_ADAS_CHILD")) GTEST_SKIP() << "runs as the child of TheTipsCardDismissesAndItsDoNotRemindChoiceIsKept";
    EXPECT_TRUE(platform::UserDefaults::standard().boolValue(KSAdasTipsView::kRemindOrNotKey));
}

}  // namespace
