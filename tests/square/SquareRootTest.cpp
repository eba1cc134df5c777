// The square root: the first-start hint (once ever, 5 seconds or a tap) and the new-firmware
// card by its decision table, against server-sim's firmware record.
#include "SquareFixture.h"

#include "firmware/KSFirmWareUpdateTipsView.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace square_tests {
namespace {

// The tests put the square on screen with showSquare() and judge it by what can be read from
// outside: the views in the window, the stored defaults and the requests the simulated server
// recorded. Whatever decides the outcome, such as the stored keys and the server's firmware
// version, has to be in place before showSquare(). A test that shows the square more than once
// clears navs in between. card() searches the window anew at each call, so it gives null once the
// card has been removed.
class SquareRootTest : public SquareFixture {
protected:
    static constexpr const char* kSerial = "ZU800ACN201605040001";
    platform::View* card() { return window->viewWithTag(KSSquareSegmentedViewController::kFirmwareCardTag); }
};

// The hint depends on a stored flag, so the three showings differ only in that flag: unset, set by
// the first showing, then removed again by hand.
TEST_F(SquareRootTest, TheFirstStartHintShowsOnceAndGoesAfterFiveSecondsOrATap) {
    showSquare();
    ASSERT_NE(TestDriver::find("square-hint"), nullptr);
    screenshot("square-first-start-hint");
    // The two steps bracket the limit: at 4.9 s the hint must still be up, at 5.1 s it must be
    // gone.
    advance(4.9);
    EXPECT_NE(TestDriver::find("square-hint"), nullptr);
    advance(0.2);
    EXPECT_EQ(TestDriver::find("square-hint"), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standard().boolValue(KSSquareSegmentedViewController::kFirstStartKey));

    // The next launch shows none.
    platform::UserDefaults::resetShared();
    navs.clear();
    showSquare();
    EXPECT_EQ(TestDriver::find("square-hint"), nullptr);

    // A tap removes it at once; the timed removal later does nothing.
    platform::UserDefaults::standard().remove(KSSquareSegmentedViewController::kFirstStartKey);
    navs.clear();
    showSquare();
    auto* hint = TestDriver::find("square-hint");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(TestDriver::tap(*hint));
    EXPECT_EQ(TestDriver::find("square-hint"), nullptr);
    // Runs past the five seconds with the hint already gone; nothing is expected afterwards except
    // that the late removal does no harm.
    advance(6);
}

TEST_F(SquareRootTest, TheNewFirmwareCardFollowsItsDecisionTable) {
    // `serial` and `version` say whether each key is stored, and an empty `local` means no
    // firmware was downloaded. `requested` and `shown` are the expected results; a card is
    // expected only in cases that also expect a request.
    struct Case {
        const char* name;
        bool serial, version;
        const char* serverVersion;
        std::optional<std::pair<const char*, bool>> local;  // firmwareCode, save
        bool reachable;
        bool switchTab;
        bool requested, shown;
    };
    // The camera's version is V-0.08.002 wherever one is stored. With V-0.08.003 on the server, a
    // saved download of V-0.08.003 hides the card, while a saved V-0.08.001 or an unsaved
    // V-0.08.003 leaves it showing.
    const Case cases[] = {
        {"server newer", true, true, "V-0.08.003", std::nullopt, true, false, true, true},
        {"no version stored: no request", true, false, "V-0.08.003", std::nullopt, true, false, false, false},
        {"no serial stored: no request", false, true, "V-0.08.003", std::nullopt, true, false, false, false},
        {"same as the camera", true, true, "V-0.08.002", std::nullopt, true, false, true, false},
        {"downloaded the same, saved", true, true, "V-0.08.003", std::make_pair("V-0.08.003", true), true, false, true, false},
        {"downloaded older, saved", true, true, "V-0.08.003", std::make_pair("V-0.08.001", true), true, false, true, true},
        {"downloaded the same, not saved", true, true, "V-0.08.003", std::make_pair("V-0.08.003", false), true, false, true, true},
        {"offline when the answer comes", true, true, "V-0.08.003", std::nullopt, false, false, true, false},
        {"another tab by then", true, true, "V-0.08.003", std::nullopt, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = platform::UserDefaults::standard();
        d.setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        // The wait further down takes this key's return as the sign that the answer came; left
        // over from the previous case, it would end that wait at once.
        d.remove("qtz_server_firmware_info");
        if (c.serial) d.setString(KSRequestManager::kSerialNumberKey, kSerial); else d.remove(KSRequestManager::kSerialNumberKey);
        if (c.version) d.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002"); else d.remove(KSFirmwareVersion::kCameraVersionKey);
        server.setFirmwareVersion(c.serverVersion, "Sharper night video.");
        if (c.local) {
            KSFirmwareObject record;
            record.setFirmwareCode(std::string(c.local->first));
            record.setSave(c.local->second);
            KSFirmwareStore::storeDownloadedRecord(record);
        } else if (c.serial) {
            // Overwrites the record an earlier case stored, which could otherwise decide this one.
            // Cases without a serial expect no request, so they skip it.
            KSFirmwareStore::storeDownloadedRecord(KSFirmwareObject{});
        }
        server.clearRecords();
        // The answer is held back until the user is on the other tab or offline: a quick
        // server could otherwise answer while the square is still showing and reachable.
        const bool holdAnswer = c.switchTab || !c.reachable;
        if (holdAnswer) server.injectFault("firmware/download", sim::ServerSim::Fault::StallAfter, 1, 1);
        navs.clear();
        showSquare();
        if (c.switchTab) tabs->setSelectedIndex(2);
        if (holdAnswer) {
            // The request must have reached the server before the network goes: the offline case
            // expects it to be made and only the card to be missing.
            ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() > 0; }));
        }
        if (!c.reachable) setNetwork(platform::NetworkStatus::NotReachable);
        if (holdAnswer) server.releaseStalls();
        if (c.requested) {
            // The answer is stored even where no card may show, so this wait also serves the
            // offline and other-tab cases.
            ASSERT_TRUE(pumpUntil([&] { return d.contains("qtz_server_firmware_info"); }));
            EXPECT_EQ(KSFirmwareStore::serverRecord().firmwareCode(), std::optional<std::string>(c.serverVersion));
        }
        // Gives a card time to appear, and an unwanted request time to be sent, before the counts
        // are read.
        advance(0.1);
        EXPECT_EQ(requestsTo("/firmware/download") > 0, c.requested);
        EXPECT_EQ(card() != nullptr, c.shown);
        if (card()) {
            if (std::string(c.name) == "server newer") screenshot("square-firmware-card");
            // Taken out by hand so that the next case's lookup cannot find this one's card.
            card()->removeFromSuperview();
        }
        setNetwork(platform::NetworkStatus::ViaWiFi);
    }
}

// No server version is set here, so the card depends on the simulated server's own default
// counting as newer than V-0.08.002.
TEST_F(SquareRootTest, TheCardsDownloadOpensTheFirmwareDetailWithoutUpload) {
    auto& d = platform::UserDefaults::standard();
    d.setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
    d.setString(KSRequestManager::kSerialNumberKey, kSerial);
    d.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002");
    showSquare();
    ASSERT_TRUE(pumpUntil([&] { return card() != nullptr; }));
    auto* tips = dynamic_cast<KSFirmWareUpdateTipsView*>(card());
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(TestDriver::tap(*tips->downloadButton()));
    advance(1);
    EXPECT_EQ(card(), nullptr);
    auto* detail = dynamic_cast<KSSettingFirmwareDetailViewController*>(navs[0]->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_FALSE(detail->canUpload());
    // Stops any transfer the opened screen has under way, so that none runs on into the teardown.
    platform::HttpClient::shared().cancelAll();
}

}  // namespace
}  // namespace square_tests
