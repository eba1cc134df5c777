// The upload screen against both simulators: the verified image unpacked and posted to the
// camera, the update command, the camera's reports with the count-down on the virtual clock,
// and the way back.
#include <filesystem>
#include <future>

#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmwareInstaller.h"
#include "firmware/KSFirmwareScreenHooks.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "firmware/UploadNotices.h"
#include "firmware_e2e/FirmwareE2EFixture.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "link/KSCarCameraCommand.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace firmware_e2e {
namespace {

using Upload = FirmwareUploadViewController;

using platform::L;

class FirmwareUploadE2ETest : public FirmwareE2EFixture {
protected:
    void SetUp() override {
        FirmwareE2EFixture::SetUp();
        storeDownloaded("V-0.08.003", true);
        KSFirmwareStore::storeServerAnswer(server.firmwareRecord(kSerial));
        auto connected = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
        ASSERT_TRUE(pumpUntil([&] { return *connected && camera.events().connectionCount() == 1; }));
    }
    std::shared_ptr<Upload> openUpload() {
        auto screen = std::make_shared<Upload>();
        screen->setHidesBottomBarWhenPushed(true);
        push(2, screen);
        return screen;
    }
    platform::Button* back() { return dynamic_cast<platform::Button*>(TestDriver::find("firmware.upload.back")); }
    bool visible(const char* id) {
        auto* v = TestDriver::find(id);
        return v && TestDriver::isVisible(*v);
    }
};

TEST_F(FirmwareUploadE2ETest, TheCameraGetsTheUnpackedImageAndTheUpdatePlaysOut) {
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == 1; }));
    // Exactly the unpacked image, as the camera's upload route received it.
    auto received = firmware->uploadedFirmware();
    ASSERT_TRUE(received);
    EXPECT_EQ(platform::dataFromString(received->bytes), server.firmwareOriginal());
    EXPECT_EQ(received->fileName, "firmware.bin");
    EXPECT_EQ(received->contentType, "bin");
    auto requests = camera.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/?custom=1&cmd=3001&par=2"), requests.end());
    screenshot("firmware-upload-1-uploaded");

    firmware->pushUpdateReport(10);
    ASSERT_TRUE(pumpUntil([&] { return screen->countdownRunning(); }));
    EXPECT_EQ(textOf("firmware.upload.percentage"), L("setting_update_success_restart"));
    advance(1);
    ASSERT_TRUE(back());
    EXPECT_FALSE(back()->isEnabled());
    EXPECT_EQ(back()->title(platform::StateDisabled), L("setting_update_waiting_second") + "(120s)");
    screenshot("firmware-upload-2-countdown");
    advance(60);
    EXPECT_EQ(back()->title(platform::StateDisabled), L("setting_update_waiting_second") + "(60s)");
    firmware->pushUpdateReport(10);  // a second 10 restarts the count, it does not add a timer
    ASSERT_TRUE(pumpUntil([&] { return screen->timeNumber() == Upload::kCountdownSeconds; }));
    EXPECT_EQ(platform::RunLoop::main().pendingTimerCount() >= 1, true);
    advance(120);
    EXPECT_EQ(screen->timeNumber(), 0) << "the count-down stops at 0";
    EXPECT_FALSE(screen->countdownRunning());
    EXPECT_TRUE(back()->isEnabled());
    EXPECT_TRUE(visible("firmware.upload.help"));
    // Both buttons' titles in the 17-point font, scaled with the screen's height.
    const double H = platform::Screen::bounds().height;
    EXPECT_DOUBLE_EQ(back()->titleLabel().font().pointSize, 17 * H / 667);
    auto* help = dynamic_cast<platform::Button*>(TestDriver::find("firmware.upload.help"));
    ASSERT_TRUE(help);
    EXPECT_DOUBLE_EQ(help->titleLabel().font().pointSize, 17 * H / 667);
    advance(5);
    EXPECT_EQ(screen->timeNumber(), 0);
    screenshot("firmware-upload-3-countdown-ended");

    firmware->pushUpdateReport(11);
    ASSERT_TRUE(pumpUntil([&] { return !TestDriver::findAllByText(L("setting_update_success_restart")).empty(); }));
    advance(2.0);
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
    EXPECT_FALSE(visible("firmware.upload.help"));
    screenshot("firmware-upload-4-done");

    const std::string unpacked = screen->filePath();
    const int acceptedBefore = camera.events().acceptedCount();
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.upload.back"));
    advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(navs[2]->viewControllers().size(), 1u);
    // The event link is cut: every connection left is one the live view, back in front, has
    // made since to link the restarted camera again.
    EXPECT_TRUE(pumpUntil([&] {
        return camera.events().connectionCount() <= camera.events().acceptedCount() - acceptedBefore;
    })) << "the event link is cut";
    EXPECT_FALSE(std::filesystem::exists(unpacked)) << "the unpacked image is gone";
    auto record = KSFirmwareStore::downloadedRecord();
    EXPECT_TRUE(std::filesystem::exists(*KSFirmwareStore::downloadedFilePath(*record))) << "the download stays";
}

TEST_F(FirmwareUploadE2ETest, ALostLinkStopsTheCountdownAndOldCamerasAreDoneAtOnce) {
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == 1; }));
    firmware->pushUpdateReport(10);
    ASSERT_TRUE(pumpUntil([&] { return screen->countdownRunning(); }));
    advance(3);
    camera.events().dropConnections();
    ASSERT_TRUE(pumpUntil([&] { return !screen->countdownRunning(); }));
    EXPECT_TRUE(back()->isEnabled());
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
}

TEST_F(FirmwareUploadE2ETest, FailuresOfferARetryThenHelpAndAlwaysAWayBack) {
    std::string helpUrl;
    KSFirmwareScreenHooks::shared().makeHelpPage = [&](const std::string& url, const std::string&) {
        helpUrl = url;
        return std::make_shared<DDBaseViewController>();
    };
    firmware->setUploadAnswer("Upload refused");
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_update_retry")) != nullptr; }));
    EXPECT_EQ(firmware->updateCommands(), 0) << "no update without \"Upload ok\"";
    EXPECT_TRUE(back()->isEnabled()) << "a way back after a refusal";
    EXPECT_EQ(textOf("firmware.upload.percentage"), L("setting_upload_fail_near_camera"));
    advance(0.5);
    screenshot("firmware-upload-retry-offer");
    firmware->setUploadAnswer(std::nullopt);
    firmware->setUploadHttpStatus(500);
    ASSERT_TRUE(TestDriver::tapText(L("setting_update_retry")));
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_update_showfaildetail")) != nullptr; }));
    EXPECT_EQ(Upload::attemptCount(), 2);
    advance(0.5);
    screenshot("firmware-upload-help-offer");
    ASSERT_TRUE(TestDriver::tapText(L("setting_update_showfaildetail")));
    advance(1);
    EXPECT_EQ(helpUrl, Upload::helpAddress());
    KSFirmwareScreenHooks::shared().makeHelpPage = {};
}

TEST_F(FirmwareUploadE2ETest, TheUploadedShareReadsAsAPercentInEveryLanguage) {
    camera.setCommandStatus("3001", -22);  // the screen stays where it is, nothing is sent
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_update_retry")) != nullptr; }));
    for (const char* language : {"en", "zh-Hans", "ko"}) {
        SCOPED_TRACE(language);
        platform::Localization::setPreferredLanguages({language});
        screen->updateUploadProgress(0);
        EXPECT_EQ(textOf("firmware.upload.percentage"), "0%");
        screen->updateUploadProgress(0.5f);
        EXPECT_EQ(textOf("firmware.upload.percentage"), "50%");
        screen->updateUploadProgress(0.99f);
        EXPECT_EQ(textOf("firmware.upload.percentage"), "99%");
        EXPECT_NE(textOf("firmware.upload.message"), "setting_camera_updating_wait") << "the screen's texts are translated";
    }
    platform::Localization::setPreferredLanguages({});
    ASSERT_TRUE(TestDriver::tapText(L("app_cancel")));
    advance(1);
    camera.clearFaults();
}

TEST_F(FirmwareUploadE2ETest, UploadFaultsTable) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"mode switch refused", [&] { camera.setCommandStatus("3001", -22); }},
        {"upload answered 500", [&] { firmware->setUploadHttpStatus(500); }},
        {"upload refused", [&] { firmware->setUploadAnswer("Upload fail"); }},
        {"update command refused", [&] { camera.setCommandStatus("3013", -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navs[2]->popToRootViewController(false);
        advance(1);
        camera.clearFaults();
        firmware->setUploadHttpStatus(0);
        firmware->setUploadAnswer(std::nullopt);
        camera.updateState([](sim::CameraState& s) { s.mode = 1; });
        c.spoil();
        auto screen = openUpload();
        ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_update_retry")) != nullptr; }));
        EXPECT_EQ(textOf("firmware.upload.percentage"), L("setting_upload_fail_near_camera"));
        ASSERT_TRUE(back());
        EXPECT_TRUE(back()->isEnabled()) << "a way back after every failure";
        EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
        ASSERT_TRUE(TestDriver::tapText(L("app_cancel")));
        advance(1);
        EXPECT_NE(navs[2]->topViewController(), screen.get()) << "cancel leaves the screen";
    }
    camera.clearFaults();
}

TEST_F(FirmwareUploadE2ETest, AStaleOrChangedDownloadNeverReachesTheCamera) {
    auto record = KSFirmwareStore::downloadedRecord();
    auto path = *KSFirmwareStore::downloadedFilePath(*record);
    auto bytes = *platform::readFile(path);
    bytes.resize(bytes.size() / 2);
    platform::writeFileAtomically(path, bytes);
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return navs[2]->topViewController() != screen.get(); }));
    advance(1);
    EXPECT_EQ(firmware->uploadCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(path)));
    // The spoiled image went with its record: nothing offers it as ready any more.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(KSFirmwareStore::isDownloadReady());
}

// A download that begins while the screen's unpacking waits (the square's card starts one over
// any screen) empties the folder under it and writes its own file there: the install ends
// quietly, with no "cannot be installed" alert (the image was never found broken), the camera
// gets nothing, and the new download goes on untouched to a ready image.
TEST_F(FirmwareUploadE2ETest, ADownloadBegunWhileTheUnpackWaitsBringsNoFalseAlert) {
    const auto record = KSFirmwareStore::downloadedRecord();
    const std::string path = *KSFirmwareStore::downloadedFilePath(*record);
    const std::size_t firstBytes = server.firmwareImage().size() / 12;
    server.injectFault("firmware/files", sim::ServerSim::Fault::StallAfter, static_cast<int>(firstBytes), 1);
    std::promise<void> release;
    KSFirmwareInstaller::runOnImageQueueForTesting([held = release.get_future().share()] { held.wait(); });
    auto screen = openUpload();
    KSFirmwareBackgroundDownload::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    ASSERT_TRUE(pumpUntil([&] {
        std::error_code ec;
        return std::filesystem::file_size(path, ec) == firstBytes;
    }));
    release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return navs[2]->topViewController() != screen.get(); }));
    advance(1);
    EXPECT_EQ(TestDriver::findByText(L("setting_firmware_cannot_install")), nullptr) << "nothing false is said";
    screenshot("firmware-upload-download-begun-meanwhile");
    EXPECT_EQ(firmware->uploadCount(), 0);
    auto requests = camera.requests();
    EXPECT_EQ(std::find(requests.begin(), requests.end(), "/?custom=1&cmd=3001&par=2"), requests.end());

    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return KSFirmwareStore::isDownloadReady(); }, std::chrono::seconds(30)));
    EXPECT_EQ(platform::readFile(path), server.firmwareImage()) << "the download is whole";
    EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(path)));
}

// An old camera reports nothing: 100 % at the update command, the back button waits with its
// count-down title, and the camera's reboot (its link drops) opens the way back to the live view.
TEST_F(FirmwareUploadE2ETest, AnOldCameraRebootsAndTheWayBackOpens) {
    platform::UserDefaults::standard().setString(KSFirmwareVersion::kCameraVersionKey, "V-0.07.010");
    camera.updateState([](sim::CameraState& s) { s.firmwareVersion = "V-0.07.010"; });
    // The reboot comes when the test says (under the "auto" script it follows by itself).
    firmware->setScript(sim::FirmwareService::Script::Manual,
                        {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(300)});
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return textOf("firmware.upload.percentage") == L("setting_update_success_restart"); }));
    ASSERT_TRUE(back() && TestDriver::isVisible(*back()));
    EXPECT_FALSE(back()->isEnabled());
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_update_waiting_second") + "(120s)");
    advance(0.5);  // the waiting overlay fades out
    screenshot("firmware-upload-old-camera-waiting");
    firmware->reboot();
    ASSERT_TRUE(pumpUntil([&] { return back()->isEnabled(); }));
    EXPECT_EQ(camera.state().reboots, 1);
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
    screenshot("firmware-upload-old-camera-restarted");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.upload.back"));
    advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(navs[2]->viewControllers().size(), 1u);
}

// Once the camera has reported on its update, nothing offers to send the update again: an offer
// that a failed answer had opened closes at the camera's report, and a failure that comes after
// the report (the camera holds its answer until its restart drops it) shows nothing.
TEST_F(FirmwareUploadE2ETest, ACameraThatReportedIsNotOfferedTheUpdateAgain) {
    camera.setCommandStatus("3013", -1);
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_update_retry")) != nullptr; }));
    screenshot("firmware-upload-late-1-retry-offered");
    firmware->pushUpdateReport(10);  // it took the command after all
    ASSERT_TRUE(pumpUntil([&] { return screen->countdownRunning(); }));
    EXPECT_EQ(TestDriver::findByText(L("setting_update_retry")), nullptr) << "the offer closed";
    EXPECT_EQ(textOf("firmware.upload.percentage"), L("setting_update_success_restart"));
    advance(1);
    EXPECT_EQ(navs[2]->topViewController(), screen.get()) << "closing the offer left nothing";
    screenshot("firmware-upload-late-2-offer-closed-at-the-report");

    navs[2]->popToRootViewController(false);
    advance(1);
    camera.clearFaults();
    camera.updateState([](sim::CameraState& s) { s.mode = 1; });
    firmware->holdUpdateAnswers(true);
    const int failed = firmware_testing::uploadNotices("fail");
    screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return firmware->heldUpdateAnswers() == 1; }));
    firmware->pushUpdateReport(10);
    ASSERT_TRUE(pumpUntil([&] { return screen->countdownRunning(); }));
    firmware->reboot();
    ASSERT_TRUE(pumpUntil(
        [&] { return firmware_testing::uploadNotices("fail") == failed + 1 && !screen->countdownRunning(); }));
    advance(2);
    EXPECT_EQ(TestDriver::findByText(L("setting_update_retry")), nullptr);
    EXPECT_EQ(TestDriver::findByText(L("setting_update_showfaildetail")), nullptr);
    EXPECT_EQ(textOf("firmware.upload.percentage"), L("setting_update_success_restart"));
    screenshot("firmware-upload-late-3-failure-after-the-restart");
    ASSERT_TRUE(back());
    EXPECT_TRUE(back()->isEnabled());
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
}

// Pushed over a screen that lets the edge swipe go back, the upload screen still holds: an upload
// under way is left only by its own buttons.
TEST_F(FirmwareUploadE2ETest, TheEdgeSwipeDoesNotLeaveAnUploadUnderWay) {
    tabs->setSelectedIndex(2);
    TestDriver::settle();
    ASSERT_TRUE(navs[2]->interactivePopGestureRecognizer());
    EXPECT_TRUE(navs[2]->interactivePopGestureRecognizer()->isEnabled());
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == 1; }));
    TestDriver::drag({5, 300}, {300, 300});
    advance(1);
    EXPECT_EQ(navs[2]->topViewController(), screen.get());
}

// An image larger than the phone's free space is never written out: the screen closes.
TEST_F(FirmwareUploadE2ETest, AnImageBeyondTheFreeSpaceIsNotUnpacked) {
    const auto record = KSFirmwareStore::downloadedRecord();
    const std::string target = KSFirmwareUnpacker::targetPathFor(*KSFirmwareStore::downloadedFilePath(*record));
    KSFirmwareStore::setFreeSpaceSourceForTesting([](const std::string&) { return std::optional<std::uint64_t>(1000); });
    auto screen = openUpload();
    ASSERT_TRUE(pumpUntil([&] { return navs[2]->topViewController() != screen.get(); }));
    KSFirmwareStore::setFreeSpaceSourceForTesting(nullptr);
    advance(1);
    EXPECT_EQ(firmware->uploadCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady()) << "the download itself is sound and stays";
}

TEST_F(FirmwareUploadE2ETest, UpdateReportsAndCameraVersionsTable) {
    struct Case {
        const char* name;
        const char* cameraVersion;  // firmware_version, also the simulator's
        const char* mode;           // the upload mode sent with 3001
        std::vector<int> reports;   // pushed after the update command
        bool doneAtOnce;            // 100 % at 3013 without reports
        const char* alert;          // an alert's message, "" for none
    };
    const Case cases[] = {
        {"older camera, done at the command", "V-0.07.010", "2", {}, true, ""},
        {"newer camera uses mode 3", "V-0.08.003", "3", {}, false, ""},
        {"power needed", "V-0.08.002", "2", {-29}, false, "setting_insert_power_retry"},
        {"update failed", "V-0.08.002", "2", {-28}, false, "setting_update_failed"},
        {"11 without 10", "V-0.08.002", "2", {11}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navs[2]->popToRootViewController(false);
        TestDriver::settle();
        for (auto* alert = TestDriver::findByText(L("app_confirm")); alert; alert = TestDriver::findByText(L("app_confirm")))
            TestDriver::tap(*alert);
        platform::UserDefaults::standard().setString(KSFirmwareVersion::kCameraVersionKey, c.cameraVersion);
        camera.updateState([&](sim::CameraState& s) {
            s.firmwareVersion = c.cameraVersion;
            s.mode = 1;
        });
        camera.clearRequests();
        const int before = firmware->updateCommands();
        auto screen = openUpload();
        ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == before + 1; }));
        auto requests = camera.requests();
        EXPECT_NE(std::find(requests.begin(), requests.end(), std::string("/?custom=1&cmd=3001&par=") + c.mode),
                  requests.end());
        if (c.doneAtOnce) {
            EXPECT_TRUE(pumpUntil([&] { return textOf("firmware.upload.percentage") == L("setting_update_success_restart"); }));
        }
        for (int r : c.reports) firmware->pushUpdateReport(r);
        if (*c.alert) {
            ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L(c.alert)) != nullptr; }));
            advance(0.5);  // the alert fades in
            screenshot(std::string("firmware-upload-report") + std::to_string(c.reports.front()));
            if (c.reports.front() == -29) {
                // The retry sends the update command again.
                ASSERT_TRUE(TestDriver::tapText(L("setting_update_retry")));
                EXPECT_TRUE(pumpUntil([&] { return firmware->updateCommands() == before + 2; }));
            } else {
                ASSERT_TRUE(TestDriver::tapText(L("app_confirm")));
                // A failed update is no dead end: the way back is open.
                ASSERT_TRUE(back() && TestDriver::isVisible(*back()));
                EXPECT_TRUE(back()->isEnabled());
                EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
            }
        }
        if (!c.reports.empty() && c.reports.front() == 11) {
            ASSERT_TRUE(pumpUntil([&] { return back() && TestDriver::isVisible(*back()); }));
            advance(2.0);
            EXPECT_TRUE(back()->isEnabled());
            EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
        }
        advance(1);
    }
}

// From the detail screen to the restarted camera: check, download, verify, upload, the camera's
// reports and its reboot, then the way back; the camera reports the new version afterwards and
// nothing is offered any more. The camera reports and restarts when the test says: on its own
// clock its report 10, its 11 and its restart could all reach a busy app in one read, and the
// count-down would be over before a look could see it run.
TEST_F(FirmwareUploadE2ETest, TheWholeUpdateFromTheDetailScreenToTheRestartedCamera) {
    std::filesystem::remove_all(KSFirmwareStore::folderPath());  // nothing downloaded yet
    firmware->setScript(sim::FirmwareService::Script::Manual,
                        {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(300)});
    server.injectFault("firmware/files", sim::ServerSim::Fault::Slow, 8 * 1024, 1);
    auto detail = std::make_shared<KSSettingFirmwareDetailViewController>(true);
    detail->setHidesBottomBarWhenPushed(true);
    push(2, detail);
    ASSERT_TRUE(pumpUntil([&] { return !detail->isAskingServer(); }));
    advance(1);
    EXPECT_EQ(detail->status(), KSSettingFirmwareDetailViewController::NeedsDownload);
    screenshot("firmware-update-1-offer");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return detail->status() == KSSettingFirmwareDetailViewController::Upload; }));
    screenshot("firmware-update-2-downloaded");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    advance(1);
    auto* upload = dynamic_cast<Upload*>(navs[2]->topViewController());
    ASSERT_TRUE(upload);

    // The reports come, then the camera restarts and the event link drops: the count-down ends.
    ASSERT_TRUE(pumpUntil([&] { return firmware->updateCommands() == 1; }));
    firmware->pushUpdateReport(10);
    ASSERT_TRUE(pumpUntil([&] { return upload->countdownRunning(); }));
    advance(0.5);  // the waiting overlay fades out
    screenshot("firmware-update-3-installing");
    firmware->pushUpdateReport(11);
    firmware->reboot();
    ASSERT_TRUE(pumpUntil([&] { return camera.state().reboots == 1 && !upload->countdownRunning(); }));
    advance(2);
    EXPECT_EQ(back()->title(platform::StateNormal), L("setting_go_home"));
    EXPECT_TRUE(back()->isEnabled());
    screenshot("firmware-update-4-restarted");
    auto received = firmware->lastUpload();
    ASSERT_TRUE(received);
    EXPECT_EQ(platform::dataFromString(received->bytes), server.firmwareOriginal()) << "exactly the unpacked image";
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.upload.back"));
    advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(navs[2]->viewControllers().size(), 1u);

    // The camera answers with the new version, which the app stores as the live view does.
    EXPECT_EQ(camera.state().firmwareVersion, server.firmwareVersion());
    std::optional<std::string> reported;
    KSCarCameraCommand::commandGetAllSettingSuccess(
        [&](const nlohmann::json& answer) {
            if (answer.contains("3012")) reported = answer["3012"].value("Status", "");
        },
        [](const platform::Error&) {});
    ASSERT_TRUE(pumpUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, "V-0.08.003");
    platform::UserDefaults::standard().setString(KSFirmwareVersion::kCameraVersionKey, *reported);
    EXPECT_FALSE(KSFirmwareStore::isDownloadReady()) << "no prompt is left";
}

}  // namespace
}  // namespace firmware_e2e
