// The camera video detail against the camera simulator, reached by tapping through the album
// tab: its nine preview frames of a real MP4, the long share picture, the download with its
// ring, cancel and resume, saving into the phone's library or the app's folder, deleting,
// and leaving while a download runs.
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSAlbumPopTipView.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraLocalVideoDetailViewController.h"
#include "album/KSCarCameraLoopVideoCollectionViewCell.h"
#include "album/KSCarCameraLoopVideoCollectionViewController.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSLocalAlbumMedia.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSMediaDetailViewController.h"
#include "album/KSSegmentedViewController.h"
#include "app/AppDelegate.h"
#include "media/KSPlatformMediaPlayer.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "media/FFmpegAssetImageGenerator.h"
#include "platform/Bundle.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"
#include "sim/rtsp/SampleMedia.h"
#include "sim/server/ServerSim.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/ServerSimMapping.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;
namespace fs = std::filesystem;

namespace {

using platform::L;
// The message of the alert that no preview frame came.
std::string previewAlertText() {
    return UIDeviceDeviceInfo::platformInfo() + " " + L("iphone_cannot_support_get_video_preview");
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double difference(const platform::Image& a, const platform::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 255;
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); y += 4)
        for (int x = 0; x < a.pixelWidth(); x += 4) {
            auto p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (a.pixelWidth() * a.pixelHeight() / 16.0);
}

class VideoDetailE2ETest : public testing_support::TestHome {
protected:
    // One real clip for the whole suite: 8 s of a moving pattern, 640x360, with sound.
    static void SetUpTestSuite() {
        clipDir() = (fs::temp_directory_path() / ("video-detail-" + std::to_string(::getpid()))).string();
        fs::create_directories(clipDir());
        sim::SampleMediaOptions o;
        o.seconds = 8;
        std::string error;
        clipOk() = sim::SampleMedia::writeFile(clip(), o, &error);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(clipDir(), ec);
    }
    static std::string& clipDir() {
        static std::string d;
        return d;
    }
    static bool& clipOk() {
        static bool ok = false;
        return ok;
    }
    static std::string clip() { return clipDir() + "/clip.MP4"; }

    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(clipOk());
        ASSERT_GT(fs::file_size(clip()), 51200u);
        ASSERT_TRUE(harness.start());
        // Two loop videos, one photo and two emergency videos, the videos serving the clip.
        files = sim::CameraState::sampleFiles(2, 1, 2);
        for (auto& f : files)
            if (f.fpath.find("PHOTO") == std::string::npos) {
                f.content = "file";
                f.source = clip();
            }
        camera.setFiles(files);
        files = camera.state().files;
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        platform::RunLoop::main().setVirtualTime(true);
        platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
        KSUserDefaultsUtils::saveValue("V-0.07.030", "firmware_version");
    }
    void TearDown() override {
        KSMediaDetailViewController::setFreeSpaceSourceForTesting(nullptr);
        harness.stop();
        TestHome::TearDown();
    }
    // A returning user's launch, as the executable launches the app.
    void launch() {
        testing_support::AppHarness::storeReturningUser();
        ASSERT_TRUE(harness.launch());
        TestDriver::settle();
        KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
        KSUserDefaultsUtils::saveBoolValue(camera.state().cardPresent, KSCarCameraCommand::kSDCardInsertedKey);
        // The linked camera's event socket is up: the album tab, appearing again after a
        // detail, keeps the camera's files only while it is.
        auto connected = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return *connected && KSSocketServer::sharedSocketServer().isConnected(); }, std::chrono::seconds(10)));
    }
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    KSSegmentedViewController* albumRoot() const {
        return dynamic_cast<KSSegmentedViewController*>(tabs()->ksSegmentedViewController().get());
    }
    platform::NavigationController* albumNav() const { return albumRoot() ? albumRoot()->navigationController() : nullptr; }
    KSMediaDetailViewController* detail() const {
        auto* nav = albumNav();
        return nav ? dynamic_cast<KSMediaDetailViewController*>(nav->topViewController()) : nullptr;
    }
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return platform::RunLoop::main().runUntil(
            [&] {
                platform::RunLoop::main().advance(std::chrono::milliseconds(50));
                TestDriver::settle();
                return done();
            },
            limit);
    }
    std::size_t commandsWith(const std::string& part) const {
        const auto all = camera.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
    // The served path of a card file by folder and place ("EMR", 0 is the oldest emergency video).
    const sim::CameraFile& file(const std::string& folder, std::size_t n) const {
        std::size_t seen = 0;
        for (const auto& f : files)
            if (f.fpath.find("\\" + folder + "\\") != std::string::npos && seen++ == n) return f;
        throw std::runtime_error("no such file");
    }
    std::vector<sim::DownloadRecord> fileRequests(const sim::CameraFile& f) const {
        std::vector<sim::DownloadRecord> out;
        for (auto& r : camera.downloads())
            if (r.target.find(f.name) != std::string::npos && r.target.find("cmd=4001") == std::string::npos &&
                r.method == "GET")
                out.push_back(r);
        return out;
    }
    // Opens the album tab and taps the emergency page's cell (0: the newest emergency video).
    KSMediaDetailViewController* openEmergencyVideo(int cell) {
        auto* button = tabs()->tabBar().buttonAt(1);
        if (!button || !TestDriver::tap(*button)) return nullptr;
        auto* page = albumRoot() ? albumRoot()->emergencyPage() : nullptr;
        if (!page) return nullptr;
        // The emergency segment (the trip page may be the one shown), once the list came and
        // the waiting overlay left.
        EXPECT_TRUE(waitFor([&] { return !page->mediaArray().empty() && !platform::ProgressHUD::find(*app->window()); }));
        EXPECT_TRUE(TestDriver::tapIdentifier("album-segment-0"));
        EXPECT_TRUE(waitFor([&] {
            return !page->mediaArray().empty() && TestDriver::find("album-emergency-cell-" + std::to_string(cell)) &&
                   platform::ProgressHUD::find(*app->window()) == nullptr;
        }));
        if (!TestDriver::tapIdentifier("album-emergency-cell-" + std::to_string(cell))) return nullptr;
        EXPECT_TRUE(waitFor([&] { return detail() && detail()->isVisible() && !albumNav()->isTransitioning(); }));
        return detail();
    }
    KSMediaDetailViewController* openLoopVideo() {
        auto* button = tabs()->tabBar().buttonAt(1);
        if (!button || !TestDriver::tap(*button)) return nullptr;
        auto* page = albumRoot() ? albumRoot()->emergencyPage() : nullptr;
        EXPECT_TRUE(waitFor([&] { return page && !page->mediaArray().empty() && !platform::ProgressHUD::find(*app->window()); }));
        if (!TestDriver::tapIdentifier("album-segment-1")) return nullptr;
        EXPECT_TRUE(waitFor([&] { return TestDriver::find("album-trip-cell-0-0") != nullptr; }));
        if (!TestDriver::tapIdentifier("album-trip-cell-0-0")) return nullptr;
        EXPECT_TRUE(waitFor([&] { return detail() && detail()->isVisible() && !albumNav()->isTransitioning(); }));
        return detail();
    }
    bool waitForFrames(KSMediaDetailViewController* screen, std::size_t n = 9) {
        return waitFor([&] { return screen->mediaDataSourceArr().size() >= n; }, std::chrono::seconds(60));
    }
    std::vector<platform::PhotoAsset> libraryAssets() {
        std::vector<platform::PhotoAsset> out;
        bool done = false;
        KSCarCameraLocalAlbumManager::shareInstance().getAllMediaDataWithAlbum(
            [&](std::vector<platform::PhotoAsset> assets, const std::optional<platform::Error>&) {
                out = std::move(assets);
                done = true;
            });
        platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(10));
        std::erase_if(out, [](const platform::PhotoAsset& a) { return a.mediaType != platform::PhotoMediaType::Video; });
        return out;
    }
    // A toast may lie over the button for its two seconds: tap once it is reachable.
    static bool tapWhenReachable(const std::string& id) {
        return waitFor([&] { return TestDriver::tapIdentifier(id); });
    }
    // Lets a toast finish sliding in before a screenshot.
    static void slideIn() {
        platform::RunLoop::main().advance(std::chrono::milliseconds(400));
        TestDriver::settle();
    }
    static bool shown(const std::string& key) { return TestDriver::findByText(L(key)) != nullptr; }
    static std::string downloadFolder() { return platform::Home::caches() + "/WrenFileDown"; }
    static std::size_t filesIn(const std::string& dir) {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    void throttle(const sim::CameraFile& f, std::int64_t rate) {
        sim::DownloadFaults slow;
        slow.rate = rate;
        camera.setDownloadFaults(sim::FileService::servedPath(f.fpath), slow);
    }
    static fs::path outputDir() {
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        fs::path out = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "video_detail_e2e";
        fs::create_directories(out);
        return out;
    }
    static void screenshot(const std::string& name) {
        TestDriver::settle();
        EXPECT_TRUE(platform::Renderer::screenshotScreen((outputDir() / (name + ".png")).string()));
    }

    // Taps a cell of the phone page and lets the video's player play it to the end: once back at
    // the start it updates its labels again. What the labels show then; the screen is popped.
    struct PlayedToTheEnd {
        bool noOpenGL = false;
        std::string played, remaining;
    };
    PlayedToTheEnd playToTheEnd(const std::string& cell, const std::string& shot) {
        PlayedToTheEnd out;
        EXPECT_TRUE(TestDriver::tapIdentifier(cell));
        KSCarCameraLocalVideoDetailViewController* screen = nullptr;
        const bool opened = waitFor([&] {
            screen = dynamic_cast<KSCarCameraLocalVideoDetailViewController*>(albumNav()->topViewController());
            return screen && screen->player() && screen->player()->status() != platform::MediaPlayer::Status::Unknown;
        });
        EXPECT_TRUE(opened);
        if (!opened) return out;
        auto player = screen->player();
        if (player->status() == platform::MediaPlayer::Status::Failed && player->error() &&
            player->error()->description.find("OpenGL") != std::string::npos) {
            out.noOpenGL = true;
        } else {
            EXPECT_EQ(screen->playerStatus(), 1u);
            EXPECT_TRUE(waitFor([&] { return player->currentTime() >= 0.5; }));
            screenshot(shot + "-playing");
            // The end pauses and goes back to the start. The engine plays no faster than it
            // decodes and draws (a file's stall holds its clock), so on a machine running two
            // tests a core the 8 s clip had not reached its end after 30 s.
            EXPECT_TRUE(waitFor([&] { return screen->playerStatus() == 2u; }, std::chrono::seconds(120)));
            EXPECT_EQ(player->currentTime(), 0.0);
            platform::RunLoop::main().advance(std::chrono::seconds(1));
            TestDriver::settle();
            out.played = screen->barTimePlayedLabel()->text();
            out.remaining = screen->barTimeRemaindingLabel()->text();
            screenshot(shot + "-ended");
        }
        albumNav()->popViewController(false);
        TestDriver::settle();
        return out;
    }

public:
    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    sim::CameraSim& camera = harness.camera;
    std::vector<sim::CameraFile> files;
    std::shared_ptr<AppDelegate>& app = harness.app;
};

// The nine frames of the camera's MP4 arrive in time order, each the picture of its time, with
// a 4:3 thumbnail; the first one shows the Wi-Fi tip once. Sharing makes the long picture.
TEST_F(VideoDetailE2ETest, NineFramesInTimeOrderAndTheLongSharePicture) {
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(TestDriver::text(*TestDriver::find("detail.size")),
              KSFileUtilPlus::formatByteCount(static_cast<std::int64_t>(fs::file_size(clip()))));
    ASSERT_TRUE(waitForFrames(screen));
    EXPECT_NEAR(screen->itemSeconds(), 8.0, 0.1);
    const auto times = screen->frameTimesDelivered();
    ASSERT_EQ(times.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(times[i], screen->itemSeconds() * i / 8, 1e-3) << i;
    // Each frame is the clip's picture at its time, so the strip runs in time order.
    auto local = platform::AssetImageGenerator::create(clip());
    local->setMaximumSize({750, 1334});
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& frame = screen->mediaDataSourceArr()[i]->bitmap();
        EXPECT_EQ(frame.pixelWidth(), 640);
        EXPECT_EQ(frame.pixelHeight(), 360);
        auto expected = local->copyFrameAtTime(times[i]);
        ASSERT_TRUE(expected);
        EXPECT_LT(difference(frame, *expected), 2.0) << "frame " << i;
        const auto& thumb = screen->thumDataSourceArr()[i]->bitmap();
        EXPECT_EQ(thumb.pixelWidth(), 480);
        EXPECT_EQ(thumb.pixelHeight(), 360);
    }
    EXPECT_GT(difference(screen->mediaDataSourceArr()[0]->bitmap(), screen->mediaDataSourceArr()[8]->bitmap()), 2.0);
    ASSERT_TRUE(screen->popTipView());
    EXPECT_FALSE(screen->popTipView()->isHidden());
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey));
    screenshot("video-detail-frames");

    // A tap on the fifth thumbnail pages the picture view to it and brings it into the frame.
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.thumb-1"));
    EXPECT_TRUE(waitFor([&] {
        return std::abs(screen->mediaDisplayCollection()->contentOffset().x - screen->mediaDisplayCollection()->bounds().width()) < 1 &&
               !screen->thumDisplayCollection()->isScrollAnimating();
    }));
    screenshot("video-detail-second-frame");

    // Dragging the strip moves the picture view frame by frame; letting go leaves a thumbnail
    // in the middle frame, the picture view on its frame.
    {
        auto* strip = screen->thumDisplayCollection();
        const auto c = TestDriver::centerOf(*strip);
        TestDriver::drag({c.x + 120, c.y}, {c.x - 120, c.y}, 12, 0.6);
        ASSERT_TRUE(waitFor([&] { return !strip->isDragging() && !strip->isDecelerating() && !strip->isScrollAnimating(); }));
        const double pitch = screen->thumDisplayCollection()->layout().itemSize.width + screen->thumDisplayCollection()->layout().minimumLineSpacing;
        const double at = strip->contentOffset().x / pitch;
        EXPECT_NEAR(at, std::round(at), 1e-6);
        EXPECT_GE(std::round(at), 2);
        const double W = screen->mediaDisplayCollection()->bounds().width();
        EXPECT_NEAR(screen->mediaDisplayCollection()->contentOffset().x, std::round(at) * W, 1.0);
        screenshot("video-detail-strip-dragged");
    }

    // Share: the first frame goes into the library, the long picture into shareVideoImage, and
    // the photo detail opens to share it.
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.share"));
    ASSERT_TRUE(waitFor([&] {
        return dynamic_cast<KSMediaDetailImageViewController*>(albumNav()->topViewController()) && !albumNav()->isTransitioning();
    }));
    auto* photo = dynamic_cast<KSMediaDetailImageViewController*>(albumNav()->topViewController());
    ASSERT_TRUE(photo->alAsset());
    EXPECT_TRUE(photo->isShowShareViewWhenShow());
    const auto picturePath = fs::path(platform::Home::documents()) / "shareVideoImage" / photo->alAsset()->fileName;
    ASSERT_TRUE(fs::exists(picturePath));
    auto picture = platform::Image::decodeFile(picturePath.string());
    ASSERT_TRUE(picture);
    auto label = platform::Picture::named(L("biaoqian"));
    ASSERT_TRUE(label);
    const double labelHeight = 640 * label->size().height / label->size().width;
    EXPECT_DOUBLE_EQ(labelHeight, 100);
    EXPECT_EQ(picture->pixelWidth(), 652);
    EXPECT_EQ(picture->pixelHeight(), 3393);  // 9 x (360 + 4.5) + 100 + 12 = 3392.5 points
    platform::writeFileAtomically((outputDir() / "video-detail-long-picture.png").string(), picture->pngData());
    screenshot("video-detail-share");
    // The photo detail offers its share sheet over the window: closed as the user would.
    ASSERT_TRUE(waitFor([] { return TestDriver::find("share.sheet") != nullptr; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("share.dismiss"));
    ASSERT_TRUE(waitFor([] { return TestDriver::find("share.sheet") == nullptr; }));

    // The Wi-Fi tip was shown once: another visit has none.
    albumNav()->popToRootViewController(false);
    ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
    auto* again = openEmergencyVideo(1);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->popTipView());
}

// Frame failures: whatever the reason, nine failures give one alert and an empty strip.
TEST_F(VideoDetailE2ETest, AFileThatGivesNoFramesShowsTheAlertOnce) {
    struct Case {
        const char* name;
        std::function<void(VideoDetailE2ETest&)> fault;
    };
    const std::vector<Case> cases = {
        {"file missing (404)",
         [](VideoDetailE2ETest& t) {
             sim::DownloadFaults gone;
             gone.status = 404;
             t.camera.setDownloadFaults("*", gone);
         }},
        {"not a video",
         [](VideoDetailE2ETest& t) {
             sim::DownloadFaults junk;
             junk.body = std::string(60000, 'x');
             t.camera.setDownloadFaults("*", junk);
         }},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(*this);
        auto* screen = openEmergencyVideo(0);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitFor([&] { return TestDriver::findByText(previewAlertText()); }));
        EXPECT_EQ(TestDriver::findAllByText(previewAlertText()).size(), 1u);
        EXPECT_TRUE(screen->mediaDataSourceArr().empty());
        ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
        // Sharing without frames asks to wait.
        ASSERT_TRUE(TestDriver::tapIdentifier("detail.share"));
        EXPECT_TRUE(waitFor([] { return shown("album_least_share_image_wait_download"); }));
        ASSERT_TRUE(TestDriver::tapIdentifier("detail.back"));
        ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
        camera.setDownloadFaults("*", std::nullopt);
    }
}

// A generator that answers a given duration and fails the frames it is told to fail.
class FakeGenerator : public platform::AssetImageGenerator {
public:
    FakeGenerator(double seconds, int failing, std::shared_ptr<std::atomic<int>> requests)
        : seconds_(seconds), failing_(failing), requests_(std::move(requests)) {}
    void setMaximumSize(platform::Size) override {}
    double duration() override { return seconds_; }
    std::optional<platform::Image> copyFrameAtTime(double, double*) override {
        ++*requests_;
        return std::nullopt;
    }
    void generateFramesAsynchronously(std::vector<double> times, Handler handler) override {
        *requests_ += static_cast<int>(times.size());
        int n = 0;
        for (double t : times) {
            if (n++ < failing_) {
                handler(t, std::nullopt, t, Result::Failed);
            } else {
                platform::Image frame(640, 360);
                frame.fill({std::uint8_t(n * 20), 0, 0, 255});
                handler(t, frame, t, Result::Succeeded);
            }
        }
    }
    void cancelAllFrameGeneration() override {}

private:
    double seconds_;
    int failing_;
    std::shared_ptr<std::atomic<int>> requests_;
};

// Frame failures: a duration of 0, unknown or not a number asks for nothing and counts as nine
// failures (one alert); nine failed frames give the alert once; fewer give a shorter strip.
TEST_F(VideoDetailE2ETest, FrameFailuresTable) {
    struct Case {
        const char* name;
        double seconds;
        int failing;
        int requests;
        bool alert;
        std::size_t frames;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"duration 0", 0, 0, 0, true, 0},
        {"duration unknown", nan, 0, 0, true, 0},
        {"duration negative", -3, 0, 0, true, 0},
        {"duration infinite", std::numeric_limits<double>::infinity(), 0, 0, true, 0},
        {"nine failures", 8, 9, 9, true, 0},
        {"eight failures", 8, 8, 9, false, 1},
        {"no failure", 8, 0, 9, false, 9},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto requests = std::make_shared<std::atomic<int>>(0);
        platform::AssetImageGenerator::setFactory([&c, requests](const std::string&) {
            return std::make_shared<FakeGenerator>(c.seconds, c.failing, requests);
        });
        auto* screen = openEmergencyVideo(0);
        ASSERT_TRUE(screen);
        if (c.alert) {
            ASSERT_TRUE(waitFor([] { return TestDriver::findByText(previewAlertText()) != nullptr; }));
        } else {
            ASSERT_TRUE(waitForFrames(screen, c.frames));
        }
        waitFor([] { return false; }, std::chrono::seconds(1));
        EXPECT_EQ(TestDriver::findAllByText(previewAlertText()).size(), c.alert ? 1u : 0u);
        EXPECT_EQ(requests->load(), c.requests);
        EXPECT_EQ(screen->mediaDataSourceArr().size(), c.frames);
        EXPECT_EQ(screen->thumDataSourceArr().size(), c.frames);
        if (c.alert) {
            ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
        }
        ASSERT_TRUE(TestDriver::tapIdentifier("detail.back"));
        ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
    }
}

// Download: the ring and the percentage follow the transfer; the file lands in the library with
// the camera's bytes, the downloaded copy goes. A second download asks first.
TEST_F(VideoDetailE2ETest, DownloadSavesTheVideoIntoTheLibraryAndASecondOneAsks) {
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    // The frames first: their reads of the file end before the download starts.
    ASSERT_TRUE(waitForFrames(screen));
    const auto& f = file("EMR", 1);
    throttle(f, 150000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    EXPECT_TRUE(screen->isDownloadingFile());
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->superview() && screen->downloadProgress()->progress() > 0.2f; }));
    EXPECT_TRUE(TestDriver::find("detail.cancelDownload"));
    EXPECT_FALSE(screen->downLoadButton()->superview());
    EXPECT_FALSE(screen->progressTipView()->isHidden());
    EXPECT_NE(screen->progressTipView()->titleStr(), "0.0%");
    EXPECT_EQ(screen->progressTipView()->titleStr().back(), '%');
    screenshot("video-detail-downloading");
    // Sharing asks first; "cancel" lets the download go on.
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.share"));
    ASSERT_TRUE(waitFor([] { return shown("album_video_download_sure_stop_share"); }));
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    EXPECT_TRUE(screen->isDownloadingFile());

    ASSERT_TRUE(waitFor([] { return shown("album_video_saved_system_album"); }, std::chrono::seconds(60)));
    slideIn();
    screenshot("video-detail-saved");
    {
        // The toast rests above the download button it reports on.
        const platform::View* note = TestDriver::findByText(L("album_video_saved_system_album"));
        ASSERT_TRUE(note && note->superview());
        const platform::Rect toast = note->superview()->convertRectTo(note->superview()->bounds(), nullptr);
        const platform::Rect button = screen->downLoadButton()->convertRectTo(screen->downLoadButton()->bounds(), nullptr);
        EXPECT_LE(toast.maxY(), button.minY()) << "the toast covers the button";
    }
    auto assets = libraryAssets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(fileBytes(assets[0].filePath), fileBytes(clip()));
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
    EXPECT_FALSE(screen->isDownloadingFile());
    EXPECT_TRUE(screen->downLoadButton()->superview());
    EXPECT_FALSE(screen->cancelDownloadButton()->superview());
    EXPECT_TRUE(screen->progressTipView()->isHidden());

    // Again: the question first; "cancel" touches nothing.
    camera.clearDownloads();
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([] { return shown("album_file_download_or_no"); }));
    EXPECT_TRUE(screen->isDownloadingFile());
    screenshot("video-detail-already-downloaded");
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    waitFor([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(screen->isDownloadingFile());
    EXPECT_TRUE(screen->downLoadButton()->superview());
    EXPECT_TRUE(fileRequests(f).empty());
    // "confirm" downloads it again.
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([] { return shown("album_file_download_or_no"); }));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    ASSERT_TRUE(waitFor([&] { return libraryAssets().size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(fileRequests(f).size(), 1u);
}

// The camera's 8 s video saved into the phone's photos shows one length on the phone page and
// in its player: the page's duration, and the player's remaining time once it is back at the
// start after playing to the end. While it plays, the right-hand label is the time left (three
// seconds in, 00:03 and 00:05), not the length.
TEST_F(VideoDetailE2ETest, ASavedVideoShowsOneLengthOnThePhonePageAndInItsPlayer) {
    KSPlatformMediaPlayer::install();
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([] { return shown("album_video_saved_system_album"); }, std::chrono::seconds(60)));
    ASSERT_EQ(libraryAssets().size(), 1u);
    ASSERT_TRUE(tapWhenReachable("detail.back"));
    ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));

    // The phone page lists the saved video with its length.
    ASSERT_TRUE(TestDriver::tapIdentifier("album-segment-2"));
    auto* local = albumRoot()->localPage();
    ASSERT_TRUE(local);
    ASSERT_TRUE(waitFor([&] {
        return local->mediaArray().size() == 1 && local->mediaArray()[0]->mediaType() == 1 &&
               TestDriver::find("album-local-cell-0") != nullptr;
    }));
    auto* cell = dynamic_cast<KSCarCameraAlbumCollectionCell*>(TestDriver::find("album-local-cell-0"));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(TestDriver::isVisible(cell->durationLabel()));
    const std::string length = cell->durationLabel().text();
    EXPECT_EQ(length, "00:08");
    screenshot("local-page-saved-video");

    // Its player: played and remaining time while it plays, the length when it is over.
    const auto labels = playToTheEnd("album-local-cell-0", "local-video-player");
    if (labels.noOpenGL) GTEST_SKIP() << "no OpenGL ES";
    EXPECT_EQ(labels.played, "00:00");
    EXPECT_EQ(labels.remaining, length);
}

// Files whose sound and picture differ in length: the phone page and the player both show the
// file's length, the longer of the two.
TEST_F(VideoDetailE2ETest, StreamsOfDifferentLengthsShowTheFilesLengthOnThePageAndInThePlayer) {
    struct Row {
        const char* name;
        double picture, sound;
    };
    // Newest first, as the phone page lists them.
    const Row rows[] = {
        {"2016_05_03 10:00:00.MP4", 2, 2},
        {"2016_05_02 10:00:00.MP4", 1, 2},  // the sound outlasts the picture
        {"2016_05_01 10:00:00.MP4", 2, 1},  // the picture outlasts the sound
    };
    const fs::path folder = fs::path(platform::Home::documents()) / "videoFile";
    fs::create_directories(folder);
    for (const auto& r : rows) {
        sim::SampleMediaOptions o;
        o.width = 320;
        o.height = 180;
        o.seconds = r.picture;
        o.audioSeconds = r.sound;
        std::string error;
        ASSERT_TRUE(sim::SampleMedia::writeFile((folder / r.name).string(), o, &error)) << error;
    }
    KSPlatformMediaPlayer::install();
    launch();
    ASSERT_TRUE(TestDriver::tap(*tabs()->tabBar().buttonAt(1)));
    ASSERT_TRUE(waitFor([&] { return TestDriver::tapIdentifier("album-segment-2"); }));
    auto* local = albumRoot()->localPage();
    ASSERT_TRUE(local);
    ASSERT_TRUE(waitFor([&] { return local->mediaArray().size() == std::size(rows) && TestDriver::find("album-local-cell-2"); }));
    screenshot("local-page-stream-lengths");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string id = "album-local-cell-" + std::to_string(i);
        ASSERT_EQ(fs::path(local->mediaArray()[i]->localURL()).filename().string(), rows[i].name);
        auto* cell = dynamic_cast<KSCarCameraAlbumCollectionCell*>(TestDriver::find(id));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->durationLabel().text(), "00:02");
        const auto labels = playToTheEnd(id, "local-video-player-" + std::to_string(i));
        if (labels.noOpenGL) GTEST_SKIP() << "no OpenGL ES";
        EXPECT_EQ(labels.played, "00:00");
        EXPECT_EQ(labels.remaining, "00:02");
        ASSERT_TRUE(waitFor([&] { return albumNav()->topViewController() == albumRoot() && !albumNav()->isTransitioning(); }));
    }
}

// Cancel asks and pauses; "cancel" resumes with a Range request from where it stopped and the
// saved video has the camera's bytes; "confirm" drops the partial file.
TEST_F(VideoDetailE2ETest, CancelThenResumeKeepsTheBytesAndConfirmDropsThePartialFile) {
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    // The frames first: their reads of the file end before the download starts.
    ASSERT_TRUE(waitForFrames(screen));
    const auto& f = file("EMR", 1);
    throttle(f, 100000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.15f; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.cancelDownload"));
    ASSERT_TRUE(waitFor([] { return shown("album_sure_cancel_task"); }));
    EXPECT_TRUE(KSAlbumDownloadManger::shareAlbumDownloadManager().isPaused());
    const float paused = screen->downloadProgress()->progress();
    const auto partial = fs::file_size(screen->mediaItem()->videoSavePath());
    EXPECT_GT(partial, 0u);
    screenshot("video-detail-cancel-question");
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > paused; }));
    throttle(f, 0);
    ASSERT_TRUE(waitFor([] { return shown("album_video_saved_system_album"); }, std::chrono::seconds(60)));
    const auto requests = fileRequests(f);
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(requests.back().status, 206);
    auto assets = libraryAssets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(fileBytes(assets[0].filePath), fileBytes(clip()));

    // Cancel confirmed: idle, partial file gone, nothing saved.
    throttle(f, 100000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([] { return shown("album_file_download_or_no"); }));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.1f; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.cancelDownload"));
    ASSERT_TRUE(waitFor([] { return shown("album_sure_cancel_task"); }));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    TestDriver::settle();
    EXPECT_FALSE(screen->isDownloadingFile());
    EXPECT_TRUE(screen->downLoadButton()->superview());
    EXPECT_FALSE(fs::exists(screen->mediaItem()->videoSavePath()));
    waitFor([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(libraryAssets().size(), 1u);
}

// A video the library does not take goes to Documents/videoFile under the camera's time, beside
// a clip of the same second (which stays), with the camera's bytes; the local album hears of it.
TEST_F(VideoDetailE2ETest, AVideoTheLibraryRefusesIsKeptInTheAppFolder) {
    // The emergency videos serve bytes no player reads.
    for (auto& f : files)
        if (f.fpath.find("EMR") != std::string::npos) {
            f.content = "synthetic";
            f.size = 300000;
        }
    camera.setFiles(files);
    files = camera.state().files;
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    // No frames from such a file: the alert comes first.
    ASSERT_TRUE(waitFor([] { return TestDriver::findByText(previewAlertText()); }));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    const auto& f = file("EMR", 1);
    const fs::path target = fs::path(platform::Home::documents()) / "videoFile" / (std::string(f.time).replace(4, 1, "_").replace(7, 1, "_") + ".MP4");
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "an older video of the same second";
    int notified = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, KSLocalAlbumMedia::kSandBoxFileChangeNotification, [&](const platform::Notification&) { ++notified; });
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([] { return shown("album_video_saved_local_album"); }, std::chrono::seconds(60)));
    slideIn();
    screenshot("video-detail-saved-in-app-folder");
    EXPECT_EQ(target.filename().string().substr(0, 10), "2016_05_04");
    EXPECT_EQ(fileBytes(target.string()), "an older video of the same second");
    const fs::path kept = target.parent_path() / (target.stem().string() + " (2).MP4");
    ASSERT_TRUE(fs::exists(kept));
    std::string expected;
    sim::FileContent::read(f, 0, static_cast<std::size_t>(f.size), expected);
    EXPECT_EQ(fileBytes(kept.string()), expected);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(libraryAssets().empty());
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// No photo-library access: the base's alert. Less free space than the file: a toast and nothing
// downloaded. No free-space figure at all
// does not stop the download.
TEST_F(VideoDetailE2ETest, NoAccessOrNoSpaceRefusesAndUnknownSpaceDoesNot) {
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    camera.clearDownloads();
    const auto& f = file("EMR", 1);
    // No photo-library access: the base screen's alert, nothing else.
    platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Denied);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    EXPECT_TRUE(waitFor([] { return shown("album_deny_alert_and_open_setting"); }));
    EXPECT_FALSE(screen->isDownloadingFile());
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    KSMediaDetailViewController::setFreeSpaceSourceForTesting([] { return std::optional<std::uint64_t>(1000); });
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    EXPECT_TRUE(waitFor([] { return shown("album_system_no_space_download_failed"); }));
    slideIn();
    screenshot("video-detail-no-space");
    EXPECT_FALSE(screen->isDownloadingFile());
    EXPECT_TRUE(screen->downLoadButton()->superview());
    EXPECT_TRUE(fileRequests(f).empty());

    KSMediaDetailViewController::setFreeSpaceSourceForTesting([] { return std::optional<std::uint64_t>(); });
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    EXPECT_TRUE(screen->isDownloadingFile());
    EXPECT_TRUE(waitFor([] { return shown("album_video_saved_system_album"); }, std::chrono::seconds(60)));
    EXPECT_EQ(libraryAssets().size(), 1u);
}

// Delete: the camera is asked one second after the confirmation, 4009 for an emergency video
// and 4003 for a loop video; a refusal keeps the screen and the file.
TEST_F(VideoDetailE2ETest, DeleteAsksTheCameraAfterOneSecondAndHandlesARefusal) {
    struct Case {
        const char* name;
        bool emergency;
        bool refused;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"emergency refused", true, true, "4009"},
        {"loop refused", false, true, "4003"},
        {"emergency removed", true, false, "4009"},
        {"loop removed", false, false, "4003"},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setCommandStatus(c.code, c.refused ? std::optional<int>(-1) : std::nullopt);
        auto* screen = c.emergency ? openEmergencyVideo(0) : openLoopVideo();
        ASSERT_TRUE(screen);
        auto record = screen->mediaItem();
        ASSERT_TRUE(TestDriver::tapIdentifier("detail.delete"));
        ASSERT_TRUE(waitFor([] { return shown("album_file_will_delete"); }));
        camera.clearRequests();
        ASSERT_TRUE(TestDriver::tapKey("app_delete"));
        TestDriver::settle();
        EXPECT_TRUE(platform::ProgressHUD::find(*app->window()) || platform::ProgressHUD::find(screen->view()));
        platform::RunLoop::main().advance(std::chrono::milliseconds(990));
        TestDriver::settle();
        EXPECT_EQ(commandsWith(std::string("cmd=") + c.code), 0u);
        platform::RunLoop::main().advance(std::chrono::milliseconds(10));
        ASSERT_TRUE(waitFor([&] { return commandsWith(std::string("cmd=") + c.code) == 1; }));
        // The camera's own path, backslashes escaped.
        EXPECT_EQ(commandsWith("str=A:%5CCARDV%5C"), 1u);
        if (c.refused) {
            ASSERT_TRUE(waitFor([] { return shown("album_image_delete_fail"); }));
            EXPECT_EQ(detail(), screen);
            EXPECT_FALSE(platform::ProgressHUD::find(*app->window()));
            slideIn();
            screenshot(std::string("video-detail-delete-refused-") + c.code);
            ASSERT_TRUE(TestDriver::tapIdentifier("detail.back"));
            ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
            auto& catalogue = KSAlbumFileManger::shareFileManager();
            std::size_t left = 0;
            if (auto list = catalogue.emergencyVideoFile()) left += std::count(list->begin(), list->end(), record);
            if (auto* days = catalogue.loopVideoFile())
                for (const auto& [day, list] : *days) left += std::count(list.begin(), list.end(), record);
            EXPECT_EQ(left, 0u);
        }
    }
}

// Leaving mid-download: the back button asks, and confirming stops the download and leaves.
// A screen that stays (an alert over it) keeps downloading and saves once. A screen sent back
// by a lost camera abandons its download: nothing of it is ever saved or reaches the next
// screen's ring.
TEST_F(VideoDetailE2ETest, LeavingMidDownloadAbandonsItAndStayingSavesOnce) {
    launch();
    const auto& f = file("EMR", 1);
    const auto& g = file("EMR", 0);

    // The back button: the question, "confirm" leaves and drops the partial file.
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    throttle(f, 60000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.05f; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.back"));
    ASSERT_TRUE(waitFor([] { return shown("album_sure_cancel_task"); }));
    screenshot("video-detail-leave-question");
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
    EXPECT_FALSE(KSAlbumDownloadManger::shareAlbumDownloadManager().isDownloading());
    EXPECT_TRUE(libraryAssets().empty());

    // An alert over the screen (delete pressed during the download): the download goes on,
    // saves once and tells once.
    throttle(f, 0);
    screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    throttle(f, 150000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.05f; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.delete"));
    ASSERT_TRUE(waitFor([] { return shown("album_downloading_can_not_delete"); }));
    screenshot("video-detail-no-delete-while-downloading");
    ASSERT_TRUE(waitFor([&] { return libraryAssets().size() == 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitFor([] { return shown("album_video_saved_system_album"); }));
    EXPECT_EQ(TestDriver::findAllByText(L("album_video_saved_system_album")).size(), 1u);
    ASSERT_TRUE(TestDriver::tapKey("album_ok"));
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
    EXPECT_EQ(detail(), screen);
    EXPECT_FALSE(screen->isDownloadingFile());

    // The camera lost while a download runs: the screen goes back and its download is abandoned.
    const auto records = *KSAlbumFileManger::shareFileManager().emergencyVideoFile();
    KSAlbumDownloadManger::shareAlbumDownloadManager().removeDownloadedMediaInfo();
    throttle(f, 60000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.05f; }));
    const auto requestsBefore = fileRequests(f).size();
    platform::NotificationCenter::defaultCenter().post(
        KSCarCameraNotification::kName,
        nlohmann::json{{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypeConnectFailed}});
    ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning(); }));
    EXPECT_FALSE(KSAlbumDownloadManger::shareAlbumDownloadManager().isDownloading());
    EXPECT_EQ(filesIn(downloadFolder()), 0u);

    // The next screen's download of another file hears only its own transfer and saves once.
    KSAlbumDownloadManger::Video other;
    for (const auto& r : records)
        if (r->videoName() == g.name) other = r;
    ASSERT_TRUE(other);
    throttle(g, 150000);
    auto next = KSMediaDetailViewController::openFrom(*albumRoot(), other);
    ASSERT_TRUE(next);
    ASSERT_TRUE(waitFor([&] { return next->isVisible() && !albumNav()->isTransitioning(); }));
    ASSERT_TRUE(waitForFrames(next.get()));
    std::vector<float> seen;
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor(
        [&] {
            seen.push_back(next->downloadProgress()->progress());
            return shown("album_video_saved_system_album");
        },
        std::chrono::seconds(60)));
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i] != 0) {
            EXPECT_GE(seen[i], seen[i - 1]) << i;
        }
    slideIn();
    screenshot("video-detail-next-screen-saved");
    waitFor([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(libraryAssets().size(), 2u);
    EXPECT_EQ(fileRequests(f).size(), requestsBefore);
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
}

// Leaving the camera's Wi-Fi mid-download: the base sends the screen back (the live tab shows,
// the album returns to its root) and the download goes with it; nothing is saved later.
TEST_F(VideoDetailE2ETest, LeavingTheCameraWiFiMidDownloadAbandonsIt) {
    launch();
    const auto& f = file("EMR", 1);
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    throttle(f, 60000);
    ASSERT_TRUE(tapWhenReachable("detail.download"));
    ASSERT_TRUE(waitFor([&] { return screen->downloadProgress()->progress() > 0.05f; }));
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("Home"), std::string("00:11:22:33:44:55")));
    DDBaseScreenHooks::shared().cameraWiFiCheck = [] { return false; };
    platform::NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
    ASSERT_TRUE(waitFor([&] { return albumNav()->viewControllers().size() == 1 && !albumNav()->isTransitioning(); }));
    EXPECT_EQ(tabs()->selectedIndex(), 2u);
    EXPECT_FALSE(KSAlbumDownloadManger::shareAlbumDownloadManager().isDownloading());
    EXPECT_EQ(filesIn(downloadFolder()), 0u);
    const auto requests = fileRequests(f).size();
    waitFor([] { return false; }, std::chrono::seconds(3));
    EXPECT_TRUE(libraryAssets().empty());
    EXPECT_EQ(fileRequests(f).size(), requests);
    EXPECT_FALSE(shown("album_video_saved_system_album"));
}

// Leaving while the camera has not answered the frames yet: the blocked read gives up at once,
// no alert comes, and the next screen's frames come as usual.
TEST_F(VideoDetailE2ETest, LeavingWhileFramesAreComingStopsTheExtraction) {
    launch();
    sim::DownloadFaults stall;
    stall.stallAfter = 0;
    stall.stallMs = std::chrono::milliseconds(60000);
    camera.setDownloadFaults(sim::FileService::servedPath(file("EMR", 1).fpath), stall);
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    std::weak_ptr<platform::ViewController> gone = screen->shared_from_this();
    ASSERT_TRUE(waitFor([&] { return !fileRequests(file("EMR", 1)).empty(); }));
    ASSERT_TRUE(TestDriver::tapIdentifier("detail.back"));
    ASSERT_TRUE(waitFor([&] { return !detail() && !albumNav()->isTransitioning() && gone.expired(); }));
    waitFor([] { return false; }, std::chrono::seconds(2));
    EXPECT_FALSE(TestDriver::findByText(previewAlertText()));
    auto* next = openEmergencyVideo(1);
    ASSERT_TRUE(next);
    EXPECT_TRUE(waitForFrames(next));
}

// A download that fails (a refused answer, a body cut short, an answer too small to be the
// file) tells so and returns to idle without a partial file.
TEST_F(VideoDetailE2ETest, AFailedDownloadTellsAndLeavesNoPartialFile) {
    struct Case {
        const char* name;
        sim::DownloadFaults fault;
    };
    std::vector<Case> cases(3);
    cases[0].name = "refused (500)";
    cases[0].fault.status = 500;
    cases[1].name = "cut short";
    cases[1].fault.truncateAfter = 200000;
    cases[2].name = "too small";
    cases[2].fault.body = std::string(1000, 'x');
    launch();
    auto* screen = openEmergencyVideo(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForFrames(screen));
    const auto& f = file("EMR", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setDownloadFaults(sim::FileService::servedPath(f.fpath), c.fault);
        ASSERT_TRUE(tapWhenReachable("detail.download"));
        ASSERT_TRUE(waitFor([] { return shown("album_video_download_failed"); }));
        EXPECT_FALSE(screen->isDownloadingFile());
        EXPECT_TRUE(screen->downLoadButton()->superview());
        EXPECT_FALSE(screen->cancelDownloadButton()->superview());
        EXPECT_EQ(filesIn(downloadFolder()), 0u);
        EXPECT_TRUE(libraryAssets().empty());
        ASSERT_TRUE(waitFor([] { return !shown("album_video_download_failed"); }));
    }
}

}  // namespace
