// The firmware screens in Chinese and Korean: every text they show comes from the language's
// table (no key shows through, no English left), with a screenshot of each.
#include <filesystem>

#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmWareUpdateTipsView.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "firmware_e2e/FirmwareE2EFixture.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"

namespace firmware_e2e {
namespace {

using Detail = KSSettingFirmwareDetailViewController;
using Upload = FirmwareUploadViewController;

// Runs the shared firmware fixture under a changed app language. The language is process-wide
// state, so this class puts it back after the test and reads expected texts from a named table.
class FirmwareLanguagesE2ETest : public FirmwareE2EFixture {
protected:
    // An ASSERT that fails leaves the test body early, so the language is reset here, where it
    // happens either way; otherwise "ko" could carry over into later tests in the process.
    void TearDown() override {
        platform::Localization::setPreferredLanguages({});
        FirmwareE2EFixture::TearDown();
    }
    // Names the table outright, so the expected text doesn't depend on the preferred language
    // being tested.
    static std::string in(const char* key, const char* table) { return platform::Localization::string(key, table); }
};

TEST_F(FirmwareLanguagesE2ETest, TheDetailUploadAndCardSpeakTheLanguage) {
    // Shared with the callback by value, so the flag stays valid even if the socket calls back
    // after the test body has returned.
    auto connected = std::make_shared<bool>(false);
    KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
    // Waits for both ends: the app's callback and the camera simulator's own count. The update
    // report pushed later needs this connection.
    ASSERT_TRUE(pumpUntil([&] { return *connected && camera.events().connectionCount() == 1; }));
    for (const char* language : {"zh-Hans", "ko"}) {
        SCOPED_TRACE(language);
        platform::Localization::setPreferredLanguages({language});
        const std::string lang = language;
        // The Chinese pass ends with an image and its record stored; left in place, they would
        // keep the Korean pass from starting at NeedsDownload.
        std::filesystem::remove_all(KSFirmwareStore::folderPath());  // nothing downloaded yet
        platform::UserDefaults::standard().remove(*KSFirmWareUtil::getFileNameFromSerialNumber());

        // The offer of a newer release.
        auto detail = std::make_shared<Detail>(true);
        detail->setHidesBottomBarWhenPushed(true);
        push(2, detail);
        ASSERT_TRUE(pumpUntil([&] { return !detail->isAskingServer() && detail->status() == Detail::NeedsDownload; }));
        advance(1);
        // Guards the checks below: if a table merely repeated the English text, comparing the
        // screen with it would prove nothing.
        for (const char* key : {"setting_download_firmware", "setting_version"})
            EXPECT_NE(in(key, language), in(key, "en")) << key;
        EXPECT_EQ(textOf("firmware.detail.action"), in("setting_download_firmware", language));
        // A prefix test, since the version follows the label in the same text.
        EXPECT_EQ(textOf("firmware.detail.version").rfind(in("setting_version", language), 0), 0u);
        screenshot("firmware-" + lang + "-1-detail");
        navs[2]->popToRootViewController(false);
        advance(1);

        // The upload: the camera switching modes (its answer comes late), then the count-down.
        storeDownloaded("V-0.08.003", true);
        KSFirmwareStore::storeServerAnswer(server.firmwareRecord(kSerial));
        camera.updateState([](sim::CameraState& s) { s.mode = 1; });
        // The late answer holds the screen in its waiting state while the message and "0%" are
        // checked.
        camera.setStall("3001", std::chrono::milliseconds(1500));
        // The service lives through both passes and its count keeps growing, so the wait below
        // looks for one more command, not a fixed total.
        const int before = firmware->updateCommands();
        auto upload = std::make_shared<Upload>();
        upload->setHidesBottomBarWhenPushed(true);
        push(2, upload);
        advance(0.5);
        EXPECT_EQ(textOf("firmware.upload.message"), in("setting_camera_updating_wait", language));
        EXPECT_EQ(textOf("firmware.upload.percentage"), "0%");
        screenshot("firmware-" + lang + "-2-switching-mode");
        ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == before + 1; }));
        camera.clearFaults();
        firmware->pushUpdateReport(10);
        ASSERT_TRUE(pumpUntil([&] { return upload->countdownRunning(); }));
        advance(1.5);
        EXPECT_EQ(textOf("firmware.upload.percentage"), in("setting_update_success_restart", language));
        auto* back = dynamic_cast<platform::Button*>(TestDriver::find("firmware.upload.back"));
        ASSERT_TRUE(back);
        // Only the start is compared, as the rest of the title changes with the count-down. A
        // missing title becomes "", where rfind gives npos instead of 0, so the check fails.
        EXPECT_EQ(back->title(platform::StateDisabled).value_or("").rfind(in("setting_update_waiting_second", language), 0), 0u);
        screenshot("firmware-" + lang + "-3-countdown");
        navs[2]->popToRootViewController(false);
        advance(1);

        // The new-firmware card.
        auto card = std::make_shared<KSFirmWareUpdateTipsView>("V-0.08.003");
        card->setFrame(window->bounds());
        window->addSubview(card);
        EXPECT_EQ(textOf("firmware.tips.download"), in("square_download_at_once", language));
        screenshot("firmware-" + lang + "-4-card");
        // The card sits on the window itself, so popping the navigation stack wouldn't remove it
        // from over the next language's screens.
        card->removeFromSuperview();
        TestDriver::settle();
    }
}

}  // namespace
}  // namespace firmware_e2e
