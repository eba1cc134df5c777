// The album tab against the camera simulator: entering the tab lists the camera's files, the
// emergency page shows its emergency videos and photos with their thumbnails, and edit mode
// deletes selected files with the camera's protected-file removal.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraLoopVideoCollectionHeaderView.h"
#include "album/KSCarCameraLoopVideoCollectionViewCell.h"
#include "album/KSCarCameraLoopVideoCollectionViewController.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSSegmentedViewController.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSFileUtil.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SystemAlert.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/camera/CameraSim.h"
#include "sim/server/ServerSim.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/ServerSimMapping.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;
namespace fs = std::filesystem;

namespace {

class AlbumGridE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        platform::RunLoop::main().setVirtualTime(true);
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
        // What the live view stores once it linked the camera.
        KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
        // and what it learns of the memory card.
        KSUserDefaultsUtils::saveBoolValue(camera.state().cardPresent, KSCarCameraCommand::kSDCardInsertedKey);
    }
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    KSSegmentedViewController* albumRoot() const {
        return dynamic_cast<KSSegmentedViewController*>(tabs()->ksSegmentedViewController().get());
    }
    // Runs the loop, moving the virtual clock on, until the condition holds (real answers from
    // the simulator arrive meanwhile).
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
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
    // Opens the album tab and waits for the emergency page to show its files with pictures.
    KSCarCameraHighlightVideoCollectionViewController* openAlbum(std::size_t files) {
        auto* button = tabs()->tabBar().buttonAt(1);
        EXPECT_TRUE(button);
        if (!button || !TestDriver::tap(*button)) return nullptr;
        auto* page = albumRoot() ? albumRoot()->emergencyPage() : nullptr;
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        EXPECT_TRUE(waitFor([&] {
            if (page->mediaArray().size() != files) return false;
            for (auto* cell : page->collectionView()->visibleCells())
                if (static_cast<KSCarCameraAlbumCollectionCell*>(cell)->bottomMaskView().isHidden()) return false;
            return platform::ProgressHUD::find(*app->window()) == nullptr;
        })) << page->mediaArray().size();
        return page;
    }
    // The card: the oldest loop video alone on the day before, the other five on one day.
    void twoDaysOfLoopVideos() {
        auto files = sim::CameraState::sampleFiles(6, 3, 2);
        files[0].time = "2016/05/03 09:15:00";
        camera.setFiles(files);
    }
    // Opens the album, then the trip page by its segment, and waits for its pictures.
    KSCarCameraLoopVideoCollectionViewController* openTrips(std::size_t days) {
        if (!openAlbum(5)) return nullptr;
        auto* segments = dynamic_cast<platform::SegmentedControl*>(TestDriver::find("album-segments"));
        EXPECT_TRUE(segments);
        if (!segments) return nullptr;
        EXPECT_TRUE(tapSegment(*segments, 1));
        auto* page = albumRoot()->tripPage();
        EXPECT_EQ(albumRoot()->selectedIndex(), 1);
        EXPECT_TRUE(waitFor([&] {
            if (page->videoDateArray().size() != days) return false;
            for (auto* cell : page->collectionView()->visibleCells())
                if (static_cast<KSCarCameraLoopVideoCollectionViewCell*>(cell)->maskView().isHidden()) return false;
            return true;
        })) << page->videoDateArray().size();
        return page;
    }
    // Taps the middle of a segment of the control.
    static bool tapSegment(platform::SegmentedControl& segments, int index) {
        const auto c = TestDriver::centerOf(segments);
        const double w = segments.bounds().width() / static_cast<double>(segments.numberOfSegments());
        return TestDriver::tapAt({c.x - segments.bounds().width() / 2 + w * (index + 0.5), c.y});
    }
    static fs::path outputDir() {
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        fs::path out = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "shell_e2e";
        fs::create_directories(out);
        return out;
    }
    // The local page of a phone in that language asks before it deletes a photo of the app's
    // album: the phone's question in the phone's language, its "Delete" drawn red; that
    // "Delete" removes the photo.
    void deleteALocalPhotoIn(const std::string& language, const std::string& question, const std::string& dontAllow,
                             const std::string& remove) {
        platform::Localization::setPreferredLanguages({language});
        platform::Device::setSystemVersion("9.3");
        launch();
        ASSERT_TRUE(openAlbum(5));
        ASSERT_TRUE(TestDriver::tapIdentifier("album-segment-2"));
        auto* local = albumRoot()->localPage();
        auto picture = std::make_shared<platform::Image>(64, 36);
        picture->fill({40, 90, 200, 255});
        KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
            picture, [](bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>&) {});
        ASSERT_TRUE(waitFor([&] { return local->mediaArray().size() == 1 && local->mediaArray()[0]->thumbImage(); }));
        ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
        ASSERT_TRUE(TestDriver::tapKey("album_select_all"));
        ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
        ASSERT_TRUE(waitFor([] { return TestDriver::find("system-alert") != nullptr; }));
        auto* alert = TestDriver::findOfType<platform::SystemAlert>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), question);
        EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), dontAllow);
        const int confirm = alert->firstOtherButtonIndex();
        EXPECT_EQ(alert->buttonTitle(confirm), remove);
        EXPECT_EQ(alert->destructiveButtonIndex(), confirm);
        ASSERT_TRUE(alert->buttonView(confirm));
        EXPECT_EQ(alert->buttonView(confirm)->titleColorForState(platform::StateNormal),
                  platform::Color::rgb255(255, 59, 48));
        // Shown once its fade-in has ended.
        ASSERT_TRUE(waitFor([&] { return alert->layer().animationCount() == 0; }));
        screenshot("album_local_delete_question_" + language);
        ASSERT_TRUE(TestDriver::tapText(remove));
        ASSERT_TRUE(waitFor([&] { return local->mediaArray().empty(); }));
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

// The simulator's card holds two emergency videos and three photos: the page shows the five,
// newest first, each with its camera thumbnail, and no placeholder.
TEST_F(AlbumGridE2ETest, EmergencyGridShowsTheCamerasEmergencyVideosAndPhotos) {
    launch();
    auto* page = openAlbum(5);
    ASSERT_TRUE(page);
    const auto& media = page->mediaArray();
    for (std::size_t i = 1; i < media.size(); ++i) EXPECT_GE(media[i - 1]->videoTime(), media[i]->videoTime());
    EXPECT_EQ(media.front()->mediaType(), 3);
    EXPECT_EQ(media.back()->mediaType(), 1);
    EXPECT_TRUE(page->errorAlertView()->isHidden());
    EXPECT_GE(requestsWith("cmd=4001"), 5u);
    // Two columns of 16:9 cells with 2 points between them.
    const auto a = page->collectionView()->frameForItem({0, 0}), b = page->collectionView()->frameForItem({0, 1});
    EXPECT_DOUBLE_EQ(b.minX() - a.maxX(), 2.0);
    EXPECT_NEAR(a.height(), a.width() * 9 / 16, 1e-9);
    auto* cell = dynamic_cast<KSCarCameraAlbumCollectionCell*>(page->collectionView()->cellForItem({0, 4}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->imageFileIndicationView().isHidden());  // a photo
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 0u);
    screenshot("album_emergency_grid");
}

// With no memory card the playback switch fails with -13 and the page shows the no-file view.
TEST_F(AlbumGridE2ETest, NoCardShowsTheNoFilePlaceholder) {
    camera.setCardPresent(false);
    launch();
    ASSERT_TRUE(TestDriver::tap(*tabs()->tabBar().buttonAt(1)));
    auto* page = albumRoot()->emergencyPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return !page->errorAlertView()->isHidden(); }));
    EXPECT_EQ(page->errorAlertView()->errorType(), KSAlbumErrorView::NoFile);
    EXPECT_EQ(page->errorAlertView()->label().text(), platform::Localization::string("album_no_file"));
    EXPECT_TRUE(page->mediaArray().empty());
    screenshot("album_emergency_no_card");
}

// Edit mode, select all, delete: one protected-file removal per file, all sent at once; the
// camera removes the two emergency videos and refuses the three photos, so the user is told
// and the photos stay listed after the list is fetched again.
TEST_F(AlbumGridE2ETest, EditModeDeletesWithProtectedRemovalAndKeepsRefusedFiles) {
    camera.updateState([](sim::CameraState& s) { s.strictLock = true; });  // only protected files go
    launch();
    auto* page = openAlbum(5);
    ASSERT_TRUE(page);
    auto* root = albumRoot();
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    ASSERT_TRUE(root->isEditing());
    EXPECT_TRUE(page->isComposing());
    EXPECT_FALSE(root->deleteButton()->isEnabled());
    // One file by hand, then select all.
    auto* first = page->collectionView()->cellForItem({0, 0});
    ASSERT_TRUE(first);
    ASSERT_TRUE(TestDriver::tap(*first));
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 1u);
    EXPECT_TRUE(root->deleteButton()->isEnabled());
    EXPECT_TRUE(TestDriver::findByText(platform::Localization::string("album_already_selected_file").replace(
        platform::Localization::string("album_already_selected_file").find("%d"), 2, "1")));
    ASSERT_TRUE(TestDriver::tapKey("album_select_all"));
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 5u);
    // Each selected cell shows the whitened cover with the selection mark over its picture.
    for (auto* cell : page->collectionView()->visibleCells()) {
        auto* albumCell = static_cast<KSCarCameraAlbumCollectionCell*>(cell);
        EXPECT_FALSE(albumCell->selectionCover().isHidden());
        EXPECT_FALSE(albumCell->selectionMark().isHidden());
    }
    screenshot("album_emergency_edit_all_selected");

    const auto before4009 = requestsWith("cmd=4009");
    const auto before3015 = requestsWith("cmd=3015");
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    EXPECT_FALSE(root->isEditing());
    ASSERT_TRUE(TestDriver::tapKey("app_delete"));
    // The refusal is told by a toast of its own time: it is looked for while the list comes.
    bool told = false;
    const bool deleted = waitFor([&] {
        told = told || TestDriver::findByText(platform::Localization::string("album_image_delete_fail"));
        return requestsWith("cmd=3015") > before3015 && page->mediaArray().size() == 3;
    });
    ASSERT_TRUE(deleted) << page->mediaArray().size();
    EXPECT_EQ(requestsWith("cmd=4009") - before4009, 5u);
    for (const auto& m : page->mediaArray()) EXPECT_EQ(m->mediaType(), 1);
    EXPECT_TRUE(told);
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 0u);
    screenshot("album_emergency_after_delete");
}

// The camera answers the removals in any order: the deletion ends (the overlay goes, the list
// is asked for again) only once every removal has answered, so the list never shows a file
// whose removal was still under way. Here the first removal sent is held and the last one is
// refused, and its refusal is told while the overlay stays.
TEST_F(AlbumGridE2ETest, DeletionEndsOnceEveryRemovalHasAnswered) {
    launch();
    auto* page = openAlbum(5);
    ASSERT_TRUE(page);
    const std::string held = page->mediaArray()[0]->originalPath(), refused = page->mediaArray()[4]->originalPath();
    camera.setStall("4009:" + held, std::chrono::seconds(60));
    camera.setCommandStatus("4009:" + refused, -1);
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(TestDriver::tapIdentifier("album-emergency-cell-" + std::to_string(i)));
    const auto before3015 = requestsWith("cmd=3015");
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    ASSERT_TRUE(TestDriver::tapKey("app_delete"));
    ASSERT_TRUE(
        waitFor([&] { return TestDriver::findByText(platform::Localization::string("album_image_delete_fail")); }));
    auto* hud = platform::ProgressHUD::find(*app->window());
    EXPECT_TRUE(hud && hud->isShowing()) << "the deletion ended with a removal unanswered";

    camera.releaseStalls();
    ASSERT_TRUE(waitFor([&] {
        return requestsWith("cmd=3015") > before3015 && page->mediaArray().size() == 1 &&
               platform::ProgressHUD::find(*app->window()) == nullptr;
    })) << page->mediaArray().size();
    EXPECT_EQ(page->mediaArray()[0]->originalPath(), refused);
}

// Cancelling the sheet deletes nothing and clears the selection.
TEST_F(AlbumGridE2ETest, CancelledDeletionSendsNothing) {
    launch();
    auto* page = openAlbum(5);
    ASSERT_TRUE(page);
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    ASSERT_TRUE(TestDriver::tapKey("album_select_all"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    TestDriver::settle();
    EXPECT_EQ(requestsWith("cmd=4009"), 0u);
    EXPECT_TRUE(page->deletaArray().empty());
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 0u);
    EXPECT_EQ(page->mediaArray().size(), 5u);
}

// The trip page: one section per day, newest day first, each headed by its day text, three
// square thumbnails a row.
TEST_F(AlbumGridE2ETest, TripPageShowsLoopVideosByDay) {
    twoDaysOfLoopVideos();
    launch();
    auto* page = openTrips(2);
    ASSERT_TRUE(page);
    auto* grid = page->collectionView();
    EXPECT_EQ(grid->numberOfItems(0), 5);
    EXPECT_EQ(grid->numberOfItems(1), 1);
    EXPECT_NE(page->videoDateArray()[0].find("2016-05-04"), std::string::npos) << page->videoDateArray()[0];
    EXPECT_NE(page->videoDateArray()[1].find("2016-05-03"), std::string::npos) << page->videoDateArray()[1];
    EXPECT_TRUE(TestDriver::findByText(page->videoDateArray()[0]));
    EXPECT_TRUE(TestDriver::findByText(page->videoDateArray()[1]));
    const auto a = grid->frameForItem({0, 0}), b = grid->frameForItem({0, 1});
    EXPECT_DOUBLE_EQ(a.width(), a.height());
    EXPECT_DOUBLE_EQ(b.minX() - a.maxX(), 1.0);
    EXPECT_TRUE(page->errorAlertView()->isHidden());
    screenshot("album_trip_days");
}

// Marking a file on each day and deleting: one 4003 at a time in marking order; the day whose
// only file went loses its section.
TEST_F(AlbumGridE2ETest, TripDeletionRemovesFilesOneAfterAnotherAndEmptyDays) {
    twoDaysOfLoopVideos();
    launch();
    auto* page = openTrips(2);
    ASSERT_TRUE(page);
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-trip-cell-0-0"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-trip-cell-1-0"));
    const auto first = page->recordAt({0, 0}), second = page->recordAt({1, 0});
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(albumRoot()->deleteButton()->isEnabled());
    screenshot("album_trip_marked");
    camera.clearRequests();
    camera.setStall("4003", std::chrono::milliseconds(300));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    ASSERT_TRUE(TestDriver::tapKey("app_delete"));
    // The first removal is out and unanswered: the second waits.
    ASSERT_TRUE(waitFor([&] { return requestsWith("cmd=4003") == 1; }));
    EXPECT_EQ(requestsWith("cmd=4003"), 1u);
    ASSERT_TRUE(waitFor([&] { return page->videoDateArray().size() == 1 && requestsWith("cmd=4003") == 2; }));
    ASSERT_TRUE(waitFor([&] { return platform::ProgressHUD::find(*app->window()) == nullptr; }));
    const auto requests = camera.requests();
    std::vector<std::string> removals;
    for (const auto& r : requests)
        if (r.find("cmd=4003") != std::string::npos) removals.push_back(r);
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_NE(removals[0].find(first->videoName()), std::string::npos) << removals[0];
    EXPECT_NE(removals[1].find(second->videoName()), std::string::npos) << removals[1];
    EXPECT_EQ(page->collectionView()->numberOfSections(), 1);
    EXPECT_EQ(page->collectionView()->numberOfItems(0), 4);
    screenshot("album_trip_after_delete");
}

// A removal the camera refuses keeps its file listed, tells the user, and the chain goes on.
TEST_F(AlbumGridE2ETest, TripDeletionRefusedKeepsTheFiles) {
    twoDaysOfLoopVideos();
    launch();
    auto* page = openTrips(2);
    ASSERT_TRUE(page);
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-trip-cell-0-0"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-trip-cell-1-0"));
    camera.clearRequests();
    camera.setCommandStatus("4003", -1);
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    ASSERT_TRUE(TestDriver::tapKey("app_delete"));
    ASSERT_TRUE(waitFor([&] {
        return requestsWith("cmd=4003") == 2 && platform::ProgressHUD::find(*app->window()) == nullptr;
    }));
    EXPECT_EQ(page->videoDateArray().size(), 2u);
    EXPECT_EQ(page->collectionView()->numberOfItems(0), 5);
    EXPECT_EQ(page->collectionView()->numberOfItems(1), 1);
    EXPECT_TRUE(TestDriver::findByText(platform::Localization::string("album_image_delete_fail")));
}

// Selecting every file by hand offers deselect all; deselecting one offers select all again.
// Cancel leaves edit mode with nothing selected.
TEST_F(AlbumGridE2ETest, SelectingEveryFileByHandOffersDeselectAll) {
    launch();
    auto* page = openAlbum(5);
    ASSERT_TRUE(page);
    auto* root = albumRoot();
    auto rightTitle = [&] {
        auto item = root->navigationItem().rightBarButtonItem();
        return item ? item->title : std::string();
    };
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    EXPECT_EQ(rightTitle(), platform::Localization::string("album_select_all"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(TestDriver::tapIdentifier("album-emergency-cell-" + std::to_string(i)));
    EXPECT_EQ(rightTitle(), platform::Localization::string("albubm_deselect_all"));
    ASSERT_TRUE(TestDriver::tapIdentifier("album-emergency-cell-2"));
    EXPECT_EQ(rightTitle(), platform::Localization::string("album_select_all"));
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 4u);
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    EXPECT_FALSE(root->isEditing());
    EXPECT_FALSE(page->isComposing());
    EXPECT_EQ(page->collectionView()->indexPathsForSelectedItems().size(), 0u);
    EXPECT_FALSE(tabs()->tabBar().isHidden());
}

// The tab's three pages: the emergency and trip pages list the camera's files, the local page
// what the phone keeps (a photo of the app's album and a video of the app's folder). The local
// page leaves the command client's delegate with the trip page. Edit mode on the local page
// deletes both after the library's own prompt.
TEST_F(AlbumGridE2ETest, ThreePagesAndEditModeOnTheLocalPage) {
    twoDaysOfLoopVideos();
    platform::Device::setSystemVersion("9.3");
    fs::create_directories(KSCarCameraLocalAlbumCollectionViewController::videoFolder());
    const auto video = (fs::path(KSCarCameraLocalAlbumCollectionViewController::videoFolder()) / "2099_05_04 18:30:00.MP4").string();
    std::ofstream(video) << "kept by the video detail";
    launch();
    auto* emergency = openAlbum(5);
    ASSERT_TRUE(emergency);
    auto* root = albumRoot();
    auto* segments = dynamic_cast<platform::SegmentedControl*>(TestDriver::find("album-segments"));
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->numberOfSegments(), 3u);
    EXPECT_EQ(segments->titleForSegment(2), platform::Localization::string("album_local"));
    screenshot("album_tab_emergency");
    ASSERT_TRUE(tapSegment(*segments, 1));
    ASSERT_TRUE(waitFor([&] { return root->tripPage()->videoDateArray().size() == 2; }));
    screenshot("album_tab_trip");
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().delegate().get(),
              dynamic_cast<KSHTTPCommandServerDelegate*>(root->tripPage()));

    // A photo saved into the app's album while the tab is up comes in through the library's change.
    auto picture = std::make_shared<platform::Image>(64, 36);
    picture->fill({200, 90, 40, 255});
    bool saved = false;
    KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
        picture, [&](bool ok, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>&) { saved = ok; });
    ASSERT_TRUE(TestDriver::tapIdentifier("album-segment-2"));
    EXPECT_EQ(root->selectedIndex(), 2);
    auto* local = root->localPage();
    ASSERT_TRUE(local);
    ASSERT_TRUE(waitFor([&] { return saved && local->mediaArray().size() == 2; })) << local->mediaArray().size();
    EXPECT_EQ(local->mediaArray()[0]->mediaType(), 2u) << "the folder video is the newest";
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().delegate().get(),
              dynamic_cast<KSHTTPCommandServerDelegate*>(root->tripPage()));
    EXPECT_NEAR(root->container()->contentOffset().x, 2 * root->container()->bounds().width(), 0.5);
    EXPECT_TRUE(root->navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return local->mediaArray()[1]->thumbImage() != nullptr; }));
    screenshot("album_tab_local");

    // Edit mode freezes the pages; select all, then delete after the library's prompt.
    ASSERT_TRUE(TestDriver::tapIdentifier("album-edit"));
    EXPECT_TRUE(local->isComposing());
    EXPECT_FALSE(root->container()->isScrollEnabled());
    EXPECT_NE(root->navigationItem().titleView().get(), segments);
    ASSERT_TRUE(TestDriver::tapKey("album_select_all"));
    EXPECT_EQ(local->collectionView()->indexPathsForSelectedItems().size(), 2u);
    EXPECT_TRUE(root->deleteButton()->isEnabled());
    screenshot("album_tab_local_all_selected");
    ASSERT_TRUE(TestDriver::tapIdentifier("album-delete"));
    ASSERT_TRUE(waitFor([] { return TestDriver::find("system-alert") != nullptr; }));
    ASSERT_TRUE(TestDriver::tapText("Delete"));
    EXPECT_FALSE(root->isEditing());
    EXPECT_TRUE(root->container()->isScrollEnabled());
    ASSERT_TRUE(waitFor([&] { return local->mediaArray().empty(); }));
    EXPECT_FALSE(fs::exists(video));
    EXPECT_FALSE(local->errorAlertView()->isHidden());
    EXPECT_EQ(local->errorAlertView()->errorType(), KSAlbumErrorView::NoLocalFile);
    EXPECT_FALSE(root->navigationItem().rightBarButtonItem()->isEnabled());
    screenshot("album_tab_local_empty");
}

TEST_F(AlbumGridE2ETest, TheDeleteQuestionOfAKoreanPhone) {
    deleteALocalPhotoIn("ko", "'DashCam'이(가) 이 사진을 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제");
}

TEST_F(AlbumGridE2ETest, TheDeleteQuestionOfAChinesePhone) {
    deleteALocalPhotoIn("zh-Hans", "要允许“DashCam”删除这张照片吗？", "不允许", "删除");
}

// The container coming to rest: on the page already selected nothing changes (edit mode stays
// off, no page is told to appear again); on the third page the local page is selected.
TEST_F(AlbumGridE2ETest, ContainerRestingSelectsThePageItRestsOn) {
    launch();
    ASSERT_TRUE(openAlbum(5));
    auto* root = albumRoot();
    auto* container = root->container();
    const double w = container->bounds().width();
    container->setContentOffset({0.4 * w, 0});
    root->scrollViewDidEndDecelerating(*container);
    EXPECT_EQ(root->selectedIndex(), 0);
    container->setContentOffset({2 * w, 0});
    root->scrollViewDidEndDecelerating(*container);
    EXPECT_EQ(root->selectedIndex(), 2);
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().delegate().get(),
              dynamic_cast<KSHTTPCommandServerDelegate*>(root->emergencyPage()));
    auto* segments = dynamic_cast<platform::SegmentedControl*>(TestDriver::find("album-segments"));
    ASSERT_TRUE(segments);
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
}

// Without a known camera nothing is sent; the camera pages show no connection (the event
// socket is down), the local page only its own empty view.
TEST_F(AlbumGridE2ETest, NoKnownCameraShowsNoConnectionOnTheCameraPages) {
    launch();
    KSUserDefaultsUtils::removeValueForKey(KSCarCameraViewController::kIsConnectKey);
    KSSocketServer::resetShared();
    camera.clearRequests();
    ASSERT_TRUE(TestDriver::tap(*tabs()->tabBar().buttonAt(1)));
    TestDriver::settle();
    auto* root = albumRoot();
    EXPECT_EQ(requestsWith("cmd="), 0u);
    for (KSCarCameraAlbumBaseCollectionViewController* page :
         {static_cast<KSCarCameraAlbumBaseCollectionViewController*>(root->emergencyPage()),
          static_cast<KSCarCameraAlbumBaseCollectionViewController*>(root->tripPage())}) {
        EXPECT_FALSE(page->errorAlertView()->isHidden());
        EXPECT_EQ(page->errorAlertView()->errorType(), KSAlbumErrorView::NoConnect);
    }
    EXPECT_EQ(root->localPage()->errorAlertView()->errorType(), KSAlbumErrorView::NoLocalFile);
    EXPECT_TRUE(root->tripPage()->videoDateArray().empty());
    screenshot("album_tab_no_connection");
}

// The camera's event socket reporting the link lost empties the catalogue and shows the
// no-connection view on both camera pages; the phone page keeps what it shows. Appearing
// again with the socket down does the same.
TEST_F(AlbumGridE2ETest, LostLinkShowsNoConnectionOnTheCameraPages) {
    twoDaysOfLoopVideos();
    launch();
    auto* emergency = openAlbum(5);
    ASSERT_TRUE(emergency);
    auto* root = albumRoot();
    ASSERT_TRUE(TestDriver::tapIdentifier("album-segment-1"));
    ASSERT_TRUE(waitFor([&] { return root->tripPage()->videoDateArray().size() == 2; }));
    platform::NotificationCenter::defaultCenter().post(
        KSCarCameraNotification::kName,
        nlohmann::json{{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypeConnectFailed}});
    TestDriver::settle();
    EXPECT_FALSE(KSAlbumFileManger::shareFileManager().loopVideoFile());
    for (KSCarCameraAlbumBaseCollectionViewController* page :
         {static_cast<KSCarCameraAlbumBaseCollectionViewController*>(root->emergencyPage()),
          static_cast<KSCarCameraAlbumBaseCollectionViewController*>(root->tripPage())}) {
        EXPECT_FALSE(page->errorAlertView()->isHidden());
        EXPECT_EQ(page->errorAlertView()->errorType(), KSAlbumErrorView::NoConnect);
    }
    EXPECT_EQ(root->localPage()->errorAlertView()->errorType(), KSAlbumErrorView::NoLocalFile);
    screenshot("album_tab_link_lost");

    // Appearing again with the socket down shows the same.
    root->emergencyPage()->hideErrorView();
    KSSocketServer::resetShared();
    root->viewWillAppear(false);
    EXPECT_FALSE(root->emergencyPage()->errorAlertView()->isHidden());
    EXPECT_EQ(root->emergencyPage()->errorAlertView()->errorType(), KSAlbumErrorView::NoConnect);
}

TEST(AlbumDaysOrder, NewestDayFirstByTheDateAfterTheWeekday) {
    const std::vector<std::string> days = {"Monday 2016-05-09", "Friday 2016-12-30", "Sunday 2017-01-01",
                                           "Tuesday 2016-05-10"};
    const auto sorted = KSCarCameraLoopVideoCollectionViewController::sortedDays(days);
    EXPECT_EQ(sorted, (std::vector<std::string>{"Sunday 2017-01-01", "Friday 2016-12-30", "Tuesday 2016-05-10",
                                                "Monday 2016-05-09"}));
}

// Thumbnail crops keep the cell's proportions, centred, and never reach outside the picture.
TEST(AlbumThumbnailCrop, ClampedToThePicture) {
    struct Case {
        platform::Size picture, cell;
        platform::Rect want;
    };
    for (const auto& c : std::vector<Case>{{{160, 90}, {100, 100}, {35, 0, 90, 90}},
                                           {{90, 160}, {100, 100}, {0, 0, 90, 160}},
                                           {{100, 100}, {200, 100}, {0, 0, 100, 100}},
                                           {{0, 0}, {100, 100}, {0, 0, 0, 0}}}) {
        const auto r = KSCarCameraLoopVideoCollectionViewCell::cropRectFor(c.picture, c.cell);
        EXPECT_EQ(r, c.want) << c.picture.width << "x" << c.picture.height;
    }
}

}  // namespace

// An earlier version's partial downloads (named by the file's NAME) are never resumed: once the
// camera's list shows one shorter than its file, it is removed. A whole download of that
// version stays, and so does the partial download named by its camera path.
TEST_F(AlbumGridE2ETest, OpeningTheAlbumRemovesPartialDownloadsNothingWillResume) {
    const fs::path folder = KSFileUtil::getFilePath(KSAlbumFileManger::kDownloadFolder);
    const auto files = camera.state().files;
    auto listed = [&](const std::string& name) {
        const auto it =
            std::find_if(files.begin(), files.end(), [&](const sim::CameraFile& f) { return f.name == name; });
        EXPECT_NE(it, files.end()) << name;
        return it == files.end() ? sim::CameraFile{} : *it;
    };
    const auto partial = listed("2016_0504_183709_010.MP4"), whole = listed("2016_0504_183109_008.JPG");
    const std::string current = KSCarCameraVideo::localFileNameForCameraPath(listed("2016_0504_183409_009.MP4").fpath);
    std::ofstream(folder / partial.name) << "partial bytes";
    std::ofstream(folder / whole.name) << std::string(static_cast<std::size_t>(whole.size), 'x');
    std::ofstream(folder / current) << "partial bytes";
    launch();
    ASSERT_TRUE(openAlbum(5));
    EXPECT_FALSE(fs::exists(folder / partial.name));
    EXPECT_TRUE(fs::exists(folder / whole.name)) << "a whole file may be the phone's only copy";
    EXPECT_EQ(fs::file_size(folder / whole.name), static_cast<std::uintmax_t>(whole.size));
    EXPECT_TRUE(fs::exists(folder / current)) << "a start of that file continues it";
}
