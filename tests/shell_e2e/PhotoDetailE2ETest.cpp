// The photo detail screen in the running app against the camera simulator: a photo of the
// emergency page loads from the camera, is saved into the phone's photo library (downloaded
// first, with a ring, cancel and resume, when its picture did not load) and deleted on the
// camera; a photo of the phone's library zooms, shares and is deleted from the library.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSSegmentedViewController.h"
#include "share/KSShareView.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FileService.h"
#include "sim/server/ServerSim.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/ServerSimMapping.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::Localization;
using platform::TestDriver;
namespace fs = std::filesystem;

namespace {

class PhotoDetailE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        platform::RunLoop::main().setVirtualTime(true);
        platform::Device::setSystemVersion("9.3");
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
        KSUserDefaultsUtils::saveValue("V-0.07.030", "firmware_version");
    }
    void TearDown() override {
        harness.stop();
        TestHome::TearDown();
    }
    // A returning user's launch, as the executable launches the app.
    void launch() {
        testing_support::AppHarness::storeReturningUser();
        ASSERT_TRUE(harness.launch());
        TestDriver::settle();
        // What the live view leaves once it linked the camera: the flag, the card, and the
        // camera's event socket open (the album tab shows no connection without it).
        KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
        KSUserDefaultsUtils::saveBoolValue(camera.state().cardPresent, KSCarCameraCommand::kSDCardInsertedKey);
        auto connected = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
        ASSERT_TRUE(waitFor([&] { return *connected && camera.events().connectionCount() == 1; }));
    }
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    KSSegmentedViewController* albumRoot() const {
        return dynamic_cast<KSSegmentedViewController*>(tabs()->ksSegmentedViewController().get());
    }
    platform::NavigationController* albumNav() const { return albumRoot() ? albumRoot()->navigationController() : nullptr; }
    KSMediaDetailImageViewController* photoScreen() const {
        auto* nav = albumNav();
        return nav ? dynamic_cast<KSMediaDetailImageViewController*>(nav->topViewController()) : nullptr;
    }
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15)) {
        return platform::RunLoop::main().runUntil(
            [&] {
                platform::RunLoop::main().advance(std::chrono::milliseconds(50));
                TestDriver::settle();
                return done();
            },
            limit);
    }
    std::size_t requestsWith(const std::string& part) const {
        const auto all = camera.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        for (auto& v : app->window()->subviews())
            if (auto* t = dynamic_cast<QuickNoteView*>(v.get())) out.push_back(t->textLabel().text());
        return out;
    }
    bool toasted(const std::string& key) const {
        const auto t = toasts();
        return std::find(t.begin(), t.end(), Localization::string(key)) != t.end();
    }
    // Lets the shown toasts go.
    void clearToasts() {
        platform::RunLoop::main().advance(std::chrono::seconds(4));
        TestDriver::settle();
    }
    static std::size_t libraryCount() {
        std::optional<std::size_t> n;
        KSCarCameraLocalAlbumManager::shareInstance().getAllMediaDataWithAlbum(
            [&](std::vector<platform::PhotoAsset> items, const std::optional<platform::Error>&) { n = items.size(); });
        waitFor([&] { return n.has_value(); });
        return n.value_or(0);
    }
    // The emergency page's first photo (the album tab shown).
    std::shared_ptr<KSCarCameraVideo> firstPhotoRecord() {
        showAlbumTab();
        const auto& media = albumRoot()->emergencyPage()->mediaArray();
        auto it = std::find_if(media.begin(), media.end(), [](const auto& v) { return v->mediaType() == 1; });
        return it == media.end() ? nullptr : *it;
    }
    // Opens the emergency page's first photo by a tap on its cell; returns its record.
    std::shared_ptr<KSCarCameraVideo> openCameraPhoto() {
        auto record = firstPhotoRecord();
        if (!record) return nullptr;
        auto* page = albumRoot()->emergencyPage();
        const auto& media = page->mediaArray();
        const auto index = std::find(media.begin(), media.end(), record) - media.begin();
        auto* cell = page->collectionView()->cellForItem({0, static_cast<int>(index)});
        if (!cell || !TestDriver::tap(*cell)) return nullptr;
        EXPECT_TRUE(waitFor([&] { return photoScreen() != nullptr; }));
        advance(1);  // the push
        return record;
    }
    // The camera photo's load failed: the screen shows its empty 16:9 area.
    static bool waitForNoPicture(KSMediaDetailImageViewController& photo) {
        return waitFor([&] {
            const auto b = photo.imageView()->bounds();
            return !photo.imageView()->image() && b.height() == b.width() * 0.5625;
        });
    }
    static std::string servedPath(const std::shared_ptr<KSCarCameraVideo>& record) {
        return sim::FileService::servedPath(record->originalPath());
    }
    // Shows the album tab with its emergency page listed.
    void showAlbumTab() {
        if (tabs()->selectedIndex() == 1) return;
        auto* button = tabs()->tabBar().buttonAt(1);
        ASSERT_TRUE(button && TestDriver::tap(*button));
        auto* page = albumRoot()->emergencyPage();
        ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 5 && !platform::ProgressHUD::find(*app->window()); }));
    }
    // Pushes a library photo's screen onto the album tab.
    KSMediaDetailImageViewController* openLibraryPhoto(const platform::PhotoAsset& asset) {
        showAlbumTab();
        auto screen = std::make_shared<KSMediaDetailImageViewController>(asset, false);
        albumNav()->pushViewController(screen, true);
        advance(1);
        return photoScreen();
    }
    // A picture saved into the app's album of the library.
    static platform::PhotoAsset savedPicture(int width, int height) {
        auto image = std::make_shared<platform::Image>(width, height);
        image->fill({40, 120, 200, 255});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 4; ++x) image->setPixel(x, y, {230, 180, 40, 255});
        std::optional<platform::PhotoAsset> saved;
        KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
            image, [&](bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>& a) {
                saved = a ? a : std::optional<platform::PhotoAsset>(platform::PhotoAsset{});
            });
        waitFor([&] { return saved.has_value(); });
        return saved.value_or(platform::PhotoAsset{});
    }
    static void advance(double seconds) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
        TestDriver::settle();
    }
    static fs::path outputDir() {
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        fs::path out = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "shell_e2e";
        fs::create_directories(out);
        return out;
    }
    static void screenshot(const std::string& name) {
        TestDriver::settle();
        EXPECT_TRUE(platform::Renderer::screenshotScreen((outputDir() / (name + ".png")).string()));
    }

    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    sim::CameraSim& camera = harness.camera;
    std::shared_ptr<AppDelegate>& app = harness.app;
};

// A camera photo loads from the camera, is saved from the picture on the screen, and a second
// save of it in the same run asks first.
TEST_F(PhotoDetailE2ETest, CameraPhotoLoadsAndSavesAndASecondSaveAsks) {
    launch();
    auto record = openCameraPhoto();
    ASSERT_TRUE(record);
    auto* photo = photoScreen();
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->canPopWithBase());
    EXPECT_EQ(photo->title(), Localization::string("album_image_look"));
    EXPECT_FALSE(TestDriver::isVisible(tabs()->tabBar()));
    ASSERT_TRUE(waitFor([&] { return photo->imageView()->image() != nullptr; }));
    EXPECT_TRUE(TestDriver::find("photo-detail-share"));
    EXPECT_TRUE(TestDriver::find("photo-detail-delete"));
    screenshot("photo-detail-camera");

    auto* save = TestDriver::find("photo-detail-save");
    ASSERT_TRUE(save);
    ASSERT_TRUE(TestDriver::tap(*save));
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_success"); }));
    EXPECT_TRUE(photo->saveButton()->isEnabled());
    {
        // The toast keeps clear of the save button it reports on.
        const platform::View* note = TestDriver::findByText(Localization::string("album_image_save_success"));
        ASSERT_TRUE(note && note->superview());
        const platform::Rect toast = note->superview()->convertRectTo(note->superview()->bounds(), nullptr);
        const platform::Rect button = save->convertRectTo(save->bounds(), nullptr);
        EXPECT_TRUE(toast.intersection(button).isEmpty());
    }
    EXPECT_EQ(libraryCount(), 1u);
    EXPECT_TRUE(KSAlbumDownloadManger::shareAlbumDownloadManager().checkMediaFileIsDownloaded(record));
    // Saved from the screen: no download of the file.
    const auto served = camera.downloads();
    EXPECT_TRUE(std::none_of(served.begin(), served.end(), [](const sim::DownloadRecord& r) { return !r.range.empty(); }));
    clearToasts();

    // The second time: asked first; cancel saves nothing, confirm saves again.
    ASSERT_TRUE(TestDriver::tap(*save));
    ASSERT_TRUE(TestDriver::findByKey("album_file_downloaded"));
    advance(0.5);  // the alert or toast comes in
    screenshot("photo-detail-already-downloaded");
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    advance(1);
    EXPECT_EQ(libraryCount(), 1u);
    ASSERT_TRUE(TestDriver::tap(*save));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_success"); }));
    EXPECT_EQ(libraryCount(), 2u);
    clearToasts();

    // After a network change the run's list is empty: no question.
    KSAlbumDownloadManger::shareAlbumDownloadManager().removeDownloadedMediaInfo();
    ASSERT_TRUE(TestDriver::tap(*save));
    EXPECT_FALSE(TestDriver::findByKey("album_file_downloaded"));
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_success"); }));
    EXPECT_EQ(libraryCount(), 3u);
}

// A photo whose picture did not load: sharing says so; saving downloads it with a ring. A cancel
// answered "cancel" resumes with a Range request from where it paused and the whole photo is
// saved; answered "confirm" it stops and deletes the partial file.
TEST_F(PhotoDetailE2ETest, UnloadedCameraPhotoDownloadsWithCancelAndResume) {
    launch();
    auto record = firstPhotoRecord();
    ASSERT_TRUE(record);
    sim::DownloadFaults missing;
    missing.status = 404;
    camera.setDownloadFaults(servedPath(record), missing);
    ASSERT_EQ(openCameraPhoto(), record);
    auto* photo = photoScreen();
    ASSERT_TRUE(photo);
    ASSERT_TRUE(waitForNoPicture(*photo));
    EXPECT_FALSE(photo->imageView()->image());
    EXPECT_NEAR(photo->imageView()->bounds().height(), photo->imageView()->bounds().width() * 0.5625, 1e-9);
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-share"));
    EXPECT_TRUE(toasted("album_downloaded_share"));
    clearToasts();
    // Without a picture a single tap leaves the bars.
    ASSERT_TRUE(TestDriver::tap(*photo->scrollView()));
    advance(0.5);
    EXPECT_FALSE(albumNav()->isNavigationBarHidden());

    // The camera sends 250,000 bytes, then nothing for a long while.
    sim::DownloadFaults stall;
    stall.stallAfter = 250000;
    stall.stallMs = std::chrono::milliseconds(60000);
    camera.setDownloadFaults(servedPath(record), stall);
    camera.clearDownloads();
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-save"));
    EXPECT_FALSE(photo->saveButton()->superview());
    EXPECT_EQ(photo->cancelDownloadButton()->superview(), &photo->view());
    ASSERT_TRUE(waitFor([&] { return photo->downloadProgress()->progress() >= 250000.0f / 412345 - 1e-3f; }));
    EXPECT_EQ(photo->downloadProgress()->superview(), photo->cancelDownloadButton());
    screenshot("photo-detail-downloading");

    // Cancel, then "cancel": the download goes on from where it was.
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-progress"));
    ASSERT_TRUE(TestDriver::findByKey("album_sure_cancel_task"));
    EXPECT_TRUE(KSAlbumDownloadManger::shareAlbumDownloadManager().isPaused());
    advance(0.5);  // the alert or toast comes in
    screenshot("photo-detail-cancel-question");
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_success"); }));
    // The photo's own requests (thumbnails of the page underneath come and go): the first in
    // full, the second from where it paused.
    std::vector<sim::DownloadRecord> photoRequests;
    for (const auto& r : camera.downloads())
        if (r.target == servedPath(record)) photoRequests.push_back(r);
    ASSERT_EQ(photoRequests.size(), 2u);
    EXPECT_EQ(photoRequests[0].range, "");
    EXPECT_EQ(photoRequests[1].range, "bytes=250000-");
    EXPECT_EQ(photoRequests[1].status, 206);
    EXPECT_EQ(libraryCount(), 1u);
    // The saved picture is the camera's whole photo.
    EXPECT_TRUE(photo->imageView()->image());
    EXPECT_EQ(photo->saveButton()->superview(), &photo->view());
    EXPECT_FALSE(photo->cancelDownloadButton()->superview());
    EXPECT_FALSE(fs::exists(record->videoSavePath()));
    screenshot("photo-detail-saved-after-download");
    clearToasts();
}

TEST_F(PhotoDetailE2ETest, CancellingADownloadForGoodDeletesThePartialFile) {
    launch();
    auto record = firstPhotoRecord();
    ASSERT_TRUE(record);
    sim::DownloadFaults missing;
    missing.status = 404;
    camera.setDownloadFaults(servedPath(record), missing);
    ASSERT_EQ(openCameraPhoto(), record);
    auto* photo = photoScreen();
    ASSERT_TRUE(waitForNoPicture(*photoScreen()));
    sim::DownloadFaults stall;
    stall.stallAfter = 100000;
    stall.stallMs = std::chrono::milliseconds(60000);
    camera.setDownloadFaults(servedPath(record), stall);
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-save"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(record->videoSavePath()) && fs::file_size(record->videoSavePath()) >= 100000; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-cancel-download"));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    advance(1);
    EXPECT_FALSE(fs::exists(record->videoSavePath()));
    EXPECT_EQ(photo->saveButton()->superview(), &photo->view());
    EXPECT_FALSE(photo->cancelDownloadButton()->superview());
    EXPECT_FLOAT_EQ(photo->downloadProgress()->progress(), 0);
    EXPECT_FALSE(KSAlbumDownloadManger::shareAlbumDownloadManager().isDownloading());
    EXPECT_EQ(libraryCount(), 0u);
}

// Leaving the screen does not stop its download: the photo is still saved, and reported once.
TEST_F(PhotoDetailE2ETest, ADownloadOutlivesTheScreenAndSavesOnce) {
    launch();
    auto record = firstPhotoRecord();
    ASSERT_TRUE(record);
    sim::DownloadFaults missing;
    missing.status = 404;
    camera.setDownloadFaults(servedPath(record), missing);
    ASSERT_EQ(openCameraPhoto(), record);
    ASSERT_TRUE(waitForNoPicture(*photoScreen()));
    sim::DownloadFaults slow;
    slow.rate = 400000;  // about a second for the photo
    camera.setDownloadFaults(servedPath(record), slow);
    std::weak_ptr<platform::ViewController> screen = photoScreen()->shared_from_this();
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-save"));
    albumNav()->popViewController(false);
    advance(0.1);
    EXPECT_FALSE(photoScreen());
    EXPECT_FALSE(screen.expired());  // the download holds it
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_success"); }));
    advance(1);
    const auto t = toasts();
    EXPECT_EQ(std::count(t.begin(), t.end(), Localization::string("album_image_save_success")), 1);
    EXPECT_EQ(libraryCount(), 1u);
    EXPECT_FALSE(fs::exists(record->videoSavePath()));
}

// A screen that goes while its question is open takes the question with it.
TEST_F(PhotoDetailE2ETest, LeavingClosesTheScreensOwnAlert) {
    launch();
    ASSERT_TRUE(openCameraPhoto());
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-delete"));
    ASSERT_TRUE(TestDriver::findByKey("album_image_delete_sure"));
    camera.clearRequests();
    albumNav()->popViewController(false);
    advance(1);
    EXPECT_FALSE(TestDriver::findByKey("album_image_delete_sure"));
    EXPECT_EQ(requestsWith("cmd=4003"), 0u);
}

// A download that ends in bytes that are no picture: the failed-save toast, the file deleted,
// the save button back, nothing in the library.
TEST_F(PhotoDetailE2ETest, ADownloadedPhotoThatIsNoPictureIsReportedAndDeleted) {
    auto files = sim::CameraState::sampleFiles(3, 3, 2);
    for (auto& f : files)
        if (f.name.find(".JPG") != std::string::npos) f.content = "synthetic";
    camera.setFiles(files);
    launch();
    auto record = openCameraPhoto();
    ASSERT_TRUE(record);
    auto* photo = photoScreen();
    ASSERT_TRUE(waitForNoPicture(*photoScreen()));
    EXPECT_FALSE(photo->imageView()->image());
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-save"));
    ASSERT_TRUE(waitFor([&] { return toasted("album_image_save_failed"); }));
    EXPECT_FALSE(fs::exists(record->videoSavePath()));
    EXPECT_EQ(photo->saveButton()->superview(), &photo->view());
    EXPECT_FALSE(photo->cancelDownloadButton()->superview());
    EXPECT_EQ(libraryCount(), 0u);
    advance(0.5);  // the alert or toast comes in
    screenshot("photo-detail-not-a-picture");
}

// Delete on the camera: 4003 with the camera path, then the list again and back; a refusal
// keeps the screen with a toast.
TEST_F(PhotoDetailE2ETest, DeletingACameraPhotoAndTheCamerasRefusal) {
    struct Case {
        const char* name;
        std::optional<int> status;
        bool popped;
    };
    for (const Case& c : {Case{"refused", -1, false}, Case{"deleted", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        if (!app) launch();
        else albumNav()->popToRootViewController(false);
        camera.setCommandStatus("4003", c.status);
        auto record = openCameraPhoto();
        ASSERT_TRUE(record);
        camera.clearRequests();
        ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-delete"));
        ASSERT_TRUE(TestDriver::findByKey("album_image_delete_sure"));
        if (c.popped) {
            advance(0.5);
            screenshot("photo-detail-delete-question");
        }
        ASSERT_TRUE(TestDriver::tapKey("app_delete"));
        ASSERT_TRUE(waitFor([&] { return requestsWith("cmd=4003") > 0; }));
        if (c.popped) {
            ASSERT_TRUE(waitFor([&] { return requestsWith("cmd=3015") > 0 && !photoScreen(); }));
            advance(1);  // the pop
            const auto codes = camera.commandCodes();
            const auto del = std::find(codes.begin(), codes.end(), "4003");
            ASSERT_NE(del, codes.end());
            EXPECT_NE(std::find(del, codes.end(), "3015"), codes.end());  // the list after the removal
        } else {
            ASSERT_TRUE(waitFor([&] { return toasted("album_image_delete_fail"); }));
            EXPECT_TRUE(photoScreen());
            EXPECT_EQ(requestsWith("cmd=3015"), 0u);
            clearToasts();
        }
    }
}

// The largest zoom fills the other direction of the screen at least (a 375 x 667 scroll view).
TEST_F(PhotoDetailE2ETest, ZoomLimitsFollowThePicturesShape) {
    launch();
    auto* photo = openLibraryPhoto(savedPicture(64, 48));
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->scrollView()->bounds().size, platform::Size(375, 667));
    struct Case {
        int w, h;
        double maxScale;
    };
    for (const Case& c : {Case{1000, 2000, 2.5}, Case{200, 1000, 375.0 / (667.0 * 200 / 1000)},
                          Case{4000, 1000, 667.0 / 93.75}, Case{1200, 1000, 2.5}, Case{1000, 1000, 2.5}}) {
        photo->setImage(platform::Picture::make(platform::Image(c.w, c.h)));
        EXPECT_NEAR(photo->maxScale(), c.maxScale, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(photo->scrollView()->maximumZoomScale(), c.maxScale, 1e-9);
    }
    // No picture: an empty 16:9 area, the default limit.
    photo->setImage(nullptr);
    EXPECT_DOUBLE_EQ(photo->maxScale(), 2.5);
    EXPECT_EQ(photo->imageView()->bounds().size, platform::Size(375, 375 * 0.5625));
}

// A library photo: double taps and pinches zoom, single taps hide and bring back the bars,
// the share sheet and the activity sheet take the picture, and deleting on a "9.3" phone asks
// the library, then goes back and removes the long-picture copy.
TEST_F(PhotoDetailE2ETest, LibraryPhotoZoomsSharesAndIsDeleted) {
    launch();
    const auto asset = savedPicture(1600, 400);  // a panorama: the double tap fills the height
    ASSERT_FALSE(asset.url.empty());
    // The full-quality copy a long share picture leaves is shown in place of the library's bytes.
    const fs::path copy = fs::path(platform::Home::documents()) / "shareVideoImage" / asset.fileName;
    fs::create_directories(copy.parent_path());
    {
        platform::Image red(1600, 400);
        red.fill({220, 30, 30, 255});
        for (int y = 0; y < 400; ++y)
            for (int x = 100; x < 1600; x += 200)
                for (int d = 0; d < 40; ++d) red.setPixel(x + d, y, {250, 250, 250, 255});
        const auto jpeg = red.jpegData(0.9);
        ASSERT_TRUE(platform::writeFileAtomically(copy.string(), jpeg));
    }
    auto* photo = openLibraryPhoto(asset);
    ASSERT_TRUE(photo);
    EXPECT_FALSE(photo->canPopWithBase());
    EXPECT_FALSE(photo->saveButton());
    ASSERT_TRUE(photo->imageView()->image());
    EXPECT_GT(photo->imageView()->image()->bitmap().pixel(10, 10).r, 200);  // the copy, not the library's yellow
    const double maxScale = 667.0 / (375.0 * 400 / 1600);
    EXPECT_NEAR(photo->maxScale(), maxScale, 1e-9);
    screenshot("photo-detail-library");

    // Double tap: to the largest zoom, then back; the picture stays in the middle.
    auto& image = *photo->imageView();
    ASSERT_TRUE(TestDriver::doubleTap(image));
    advance(0.5);
    EXPECT_NEAR(photo->scrollView()->zoomScale(), maxScale, 1e-9);
    EXPECT_NEAR(photo->currentScale(), maxScale, 1e-9);
    // The content is exactly the fitted picture: 375 x 93.75 points at this scale.
    EXPECT_NEAR(photo->scrollView()->contentSize().height, 667, 1e-6);
    EXPECT_NEAR(photo->scrollView()->contentSize().width, 375 * maxScale, 1e-6);
    EXPECT_TRUE(TestDriver::isVisible(*TestDriver::find("photo-detail-share")));  // a double tap leaves the bars
    screenshot("photo-detail-library-zoomed");
    ASSERT_TRUE(TestDriver::doubleTap(*photo->scrollView()));
    advance(0.5);
    EXPECT_DOUBLE_EQ(photo->scrollView()->zoomScale(), 1);
    EXPECT_DOUBLE_EQ(photo->currentScale(), 1);
    // A pinch to 1.5; the next double tap goes back to 1.
    ASSERT_TRUE(TestDriver::pinch(*photo->scrollView(), 1.5));
    EXPECT_NEAR(photo->scrollView()->zoomScale(), 1.5, 1e-9);
    EXPECT_NEAR(photo->currentScale(), 1.5, 1e-9);
    ASSERT_TRUE(TestDriver::doubleTap(*photo->scrollView()));
    advance(0.5);
    EXPECT_DOUBLE_EQ(photo->scrollView()->zoomScale(), 1);

    // Single taps: the bars and the status bar go, then come back; the picture does not move.
    auto* nav = albumNav();
    const platform::Rect before = photo->scrollView()->convertRectTo(photo->scrollView()->bounds(), nullptr);
    ASSERT_TRUE(TestDriver::tap(*photo->scrollView()));
    EXPECT_FALSE(nav->isNavigationBarHidden());  // waits for a second tap first
    advance(0.4);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    EXPECT_EQ(photo->scrollView()->convertRectTo(photo->scrollView()->bounds(), nullptr), before);
    screenshot("photo-detail-library-bars-hidden");
    ASSERT_TRUE(TestDriver::tap(*photo->scrollView()));
    advance(0.4);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
    EXPECT_EQ(photo->scrollView()->convertRectTo(photo->scrollView()->bounds(), nullptr), before);

    // Share: the sheet with the photo's title line; "more" opens the activity sheet without
    // Weibo, whose save writes a second library item and ends with the success toast.
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-share"));
    advance(0.5);
    auto& sheet = KSShareView::shareInstance();
    ASSERT_TRUE(TestDriver::isVisible(sheet));
    EXPECT_EQ(sheet.titleLabel().text(), Localization::string("album_share_photo"));
    EXPECT_EQ(sheet.title(), Localization::string("album_kestro_recorder_share"));
    EXPECT_EQ(sheet.shareImage(), photo->imageView()->image());
    screenshot("photo-detail-library-share");
    auto* more = TestDriver::findByTag(KSShareView::kMoreTag);
    ASSERT_TRUE(more && TestDriver::tap(*more));
    advance(1);
    auto* activity = dynamic_cast<platform::ActivityViewController*>(photo->presentedViewController());
    ASSERT_TRUE(activity);
    const auto offered = activity->offeredActivityTypes();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), platform::ActivityType::PostToWeibo), offered.end());
    screenshot("photo-detail-library-activity-sheet");
    ASSERT_TRUE(TestDriver::tapIdentifier(std::string("activity.") + platform::ActivityType::SaveToCameraRoll));
    ASSERT_TRUE(waitFor([&] { return toasted("album_share_success"); }));
    clearToasts();

    // Delete: the photo library asks with a system alert over the screen. "Don't Allow" keeps
    // the photo and the screen; "Delete" removes it and its copy, and the screen goes back.
    const std::string question = "Allow \"DashCam\" to delete this photo?";
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-delete"));
    ASSERT_TRUE(waitFor([&] { return TestDriver::findByText(question) != nullptr; }));
    advance(0.5);  // its fade-in
    screenshot("photo-detail-library-delete-question");
    EXPECT_FALSE(TestDriver::tapIdentifier("photo-detail-share")) << "the question covers the screen";
    ASSERT_TRUE(TestDriver::tapText("Don't Allow"));
    advance(1);
    EXPECT_EQ(TestDriver::findByText(question), nullptr);
    EXPECT_EQ(photoScreen(), photo);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(platform::PhotoLibrary::shared().fetchAssets({asset.url}).size(), 1u);
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-delete"));
    ASSERT_TRUE(waitFor([&] { return TestDriver::findByText(question) != nullptr; }));
    ASSERT_TRUE(TestDriver::tapText("Delete"));
    ASSERT_TRUE(waitFor([&] { return photoScreen() == nullptr; }));
    advance(1);  // the pop
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(platform::PhotoLibrary::shared().fetchAssets({asset.url}).empty());
    // Back on the album's root its bars are there.
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// On a phone older than 9.0 a library photo has the share item only.
TEST_F(PhotoDetailE2ETest, LibraryPhotoOnAnOlderPhoneHasNoDeleteItem) {
    launch();
    for (const char* version : {"8.4", "9.0"}) {
        platform::Device::setSystemVersion(version);
        auto* photo = openLibraryPhoto(savedPicture(64, 48));
        ASSERT_TRUE(photo);
        EXPECT_TRUE(TestDriver::find("photo-detail-share")) << version;
        EXPECT_EQ(TestDriver::find("photo-detail-delete") != nullptr, std::string(version) == "9.0") << version;
        albumNav()->popViewController(false);
        advance(1);
    }
}

}  // namespace
