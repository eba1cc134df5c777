// The firmware install without any screen, against the camera simulator: a good image reaches
// the camera and its version changes; the image's faults told apart (changed, replaced by a new
// download, whole but not unpackable); the camera's reports as named states, whether they come
// before the answer to the update command or after it; failed attempts counted and tried again;
// an install let go or an exit while it unpacks.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/GzipTestImage.h"
#include "firmware/UploadNotices.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareInstaller.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "app/KSAnalyticsControl.h"
#include "foundation/KSCarCameraNotification.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Data.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FirmwareService.h"
#include "support/CameraWire.h"
#include "support/TestHome.h"

namespace installer_test {

using State = KSFirmwareInstaller::State;
using Script = sim::FirmwareService::Script;

const std::string kImage = [] {
    std::string s = "DASHCAM-K27 FIRMWARE V-0.08.003\n";
    for (long i = 0; i < 300000; ++i) s += static_cast<char>((i * 7919) % 251);
    return s;
}();

}  // namespace installer_test

// The states by name in failure messages.
void PrintTo(KSFirmwareInstaller::State s, std::ostream* os) {
    static const char* const names[] = {"Idle",      "Checking", "Unpacking",    "UnpackFailed",  "SwitchingMode",
                                        "Uploading", "Uploaded", "UploadFailed", "UpdateStarted", "UpdatedAtOnce",
                                        "Updating",  "Updated",  "NeedsPower",   "CameraGaveUp",  "LinkLost"};
    *os << names[static_cast<int>(s)];
}

namespace installer_test {

using firmware_testing::gzipOf;
using firmware_testing::uploadNotices;
using namespace std::chrono_literals;

// Reports collapsed: one entry for a run of Uploading.
std::vector<State> steps(const std::vector<KSFirmwareInstaller::Report>& reports) {
    std::vector<State> out;
    for (const auto& r : reports)
        if (out.empty() || out.back() != r.state || r.state != State::Uploading) out.push_back(r.state);
    return out;
}

class KSFirmwareInstallerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(camera.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse(camera.connectToMapping());
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString(KSRequestManager::kSerialNumberKey, "ZU800ACN201605040001");
        defaults.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002");
        firmware = std::make_unique<sim::FirmwareService>(camera);
        // The camera reports and restarts when the test says; its restart keeps its port
        // closed only briefly.
        firmware->setScript(Script::Manual, {0ms, 0ms, 50ms});
        // The analytics count the answers to the update command (uploadNotices).
        KSAnalyticsControl::initAnalytics();
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        installer.reset();
        // After the exit (its own test) the client is gone for good: nothing to cancel.
        if (!platform::Shutdown::hasBegun()) platform::HttpClient::shared().cancelAll();
        KSFirmwareStore::setFreeSpaceSourceForTesting(nullptr);
        firmware.reset();
        camera.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
        TestHome::TearDown();
    }

    // The downloaded image and its record, as a verified download leaves them.
    std::string stage(const platform::Data& gzip) {
        const std::string path = KSFirmwareStore::folderPath() + "/K27_V-0.08.003.bin.gz";
        EXPECT_TRUE(platform::writeFileAtomically(path, gzip));
        KSFirmwareObject record;
        record.setFirmwareCode(std::string("V-0.08.003"));
        record.setDownloadedFileName(std::string("K27_V-0.08.003.bin.gz"));
        record.setMd5Code(platform::md5Hex(gzip));
        record.setSave(true);
        KSFirmwareStore::storeDownloadedRecord(record);
        return path;
    }
    void makeInstaller() {
        reports.clear();
        installer = std::make_shared<KSFirmwareInstaller>(
            [this](const KSFirmwareInstaller::Report& r) { reports.push_back(r); });
    }
    // The camera's event link, its events handed to the installer as a screen in front would.
    void linkEvents() {
        platform::NotificationCenter::defaultCenter().addObserver(this, KSCarCameraNotification::kName,
                                                                  [this](const platform::Notification& n) {
                                                                      if (installer) installer->cameraEvent(n.object);
                                                                  });
        // Answered again whenever the link ends: kept beyond this call.
        auto linked = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([linked](bool ok) { *linked = ok; });
        ASSERT_TRUE(pumpUntil([&] { return *linked && camera.events().connectionCount() == 1; }));
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return platform::RunLoop::main().runUntil(done, limit);
    }
    // Whether the installer has reported the state, whatever came after it.
    bool reached(State s) {
        return pumpUntil(
            [&] { return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.state == s; }); });
    }
    // The states up to the update command (its answer not counted), then the given ones.
    static std::vector<State> afterTheUpload(std::vector<State> then) {
        std::vector<State> all{State::Checking, State::Unpacking, State::SwitchingMode, State::Uploading,
                               State::Uploaded};
        all.insert(all.end(), then.begin(), then.end());
        return all;
    }
    // Until the camera has the update command: held there when its reports are to come first,
    // else answered and taken in by the installer.
    bool updateCommandIn(bool reportsFirst) {
        if (reportsFirst) return pumpUntil([&] { return firmware->heldUpdateAnswers() == 1; });
        return reached(State::UpdateStarted);
    }
    void installAndRestart(bool reportsFirst);
    std::vector<std::string> wire() { return testing_support::cameraWire(camera.requests()); }

    sim::CameraSim camera;
    std::unique_ptr<sim::FirmwareService> firmware;
    std::shared_ptr<KSFirmwareInstaller> installer;
    std::vector<KSFirmwareInstaller::Report> reports;
};

// A good image from the download to the restarted camera, with the camera's reports after the
// answer to the update command or before it: the camera holds that answer until it restarts,
// and the restart drops it (the command fails late, which changes nothing).
void KSFirmwareInstallerTest::installAndRestart(bool reportsFirst) {
    const std::string download = stage(gzipOf(kImage));
    firmware->holdUpdateAnswers(reportsFirst);
    linkEvents();
    makeInstaller();
    installer->start();
    ASSERT_TRUE(updateCommandIn(reportsFirst));
    firmware->pushUpdateReport(KSCarCameraNotification::kReportUpdateInstalling);
    ASSERT_TRUE(reached(State::Updating));
    firmware->pushUpdateReport(KSCarCameraNotification::kReportUpdateInstalled);
    ASSERT_TRUE(reached(State::Updated));
    const int failed = uploadNotices("fail");
    firmware->reboot();
    ASSERT_TRUE(reached(State::LinkLost)) << testing::PrintToString(steps(reports));
    if (reportsFirst) {
        ASSERT_TRUE(pumpUntil([&] { return uploadNotices("fail") == failed + 1; }));
    }

    std::vector<State> then{State::Updating, State::Updated, State::LinkLost};
    if (!reportsFirst) then.insert(then.begin(), State::UpdateStarted);
    EXPECT_EQ(steps(reports), afterTheUpload(then));
    EXPECT_EQ(installer->state(), State::LinkLost);
    EXPECT_EQ(uploadNotices("fail"), failed + (reportsFirst ? 1 : 0)) << "the late failure is still counted";
    EXPECT_EQ(camera.state().reboots, 1);
    EXPECT_EQ(camera.state().firmwareVersion, "V-0.08.003");
    auto received = firmware->lastUpload();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes, kImage) << "exactly the unpacked image";
    EXPECT_EQ(received->fileName, "firmware.bin");
    EXPECT_EQ(wire(), (std::vector<std::string>{"3001 2", "3013"}));
    EXPECT_EQ(installer->attempts(), 1);
    // The share sent grows and never passes the whole.
    float last = 0;
    for (const auto& r : reports) {
        if (r.state != State::Uploading || !r.fraction) continue;
        EXPECT_GE(*r.fraction, last);
        EXPECT_LE(*r.fraction, 1.0f);
        last = *r.fraction;
    }

    // Unwanted, the unpacked image goes; the download stays.
    const std::string unpacked = installer->imagePath();
    EXPECT_EQ(unpacked, KSFirmwareUnpacker::targetPathFor(download));
    EXPECT_TRUE(std::filesystem::exists(unpacked));
    installer->setImageWanted(false);
    EXPECT_FALSE(std::filesystem::exists(unpacked));
    EXPECT_TRUE(std::filesystem::exists(download));
}

TEST_F(KSFirmwareInstallerTest, AGoodImageInstallsAndTheCameraRestartsOnItsVersion) { installAndRestart(false); }

TEST_F(KSFirmwareInstallerTest, AGoodImageInstallsWhenTheCamerasReportsComeBeforeItsAnswer) { installAndRestart(true); }

// Whichever comes first, the camera's report or the answer to the update command (a success,
// held by the camera until its reports are out), the state ends as the camera reported.
TEST_F(KSFirmwareInstallerTest, TheCamerasReportsOutrankALateAnswer) {
    stage(gzipOf(kImage));
    linkEvents();
    struct Case {
        const char* name;
        std::vector<int> reports;
        std::vector<State> states;  // the state each report brings
    };
    const Case cases[] = {
        {"installing", {KSCarCameraNotification::kReportUpdateInstalling}, {State::Updating}},
        {"installed",
         {KSCarCameraNotification::kReportUpdateInstalling, KSCarCameraNotification::kReportUpdateInstalled},
         {State::Updating, State::Updated}},
        {"needs power", {KSCarCameraNotification::kReportUpdateNeedsPower}, {State::NeedsPower}},
        {"gave up", {KSCarCameraNotification::kReportUpdateFailed}, {State::CameraGaveUp}},
    };
    for (bool reportsFirst : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reportsFirst ? ", reported before the answer" : ", after it"));
            camera.updateState([](sim::CameraState& s) { s.mode = 1; });
            firmware->holdUpdateAnswers(reportsFirst);
            const int succeeded = uploadNotices("success");
            makeInstaller();
            installer->start();
            ASSERT_TRUE(updateCommandIn(reportsFirst));
            for (std::size_t i = 0; i < c.reports.size(); ++i) {
                firmware->pushUpdateReport(c.reports[i]);
                ASSERT_TRUE(reached(c.states[i]));
            }
            firmware->holdUpdateAnswers(false);
            ASSERT_TRUE(pumpUntil([&] { return uploadNotices("success") == succeeded + 1; }));
            auto then = c.states;
            if (!reportsFirst) then.insert(then.begin(), State::UpdateStarted);
            EXPECT_EQ(steps(reports), afterTheUpload(then));
            EXPECT_EQ(installer->state(), c.states.back());
            installer.reset();
        }
    }
}

// Only an image that was read whole, matched its digest and still cannot be unpacked is
// unusable; a changed or missing one is forgotten without being called so, and one replaced by a
// download that began meanwhile is left to that download.
TEST_F(KSFirmwareInstallerTest, TheImagesFaultsAreToldApart) {
    const platform::Data whole = gzipOf(kImage);
    platform::Data flipped = whole;
    flipped[flipped.size() / 2] ^= 0x40;
    const platform::Data cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    const std::string newDownload = "the first bytes of a new download";
    struct Case {
        const char* name;
        platform::Data staged;                          // the download as checked after its transfer
        std::function<void(const std::string&)> spoil;  // then, before the install reads it
        bool holdQueue;                                 // spoiled while the install waits for the queue
        bool unusable;
        bool recordKept;
        std::optional<std::string> fileAfter;  // the folder's file afterwards; none: gone
    };
    const Case cases[] = {
        {"changed since its download", whole,
         [](const std::string& p) { platform::writeFileAtomically(p, platform::dataFromString("changed")); }, false,
         false, false, std::nullopt},
        {"gone since its download", whole, [](const std::string& p) { std::filesystem::remove(p); }, false, false,
         false, std::nullopt},
        {"a download begins meanwhile", whole,
         [&](const std::string& p) {
             // As the background download starts: the record goes, the folder is emptied and
             // the new transfer writes its first bytes under the same name.
             KSFirmwareStore::imageDownloadBegins();
             std::filesystem::remove_all(KSFirmwareStore::folderPath());
             KSFirmwareStore::folderPath();
             platform::writeFileAtomically(p, platform::dataFromString(newDownload));
         },
         true, false, false, newDownload},
        {"whole but broken", flipped, nullptr, false, true, false, std::nullopt},
        {"whole but cut", cut, nullptr, false, true, false, std::nullopt},
        {"larger than the free space", whole,
         [](const std::string&) {
             KSFirmwareStore::setFreeSpaceSourceForTesting(
                 [](const std::string&) { return std::optional<std::uint64_t>(1000); });
         },
         false, false, true, platform::stringFromData(whole)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSFirmwareStore::setFreeSpaceSourceForTesting(nullptr);
        camera.clearRequests();
        const std::string path = stage(c.staged);
        std::promise<void> release;
        if (c.holdQueue)
            KSFirmwareInstaller::runOnImageQueueForTesting([held = release.get_future().share()] { held.wait(); });
        if (c.spoil && !c.holdQueue) c.spoil(path);
        makeInstaller();
        installer->start();
        if (c.holdQueue) {
            c.spoil(path);
            release.set_value();
        }
        ASSERT_TRUE(reached(State::UnpackFailed));
        EXPECT_EQ(reports.back().unusable, c.unusable);
        EXPECT_EQ(KSFirmwareStore::downloadedRecord().has_value(), c.recordKept);
        const auto file = platform::readFile(path);
        EXPECT_EQ(file ? std::optional<std::string>(platform::stringFromData(*file)) : std::nullopt, c.fileAfter);
        EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(path))) << "no image is left";
        EXPECT_TRUE(wire().empty()) << "the camera is told nothing";
        installer.reset();
    }

    // Without a downloaded record it ends at once.
    platform::UserDefaults::standard().remove(*KSFirmWareUtil::getFileNameFromSerialNumber());
    makeInstaller();
    installer->start();
    EXPECT_EQ(steps(reports), std::vector<State>{State::UnpackFailed});
    EXPECT_FALSE(reports.back().unusable);
}

TEST_F(KSFirmwareInstallerTest, TheCamerasReportsAndVersionsReachTheirStates) {
    stage(gzipOf(kImage));
    linkEvents();
    struct Case {
        const char* name;
        const char* cameraVersion;
        Script script;
        const char* mode;  // sent with 3001
        State reached;
    };
    const Case cases[] = {
        {"needs power", "V-0.08.002", Script::Fail29, "2", State::NeedsPower},
        {"the camera gave up", "V-0.08.002", Script::Fail28, "2", State::CameraGaveUp},
        {"a newer camera reports", "V-0.08.003", Script::Manual, "3", State::UpdateStarted},
        {"an old camera is done at once", "V-0.07.010", Script::Manual, "2", State::UpdatedAtOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().setString(KSFirmwareVersion::kCameraVersionKey, c.cameraVersion);
        camera.updateState([&](sim::CameraState& s) {
            s.firmwareVersion = c.cameraVersion;
            s.mode = 1;
        });
        firmware->setScript(
            c.script, {std::chrono::milliseconds(20), std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
        camera.clearRequests();
        const int updates = firmware->updateCommands();
        makeInstaller();
        installer->start();
        ASSERT_TRUE(reached(c.reached));
        EXPECT_EQ(wire(), (std::vector<std::string>{std::string("3001 ") + c.mode, "3013"}));
        if (c.reached == State::NeedsPower) {
            // Once powered the update command goes again; only its answer follows, and when the
            // camera reports installing before it, that answer changes nothing either.
            firmware->setScript(Script::Manual);
            firmware->holdUpdateAnswers(true);
            std::optional<bool> accepted;
            installer->resendUpdateCommand([&](bool ok) { accepted = ok; });
            ASSERT_TRUE(pumpUntil([&] { return firmware->heldUpdateAnswers() == 1; }));
            firmware->pushUpdateReport(KSCarCameraNotification::kReportUpdateInstalling);
            ASSERT_TRUE(reached(State::Updating));
            firmware->holdUpdateAnswers(false);
            ASSERT_TRUE(pumpUntil([&] { return accepted.has_value(); }));
            EXPECT_TRUE(*accepted);
            EXPECT_EQ(installer->state(), State::Updating);
            EXPECT_EQ(firmware->updateCommands(), updates + 2);
        }
        installer.reset();
    }
    // Other camera events mean nothing to the install.
    makeInstaller();
    installer->cameraEvent({{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypePush},
                            {"Cmd", "3020"},
                            {"Status", std::to_string(KSCarCameraNotification::kReportBusy)}});
    EXPECT_TRUE(reports.empty());
}

TEST_F(KSFirmwareInstallerTest, AFailedAttemptIsCountedAndTriedAgain) {
    stage(gzipOf(kImage));
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> wire;  // what the camera was told in the failed attempt
    };
    const Case cases[] = {
        {"mode switch refused", [&] { camera.setCommandStatus("3001", -22); }, {"3001 2"}},
        {"upload refused", [&] { firmware->setUploadAnswer("Upload fail"); }, {"3001 2"}},
        {"upload answered 500", [&] { firmware->setUploadHttpStatus(500); }, {"3001 2"}},
        {"update command refused", [&] { camera.setCommandStatus("3013", -1); }, {"3001 2", "3013"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.updateState([](sim::CameraState& s) { s.mode = 1; });
        camera.clearRequests();
        c.spoil();
        makeInstaller();
        installer->start();
        ASSERT_TRUE(reached(State::UploadFailed));
        EXPECT_EQ(installer->attempts(), 1);
        EXPECT_EQ(wire(), c.wire);
        camera.clearFaults();
        firmware->setUploadHttpStatus(0);
        firmware->setUploadAnswer(std::nullopt);
        installer->upload();
        ASSERT_TRUE(reached(State::UpdateStarted));
        EXPECT_EQ(installer->attempts(), 2);
        installer.reset();
    }
}

// An install let go while its unpacking waits: a whole image is unpacked and deleted, and the
// camera hears nothing; an image that cannot be installed is still forgotten, and its owner told,
// so that it can tell the user why the offer is gone.
TEST_F(KSFirmwareInstallerTest, AnInstallLetGoSendsNothingAndLeavesNoImage) {
    const platform::Data whole = gzipOf(kImage);
    const platform::Data cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    struct Case {
        const char* name;
        const platform::Data& image;
        std::vector<State> reported;  // after the release
        bool downloadKept;
    };
    const Case cases[] = {
        {"whole", whole, {}, true},
        {"cannot be unpacked", cut, {State::UnpackFailed}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string download = stage(c.image);
        std::promise<void> release;
        KSFirmwareInstaller::runOnImageQueueForTesting([held = release.get_future().share()] { held.wait(); });
        makeInstaller();
        installer->start();
        installer.reset();
        reports.clear();
        release.set_value();
        // The queue's next block runs after the install's, which posted its answer before it
        // ended: this block's post comes after that answer.
        bool answered = false;
        KSFirmwareInstaller::runOnImageQueueForTesting(
            [&] { platform::RunLoop::main().post([&] { answered = true; }); });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
        EXPECT_EQ(steps(reports), c.reported);
        for (const auto& r : reports) EXPECT_TRUE(r.unusable);
        EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(download)));
        EXPECT_EQ(std::filesystem::exists(download), c.downloadKept);
        EXPECT_EQ(KSFirmwareStore::downloadedRecord().has_value(), c.downloadKept);
        EXPECT_TRUE(wire().empty());
    }
}

// The orderly end happens once a process: checked in a child process of its own.
TEST_F(KSFirmwareInstallerTest, TheExitWhileUnpackingEndsCleanly) {
    EXPECT_EQ(testing_support::runSelf("KSFirmwareInstallerExitChild.*", {"DASHCAM_INSTALLER_EXIT_CHILD=1"}), 0);
}

class KSFirmwareInstallerExitChild : public KSFirmwareInstallerTest {};

TEST_F(KSFirmwareInstallerExitChild, TheExitStopsTheUnpackingAndNothingFollows) {
    if (!std::getenv("DASHCAM_INSTALLER_EXIT_CHILD"))
        GTEST_SKIP() << "runs as the child of TheExitWhileUnpackingEndsCleanly";
    const std::string download = stage(gzipOf(kImage));
    // The image waits on its queue until the exit has begun, then runs within it.
    KSFirmwareInstaller::runOnImageQueueForTesting([] {
        while (!platform::Shutdown::hasBegun()) std::this_thread::yield();
    });
    makeInstaller();
    installer->start();
    platform::Shutdown::run();
    for (const auto& name : platform::Shutdown::threadsRunning()) EXPECT_NE(name, "firmware unpack");
    EXPECT_EQ(steps(reports), std::vector<State>{State::Checking}) << "nothing is reported after the exit";
    EXPECT_FALSE(std::filesystem::exists(KSFirmwareUnpacker::targetPathFor(download))) << "no image is written";
    EXPECT_TRUE(std::filesystem::exists(download));
    EXPECT_TRUE(wire().empty());
}

}  // namespace installer_test
