// The firmware detail screen against the server simulator: its states, the download with its
// progress, and where its button leads.
#include <filesystem>

#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "firmware_e2e/FirmwareE2EFixture.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/ui/Button.h"

namespace firmware_e2e {
namespace {

using Detail = KSSettingFirmwareDetailViewController;
using Fault = sim::ServerSim::Fault;

using platform::L;

class FirmwareDetailE2ETest : public FirmwareE2EFixture {
protected:
    std::shared_ptr<Detail> open(bool canUpload) {
        auto screen = std::make_shared<Detail>(canUpload);
        screen->setHidesBottomBarWhenPushed(true);
        push(2, screen);
        return screen;
    }
    // The live view, shown first on its tab, links the camera and offers a saved newer firmware
    // in an alert over the window once the camera's settings answer: waited for and put off, so
    // it cannot cover a screen the test pushes later.
    void putOffTheLiveViewsFirmwarePrompt() {
        tabs->setSelectedIndex(2);
        TestDriver::settle();
        ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByKey("camera_wait_said") != nullptr; }));
        ASSERT_TRUE(TestDriver::tapKey("camera_wait_said"));
        advance(1);
    }
    // The live view's check of the downloaded image, counted as it answers.
    std::shared_ptr<std::vector<std::optional<std::string>>> watchTheLiveViewsCheck() {
        auto answers = std::make_shared<std::vector<std::optional<std::string>>>();
        auto& hooks = KSCarCameraViewHooks::shared();
        hooks.checkedFirmwareKey = [check = hooks.checkedFirmwareKey, answers](KSCarCameraViewHooks::FirmwareKeyAnswer answer) {
            check([answers, answer](const std::optional<std::string>& key) {
                answers->push_back(key);
                answer(key);
            });
        };
        return answers;
    }
    // Shows the live view and waits until it has linked the camera and checked for a firmware to
    // offer (which it does once a link).
    void linkTheLiveView(const std::vector<std::optional<std::string>>& answers) {
        tabs->setSelectedIndex(2);
        TestDriver::settle();
        ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }, std::chrono::seconds(30)));
        advance(1);
    }
    std::size_t serverRequests(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path.rfind(prefix, 0) == 0;
        return n;
    }
    // Until the opening request has been answered and the overlay is gone.
    bool settled(const std::shared_ptr<Detail>& screen, int expected) {
        bool ok = pumpUntil([&] { return !screen->isAskingServer() && screen->status() == expected; });
        advance(1);  // the waiting overlay fades out
        return ok;
    }
};

TEST_F(FirmwareDetailE2ETest, StatesFollowServerCameraAndDownload) {
    struct Case {
        const char* name;
        const char* server;                  // server release; "" for an empty answer (unknown camera)
        std::optional<std::string> camera;   // firmware_version
        std::optional<std::string> serial;
        std::optional<std::string> downloaded;
        bool filePresent;
        bool canUpload;
        platform::NetworkStatus network;
        int state;
        const char* title;
        bool downloadStarted;
        bool noNetworkView;
    };
    using N = platform::NetworkStatus;
    const Case cases[] = {
        {"newer release, from the settings", "V-0.08.003", "V-0.08.002", kSerial, std::nullopt, false, true, N::ViaWiFi,
         Detail::NeedsDownload, "setting_download_firmware", false, false},
        {"newer release, from the square", "V-0.08.003", "V-0.08.002", kSerial, std::nullopt, false, false, N::ViaWiFi,
         Detail::Downloading, "setting_donwloadingd", true, false},
        {"downloaded, camera at hand", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.003", true, true, N::ViaWiFi,
         Detail::Upload, "camera_update_at_once", false, false},
        {"downloaded, camera away", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.003", true, false, N::ViaWiFi,
         Detail::ConnectCamera, "setting_connect_recorder", false, false},
        {"stale record: image gone", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.003", false, true, N::ViaWiFi,
         Detail::NeedsDownload, "setting_download_firmware", false, false},
        {"server went back", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.004", true, true, N::ViaWiFi,
         Detail::UpToDate, "setting_current_version_new", false, false},
        {"camera up to date", "V-0.08.003", "V-0.08.003", kSerial, std::nullopt, false, true, N::ViaWiFi,
         Detail::UpToDate, "setting_current_version_new", false, false},
        {"empty answer", "", "V-0.08.002", "K27", std::nullopt, false, true, N::ViaWiFi, Detail::UpToDate,
         "setting_current_version_new", false, false},
        {"no serial number: no request", "V-0.08.003", "V-0.08.002", std::nullopt, std::nullopt, false, true,
         N::ViaWiFi, Detail::NeedsDownload, "setting_download_firmware", false, false},
        {"offline, ready, camera at hand", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.003", true, true,
         N::NotReachable, Detail::Upload, "camera_update_at_once", false, false},
        {"offline, ready, camera away", "V-0.08.003", "V-0.08.002", kSerial, "V-0.08.003", true, false,
         N::NotReachable, Detail::ConnectCamera, "setting_connect_recorder", false, false},
        {"offline, nothing ready", "V-0.08.003", "V-0.08.002", kSerial, std::nullopt, false, true, N::NotReachable,
         Detail::NeedsDownload, "setting_refresh", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navs[2]->popToRootViewController(false);
        KSFirmwareBackgroundDownload::resetShared();
        platform::HttpClient::shared().cancelAll();
        std::filesystem::remove_all(KSFirmwareStore::folderPath());
        auto& d = platform::UserDefaults::standard();
        d.remove(KSFirmwareObject::kServerFirmwareInfoKey);
        if (c.serial) d.setString(KSRequestManager::kSerialNumberKey, *c.serial);
        else d.remove(KSRequestManager::kSerialNumberKey);
        if (c.camera) d.setString(KSFirmwareVersion::kCameraVersionKey, *c.camera);
        else d.remove(KSFirmwareVersion::kCameraVersionKey);
        d.remove(*KSFirmWareUtil::getFileNameFromSerialNumber());
        if (c.downloaded) storeDownloaded(*c.downloaded, c.filePresent);
        server.setFirmwareVersion(*c.server ? c.server : "V-0.08.003");
        server.injectFault("firmware/files", Fault::Stall);  // a started download stays in state 1
        server.clearRecords();
        platform::Reachability::setSimulatedStatus(c.network);

        auto screen = open(c.canUpload);
        ASSERT_TRUE(settled(screen, c.state)) << screen->status();
        EXPECT_EQ(screen->showsNoNetwork(), c.noNetworkView);
        EXPECT_EQ(textOf("firmware.detail.action"), L(c.title));
        bool asked = c.network != N::NotReachable && c.serial && c.camera;
        EXPECT_EQ(serverRequests("/firmware/download"), asked ? 1u : 0u);
        EXPECT_EQ(KSFirmwareBackgroundDownload::singletonPattern().isDownloading(), c.downloadStarted);
        if (!c.serial) {
            EXPECT_EQ(textOf("firmware.detail.date"), "2015.12.12");
            EXPECT_EQ(textOf("firmware.detail.notes"), L("setting_driving_firmware"));
        }
        if (std::string(c.name) == "empty answer") {
            EXPECT_EQ(textOf("firmware.detail.version"), L("setting_version") + "\xEF\xBC\x9A" "V-0.08.002");
            EXPECT_EQ(textOf("firmware.detail.notes"), L("setting_current_version_new"));
        }
        if (std::string(c.name) == "newer release, from the settings") {
            EXPECT_EQ(textOf("firmware.detail.version"), L("setting_version") + "\xEF\xBC\x9A" "V-0.08.003");
            EXPECT_EQ(textOf("firmware.detail.date"), "2017-06-15");
        }
        std::string shot = c.name;
        for (auto& ch : shot) if (ch == ' ' || ch == ',' || ch == ':') ch = '-';
        screenshot("firmware-detail-" + shot);
        server.releaseStalls();
        server.clearFaults();
    }
}

TEST_F(FirmwareDetailE2ETest, DownloadShowsProgressThenLeadsToTheUpload) {
    server.injectFault("firmware/files", Fault::Slow, 4 * 1024, 1);
    auto screen = open(true);
    ASSERT_TRUE(settled(screen, Detail::NeedsDownload));
    screenshot("firmware-detail-0-offer");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] {
        std::string p = textOf("firmware.detail.percentage");
        return screen->status() == Detail::Downloading && !p.empty() && p != "0%";
    }));
    // While it runs the button is disabled, and a second start changes nothing. (Checked before
    // anything lets real time pass: the download ends on its own time.)
    auto* action = dynamic_cast<platform::Button*>(TestDriver::find("firmware.detail.action"));
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isEnabled());
    if (KSFirmwareBackgroundDownload::singletonPattern().isDownloading())
        KSFirmwareBackgroundDownload::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    screenshot("firmware-detail-1-downloading");
    ASSERT_TRUE(pumpUntil([&] { return screen->status() == Detail::Upload; }));
    EXPECT_EQ(serverRequests("/firmware/files"), 1u);
    EXPECT_EQ(textOf("firmware.detail.action"), L("camera_update_at_once"));
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady());
    screenshot("firmware-detail-3-ready");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    EXPECT_TRUE(pumpUntil([&] {
        return dynamic_cast<FirmwareUploadViewController*>(navs[2]->topViewController()) != nullptr;
    }));
    advance(1);  // the push animation ends
}

TEST_F(FirmwareDetailE2ETest, AFailedDownloadOffersARetryAndTheBackButtonAsksFirst) {
    server.setFirmwareMd5(std::string(32, 'b'));
    auto screen = open(true);
    ASSERT_TRUE(settled(screen, Detail::NeedsDownload));
    // The hidden bar's line is painted over in the screen's blue while the screen is shown.
    const auto& shadow = navs[2]->navigationBar().shadowImage;
    ASSERT_TRUE(shadow && *shadow);
    EXPECT_EQ((*shadow)->size(), (platform::Size{1, 1}));
    EXPECT_EQ((*shadow)->bitmap().pixel(0, 0), (platform::Image::RGBA{90, 170, 218, 255}));
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return screen->status() == Detail::Failed; }));
    EXPECT_EQ(textOf("firmware.detail.action"), L("setting_download_failed"));
    EXPECT_EQ(serverRequests("/firmware/files"), 2u);  // one retry, then the error
    screenshot("firmware-detail-6-failed");

    // Retry with a good record, stalled: leaving asks, "app_cancel" keeps the download.
    server.setFirmwareMd5(std::nullopt);
    KSFirmwareStore::storeServerAnswer(server.firmwareRecord(kSerial));
    server.injectFault("firmware/files", Fault::Stall, 0, 1);
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    EXPECT_EQ(screen->status(), Detail::Downloading);
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.back"));
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_cancel_download_task")) != nullptr; }));
    advance(0.5);  // the alert fades in
    screenshot("firmware-detail-leave-alert");
    ASSERT_TRUE(TestDriver::tapText(L("app_cancel")));
    EXPECT_TRUE(KSFirmwareBackgroundDownload::singletonPattern().isDownloading());
    EXPECT_EQ(navs[2]->topViewController(), screen.get());
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.back"));
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_cancel_download_task")) != nullptr; }));
    ASSERT_TRUE(TestDriver::tapText(L("app_confirm")));
    EXPECT_TRUE(pumpUntil([&] { return navs[2]->topViewController() != screen.get(); }));
    advance(1);  // the pop animation ends
    EXPECT_FALSE(KSFirmwareBackgroundDownload::singletonPattern().isDownloading());
    // Gone with the screen: an empty picture, no line.
    ASSERT_TRUE(shadow && *shadow);
    EXPECT_TRUE((*shadow)->bitmap().isEmpty());
    server.releaseStalls();
}

// A cut re-download left a spoiled image under the release's name: checked before it counts as
// ready, it goes with its record, and the screen offers the download again, which mends it.
TEST_F(FirmwareDetailE2ETest, ASpoiledImageIsDeletedAndTheDownloadOfferedAgain) {
    storeDownloaded("V-0.08.003", true);
    putOffTheLiveViewsFirmwarePrompt();
    const auto record = KSFirmwareStore::downloadedRecord();
    const std::string path = *KSFirmwareStore::downloadedFilePath(*record);
    auto bytes = *platform::readFile(path);
    bytes.resize(bytes.size() / 3);
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
    ASSERT_TRUE(KSFirmwareStore::isDownloadReady()) << "by its size alone it would count as ready";
    auto screen = open(true);
    // The image is checked first (the screen waits in its first state meanwhile).
    ASSERT_TRUE(pumpUntil([&] { return !screen->isAskingServer() && !screen->isVerifyingImage(); }));
    ASSERT_TRUE(settled(screen, Detail::NeedsDownload));
    EXPECT_EQ(textOf("firmware.detail.action"), L("setting_download_firmware"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord());
    screenshot("firmware-detail-spoiled-image-offer");
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return screen->status() == Detail::Upload; }));
    EXPECT_EQ(platform::readFile(path), server.firmwareImage());
}

// The verified image's file is gone and the same release downloads again, held after its first
// bytes: the live view, linking the camera meanwhile, offers nothing (the partial file under the
// release's name is no image), and a second look at the release follows the transfer instead of
// checking (and deleting) its file. The transfer then ends once, and the image is ready.
TEST_F(FirmwareDetailE2ETest, ASecondLookDuringARedownloadNeitherOffersNorTouchesIt) {
    storeDownloaded("V-0.08.003", false);
    const auto record = KSFirmwareStore::downloadedRecord();
    const std::string path = *KSFirmwareStore::downloadedFilePath(*record);
    const std::size_t firstBytes = server.firmwareImage().size() / 12;  // about 8 %
    server.injectFault("firmware/files", Fault::StallAfter, static_cast<int>(firstBytes), 1);
    auto& hooks = KSCarCameraViewHooks::shared();
    const auto answers = watchTheLiveViewsCheck();

    // From the square (no camera at hand) the download starts at once.
    auto first = std::make_shared<Detail>(false);
    first->setHidesBottomBarWhenPushed(true);
    push(0, first);
    ASSERT_TRUE(pumpUntil([&] {
        std::error_code ec;
        return first->status() == Detail::Downloading &&
               std::filesystem::file_size(path, ec) == firstBytes && textOf("firmware.detail.percentage") != "0%";
    }));
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord()) << "the old record went with its image";

    // The live view links the camera: its check answers nothing, and no prompt comes.
    linkTheLiveView(*answers);
    EXPECT_EQ(answers->front(), std::nullopt);
    EXPECT_EQ(TestDriver::findByText(L("camera_new_frimware_ready")), nullptr);

    // A second look, as the prompt's "Update now" would open it, follows the transfer.
    auto second = std::dynamic_pointer_cast<Detail>(hooks.makeFirmwareDetailScreen(true));
    ASSERT_TRUE(second);
    second->setHidesBottomBarWhenPushed(true);
    navs[2]->pushViewController(second, false);
    ASSERT_TRUE(settled(second, Detail::Downloading));
    EXPECT_FALSE(second->isVerifyingImage());
    EXPECT_NE(textOf("firmware.detail.percentage"), "0%");
    EXPECT_EQ(textOf("firmware.detail.action"), L("setting_donwloadingd"));
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(path, ec), firstBytes) << "the transfer's file is untouched";
    screenshot("firmware-detail-second-look-during-download");

    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return second->status() == Detail::Upload && first->status() == Detail::ConnectCamera; }));
    EXPECT_EQ(serverRequests("/firmware/files"), 1u) << "never started again from zero";
    EXPECT_EQ(platform::readFile(path), server.firmwareImage());
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady());
    screenshot("firmware-detail-second-look-ready");

    // Checked after its download ended, the image is what the live view offers now.
    answers->clear();
    hooks.checkedFirmwareKey([](const std::optional<std::string>&) {});
    ASSERT_TRUE(pumpUntil([&] { return !answers->empty(); }));
    EXPECT_EQ(answers->front(), KSFirmWareUtil::getFileNameFromSerialNumber());
}

// A verified image that unpacks past the camera's largest image cannot be installed: the user is
// told, the image and its record are forgotten, the download is offered again, and on the next
// offer the server's mended image (same version) is downloaded and goes to the camera.
TEST_F(FirmwareDetailE2ETest, AnImageThatCannotBeInstalledIsForgottenAndTheMendedOneDownloaded) {
    server.setFirmwareOversized(true);
    linkTheLiveView(*watchTheLiveViewsCheck());
    auto screen = open(true);
    ASSERT_TRUE(settled(screen, Detail::NeedsDownload));
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return screen->status() == Detail::Upload; }));
    const auto record = KSFirmwareStore::downloadedRecord();
    ASSERT_TRUE(record);
    const std::string path = *KSFirmwareStore::downloadedFilePath(*record);
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::findByText(L("setting_firmware_cannot_install")) != nullptr; },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(pumpUntil([&] { return navs[2]->topViewController() == screen.get(); }));
    ASSERT_TRUE(settled(screen, Detail::NeedsDownload));
    EXPECT_EQ(textOf("firmware.detail.action"), L("setting_download_firmware")) << "not \"Update now\" again";
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(path)));
    screenshot("firmware-detail-image-cannot-be-installed");
    ASSERT_TRUE(TestDriver::tapText(L("app_confirm")));
    advance(1);

    // The server mends the image under the same version; the next offer downloads it.
    server.setFirmwareOversized(false);
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.back"));
    advance(1);
    auto again = open(true);
    ASSERT_TRUE(settled(again, Detail::NeedsDownload));
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    ASSERT_TRUE(pumpUntil([&] { return again->status() == Detail::Upload; }));
    EXPECT_EQ(platform::readFile(path), server.firmwareImage());
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    advance(1);
    auto* upload = dynamic_cast<FirmwareUploadViewController*>(navs[2]->topViewController());
    ASSERT_TRUE(upload);
    ASSERT_TRUE(pumpUntil([&] { return !upload->filePath().empty(); }, std::chrono::seconds(30)))
        << "the mended image unpacks for the camera";
    EXPECT_EQ(platform::readFile(upload->filePath()), server.firmwareOriginal());
}

// No edge swipe back on the detail screen (a download would be left without its question) nor on
// the upload screen (an upload or update under way).
TEST_F(FirmwareDetailE2ETest, TheEdgeSwipeLeavesNeitherTheDetailNorTheUploadScreen) {
    storeDownloaded("V-0.08.003", true);
    putOffTheLiveViewsFirmwarePrompt();
    ASSERT_TRUE(navs[2]->interactivePopGestureRecognizer());
    EXPECT_TRUE(navs[2]->interactivePopGestureRecognizer()->isEnabled()) << "on before the screens appear";
    auto screen = open(true);
    ASSERT_TRUE(settled(screen, Detail::Upload));
    TestDriver::drag({5, 300}, {300, 300});
    advance(1);
    EXPECT_EQ(navs[2]->topViewController(), screen.get());
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    advance(1);
    auto* upload = dynamic_cast<FirmwareUploadViewController*>(navs[2]->topViewController());
    ASSERT_TRUE(upload);
    ASSERT_TRUE(pumpUntil([&] { return !upload->filePath().empty() || navs[2]->topViewController() != upload; }));
    TestDriver::drag({5, 300}, {300, 300});
    advance(1);
    EXPECT_EQ(navs[2]->topViewController(), upload);
    screenshot("firmware-upload-after-edge-swipe");
}

}  // namespace
}  // namespace firmware_e2e
