// The firmware update from the live view's prompt to the restarted camera: the prompt opens the
// firmware screen, the verified download goes to the camera, the camera installs it and
// restarts, and back on the live view the app reads the new version and offers nothing more.
#include <zlib.h>

#include <filesystem>

#include "LiveViewFixture.h"
#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Data.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "sim/camera/FirmwareService.h"

namespace {

using platform::TestDriver;
using Detail = KSSettingFirmwareDetailViewController;

constexpr const char* kNewVersion = "V-0.08.003";

// One gzip member holding the bytes.
std::string gzip(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class LiveViewFirmwareUpdateTest : public LiveViewFixture {
protected:
    // The server's release and its verified download, as the firmware screen keeps them.
    void storeRelease() {
        KSUserDefaultsUtils::saveValue("ZU800ACN201605040001", KSRequestManager::kSerialNumberKey);
        const std::string name = std::string("K27_") + kNewVersion + ".bin.gz";
        const std::string path = KSFirmwareStore::folderPath() + "/" + name;
        ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(gzip(image))));
        KSFirmwareObject release;
        release.setFirmwareCode(std::string(kNewVersion));
        release.setFirmwareMemo(std::string("Sharper night video."));
        release.setFirmwareUrl("http://api-cn.dashcam-cloud.example/firmware/files/" + name);
        release.setMd5Code(*KSFirmwareStore::md5OfFile(path));
        release.saveToUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
        release.setDownloadedFileName(name);
        release.setSave(true);
        KSFirmwareStore::storeDownloadedRecord(release);
    }
    bool promptShown() const { return contains(alerts(), text("camera_new_frimware_ready")); }
    static bool contains(const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    }
    platform::ViewController* top() const { return navs[2]->viewControllers().back().get(); }

    const std::string image = std::string("DASHCAM-K27 FIRMWARE ") + kNewVersion + "\n" + std::string(20000, 'x');
};

TEST_F(LiveViewFirmwareUpdateTest, ThePromptLeadsThroughTheUpdateBackToTheLiveViewWithTheNewVersion) {
    sim::FirmwareService firmware(camera);
    firmware.setScript(sim::FirmwareService::Script::Auto,
                       {std::chrono::milliseconds(100), std::chrono::milliseconds(100), std::chrono::milliseconds(300)});
    storeRelease();
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);

    // Connected: the camera's version is older than the download, so the prompt comes.
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return promptShown(); }));
    advance(0.5);
    screenshotWindow("firmware-live-1-prompt");
    ASSERT_TRUE(tapAlertButton(text("camera_update_at_once")));
    advance(1);
    auto* detail = dynamic_cast<Detail*>(top());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !detail->isAskingServer() && detail->status() == Detail::Upload; }));
    advance(1);
    screenshotWindow("firmware-live-2-ready");

    // The upload, the camera's reports and its restart.
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.detail.action"));
    advance(1);
    auto* upload = dynamic_cast<FirmwareUploadViewController*>(top());
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return upload->countdownRunning(); }));
    advance(0.5);
    screenshotWindow("firmware-live-3-installing");
    ASSERT_TRUE(pumpUntil([&] { return camera.state().reboots == 1 && !upload->countdownRunning(); }));
    advance(2);
    auto received = firmware.lastUpload();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes, image) << "the camera got exactly the unpacked image";
    screenshotWindow("firmware-live-4-restarted");
    // The restarted camera is up again: it closed its event port before counting the restart and
    // takes connections only once it is back; the phone rejoins its network after that.
    ASSERT_TRUE(pumpUntil([&] { return !camera.events().refusing(); }));

    // The restarted camera's network comes up anew and the phone joins it again; the Wi-Fi
    // stand-in never leaves the network, so the live view forgets the one it last connected on,
    // as such a rejoin makes it do.
    live->setEarlierNetworkMac(std::nullopt);
    // Back on the live view: it connects again, stores the camera's new version and offers no
    // update any more.
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.upload.back"));
    advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(navs[2]->viewControllers().size(), 1u);
    ASSERT_TRUE(pumpUntil([&] {
        return KSUserDefaultsUtils::valueWithKey(KSFirmwareVersion::kCameraVersionKey) == kNewVersion &&
               panelState() == -1 && KSSocketServer::sharedSocketServer().isConnect();
    }, 60)) << "the live view reads the camera again: version "
             << KSUserDefaultsUtils::valueWithKey(KSFirmwareVersion::kCameraVersionKey).dump() << ", panel " << panelState()
             << ", socket " << KSSocketServer::sharedSocketServer().isConnect() << ", 3014 asked " << countCode("3014");
    advance(2);
    EXPECT_FALSE(promptShown()) << "no prompt is left";
    EXPECT_FALSE(KSFirmwareStore::isDownloadReady());
    screenshotWindow("firmware-live-5-back-on-the-live-view");
}

}  // namespace
