// The album's local page against the real photo library stand-in and the app's video folder:
// listing, ordering, following changes, edit mode, deleting and opening items.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "album/KSCarCameraAlbumBaseCollectionViewControllerDelegate.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraLocalVideoDetailViewController.h"
#include "album/KSLocalAlbumMedia.h"
#include "album/KSMediaDetailImageViewController.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/PlayerScreenFixture.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

using platform::PhotoLibrary;
using platform::TestDriver;
using Page = KSCarCameraLocalAlbumCollectionViewController;
namespace fs = std::filesystem;

namespace {

// What the page tells the album tab.
struct FakeTab : KSCarCameraAlbumBaseCollectionViewControllerDelegate {
    // Keeps each call in order. Tests read the last entry for the current state, and check for an
    // empty list first where no call may have come.
    std::vector<bool> deleteEnabled, composeEnabled, offerSelectAll;
    int getAllFiles = 0;
    void enableDeleteButton(bool e) override { deleteEnabled.push_back(e); }
    void enableComposeItem(bool e) override { composeEnabled.push_back(e); }
    // True asks the tab to offer "select all", false to offer "deselect all".
    void changeSelectItem(bool s) override { offerSelectAll.push_back(s); }
    void getAllFile() override { ++getAllFiles; }
};

// Puts the page on a real window inside a navigation controller, so that listing, selection and
// pushed screens run as in the app, with the fake tab recording what the page reports.
class KSCarCameraLocalAlbumPageTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::Device::setSystemVersion("9.3");
        delegate = std::make_shared<testing_support::MainWindowDelegate>();
        window = std::make_shared<platform::Window>();
        // The delegate gets its window before it is installed, so code that asks the application
        // for the main window finds one.
        delegate->mainWindow = window;
        platform::Application::shared().setDelegate(delegate);
    }
    // Lets go of the page and its controllers, also through the window's root, and clears the
    // application's delegate before the base fixture is torn down.
    void TearDown() override {
        nav.reset();
        page.reset();
        if (window) window->setRootViewController(nullptr);
        window.reset();
        platform::Application::shared().setDelegate(nullptr);
        TestHome::TearDown();
    }
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(
            [&] {
                // Settles the interface before each check, so the condition sees the state after
                // pending interface work and not halfway through it.
                TestDriver::settle();
                return pred();
            },
            std::chrono::seconds(10));
    }
    // A photo saved into the app's album, as the live view's snapshot is.
    static platform::PhotoAsset savePhoto(std::uint8_t shade) {
        auto image = std::make_shared<platform::Image>(64, 36);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) image->setPixel(x, y, {shade, 120, 200, 255});
        std::optional<platform::PhotoAsset> saved;
        // Kept apart from the result, because a failed save also reports but brings no item;
        // waiting for the item alone would then run into the timeout.
        bool done = false;
        KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
            image, [&](bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>& a) {
                saved = a;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(saved);
        // The checks above do not end the function, as gtest's fatal ones need a void return. An
        // empty item is therefore returned on failure instead of reading a missing value.
        return saved.value_or(platform::PhotoAsset{});
    }
    // A file in the app's video folder (its bytes need not be a video for the listing).
    static std::string writeFolderFile(const std::string& name) {
        // Creating the folder is harmless when it exists, and writing an existing name replaces
        // that file. The page is not told; a test that writes after show() has to call
        // postFolderChange().
        fs::create_directories(Page::videoFolder());
        const auto path = (fs::path(Page::videoFolder()) / name).string();
        std::ofstream(path) << "not a video";
        return path;
    }
    // Tests read the new listing straight after this call, so they depend on the page handling the
    // notification before post returns.
    static void postFolderChange() {
        platform::NotificationCenter::defaultCenter().post(KSLocalAlbumMedia::kSandBoxFileChangeNotification);
    }
    // The page in a navigation controller on the window, the fake tab as its delegate.
    void show() {
        // The tab is set as delegate before the page goes on the window, so that reports made
        // while it loads are recorded too.
        page = std::make_shared<Page>();
        page->setDelegate(tab);
        nav = std::make_shared<platform::NavigationController>(page);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        TestDriver::settle();
    }
    // Media type 2 marks a file in the video folder, which is given by its file name. Other items
    // appear as "library", since their names are not known in advance.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& m : page->mediaArray())
            out.push_back(m->mediaType() == 2 ? fs::path(m->localURL()).filename().string() : "library");
        return out;
    }
    // Lets the navigation controller's slide run to its end.
    static void finishTransitions() {
        // Runs the loop for longer than the slide is expected to take, because a push or pop still
        // under way could disturb the next one.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(600));
        TestDriver::settle();
    }
    int sections() const { return page->collectionView()->numberOfSections(); }
    void tapItem(int i) { page->collectionView()->tapItem({0, i}); }
    std::size_t selectedCount() const { return page->collectionView()->indexPathsForSelectedItems().size(); }
    // Writes a picture below the build folder for people to look at. The test checks just that it
    // was written and compares no pixels.
    void screenshot(const std::string& name) {
        TestDriver::settle();
        const fs::path out = fs::path(DASHCAM_BINARY_DIR) / "test-output" / "album";
        fs::create_directories(out);
        EXPECT_TRUE(platform::Renderer::screenshotScreen((out / (name + ".png")).string()));
    }

    std::shared_ptr<testing_support::MainWindowDelegate> delegate;
    std::shared_ptr<platform::Window> window;
    // gtest builds a new fixture for each test, so the history starts empty there; cases looped
    // inside one test share it.
    std::shared_ptr<FakeTab> tab = std::make_shared<FakeTab>();
    std::shared_ptr<Page> page;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(KSCarCameraLocalAlbumPageTest, NothingSavedShowsTheNoLocalFileViewAndNoEditButton) {
    show();
    // The view becomes visible once the first listing has come back empty, so the checks below
    // have to wait for it.
    ASSERT_TRUE(waitFor([&] { return !page->errorAlertView()->isHidden(); }));
    // An empty album has no section at all, rather than one section without items.
    EXPECT_EQ(sections(), 0);
    EXPECT_EQ(page->errorAlertView()->errorType(), KSAlbumErrorView::NoLocalFile);
    EXPECT_EQ(page->errorAlertView()->label().text(), platform::Localization::string("album_no_local_file"));
    ASSERT_FALSE(tab->composeEnabled.empty());
    EXPECT_FALSE(tab->composeEnabled.back());
    EXPECT_FALSE(page->isHaveFile());
}

// Library items and folder files together, newest first by their date strings; a folder file
// whose name is no date sorts by its name and shows no date.
TEST_F(KSCarCameraLocalAlbumPageTest, LibraryAndFolderItemsNewestFirst) {
    // The two dated names lie on either side of the saved photo's date, so the expected order
    // checks the library item against an older and a newer file.
    writeFolderFile("2016_05_12 10:30:22.MP4");
    writeFolderFile("2099_01_01 08:00:00.MP4");
    savePhoto(40);
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 3; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"2099_01_01 08:00:00.MP4", "library", "2016_05_12 10:30:22.MP4"}));
    EXPECT_EQ(sections(), 1);
    EXPECT_TRUE(page->errorAlertView()->isHidden());
    EXPECT_TRUE(tab->composeEnabled.back());
    // Two columns of 16:9 items, 2 points apart.
    const auto a = page->collectionView()->frameForItem({0, 0}), b = page->collectionView()->frameForItem({0, 1});
    EXPECT_DOUBLE_EQ(b.minX() - a.maxX(), 2.0);
    // The height follows from the width: an item 160 points wide is 90 high.
    EXPECT_NEAR(a.height(), a.width() * 9 / 16, 1e-9);
    // A video cell shows its duration, a photo cell its photo mark; no time label.
    auto* video = dynamic_cast<KSCarCameraAlbumCollectionCell*>(page->collectionView()->cellForItem({0, 0}));
    // Item 0 is the 2099 video and item 1 the photo, as the order checked above shows. The casts
    // give null for a missing or different cell, which the next check catches.
    auto* photo = dynamic_cast<KSCarCameraAlbumCollectionCell*>(page->collectionView()->cellForItem({0, 1}));
    ASSERT_TRUE(video && photo);
    EXPECT_FALSE(video->durationLabel().isHidden());
    // The file holds no real video, so there is no duration to read and the label falls back to
    // zero.
    EXPECT_EQ(video->durationLabel().text(), "00:00");
    EXPECT_TRUE(video->imageFileIndicationView().isHidden());
    EXPECT_FALSE(photo->imageFileIndicationView().isHidden());
    EXPECT_TRUE(photo->durationLabel().isHidden());
    EXPECT_TRUE(photo->timeLabel().isHidden());
    // The thumbnail is loaded in the background; without this wait the screenshot could show an
    // empty cell.
    ASSERT_TRUE(waitFor([&] { return page->mediaArray()[1]->thumbImage() != nullptr; }));
    screenshot("local_page_mixed");

    writeFolderFile("clip.MP4");
    postFolderChange();
    // Checked without waiting: a folder change is listed while the notification is being posted.
    ASSERT_EQ(page->mediaArray().size(), 4u);
    EXPECT_EQ(names().front(), "clip.MP4");  // "clip" sorts above the digits
    EXPECT_EQ(page->mediaArray().front()->createDateString(), "");
}

// Folder files are matched to their records by the whole file name: removing "ba.MP4" leaves
// the record of "a.MP4", not the record of "ba.MP4" under the other name.
TEST_F(KSCarCameraLocalAlbumPageTest, FolderChangesMatchRecordsByTheWholeName) {
    // The first name is the ending of the second, so a match on the end of the path would confuse
    // the two records.
    writeFolderFile("a.MP4");
    const auto ba = writeFolderFile("ba.MP4");
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 2; }));
    // A copy of the list, which keeps the old records alive after the page has dropped some, so
    // they can be compared later.
    const auto before = page->mediaArray();
    // Looks a record up in the old list by its full file name and gives an empty one when there is
    // none.
    auto recordOf = [&](const std::string& name) {
        for (const auto& m : before)
            if (fs::path(m->localURL()).filename() == name) return m;
        return Page::Media();
    };
    // Nothing in the folder has changed yet: a notification alone must neither drop nor double a
    // record.
    postFolderChange();
    ASSERT_EQ(page->mediaArray().size(), 2u);
    std::set<std::string> listed;
    for (const auto& m : page->mediaArray()) listed.insert(fs::path(m->localURL()).filename().string());
    EXPECT_EQ(listed, (std::set<std::string>{"a.MP4", "ba.MP4"}));

    fs::remove(ba);
    postFolderChange();
    ASSERT_EQ(page->mediaArray().size(), 1u);
    EXPECT_EQ(fs::path(page->mediaArray()[0]->localURL()).filename(), "a.MP4");
    // Compares the records themselves, so one rebuilt for the same file would fail even though its
    // name is right.
    EXPECT_EQ(page->mediaArray()[0], recordOf("a.MP4")) << "the record is kept";
}

// A library change keeps the records (and cached thumbnails) of items still there; folder
// records are not rebuilt.
TEST_F(KSCarCameraLocalAlbumPageTest, LibraryChangeKeepsRecordsOfItemsStillThere) {
    writeFolderFile("2016_05_12 10:30:22.MP4");
    auto first = savePhoto(40);
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 2; }));
    const auto before = page->mediaArray();
    savePhoto(200);  // posts the library's change notification
    // Nothing asks the page to reload; it has to pick up the new photo from the library's own
    // notification.
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 3; }));
    // Both the folder record and the first photo's record must still be in the new list.
    for (const auto& old : before)
        EXPECT_NE(std::find(page->mediaArray().begin(), page->mediaArray().end(), old), page->mediaArray().end());

    // Atomic because the library's queue writes it while the main thread reads it in the wait
    // below.
    std::atomic<bool> removed{false};  // the completion runs on the library's queue
    PhotoLibrary::shared().setDeletionAnswer(true);
    // Deletes through the library and not through the page, as another app would, so the page
    // learns of it only from the change.
    PhotoLibrary::shared().deleteAssets({first}, [&](bool, std::optional<platform::Error>) { removed = true; });
    // The completion and the page's new listing arrive separately, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return removed && page->mediaArray().size() == 2; }));
    // Folder records have no library item and are skipped; the photo still listed must not be the
    // deleted one.
    for (const auto& m : page->mediaArray())
        if (m->alAsset()) {
            EXPECT_NE(m->alAsset()->url, first.url);
        }
}

// Edit mode: each selection updates the label; all selected offers deselect all, one
// deselected offers select all again; leaving clears the selection.
TEST_F(KSCarCameraLocalAlbumPageTest, SelectingOneByOneAndDeselecting) {
    writeFolderFile("2016_05_12 10:30:22.MP4");
    writeFolderFile("2016_05_13 10:30:22.MP4");
    savePhoto(40);
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 3; }));
    auto label = std::make_shared<platform::Label>();
    // The page writes the selection count into the label it is given here, which stands for the
    // one in the tab.
    page->setComposingStatus(true, label);
    for (int i = 0; i < 3; ++i) tapItem(i);
    EXPECT_EQ(selectedCount(), 3u);
    ASSERT_FALSE(tab->offerSelectAll.empty());
    // False after the third tap: with all three items selected, the tab should offer to deselect
    // them.
    EXPECT_FALSE(tab->offerSelectAll.back());
    EXPECT_TRUE(tab->deleteEnabled.back());
    std::string format = platform::Localization::string("album_already_selected_file");
    // Puts the number in place of the two characters "%d", so a text such as "%d files" becomes "3
    // files". A text without the placeholder would throw here.
    EXPECT_EQ(label->text(), format.replace(format.find("%d"), 2, "3"));
    screenshot("local_page_all_selected");
    // A second tap on a selected item takes it out again, leaving two of three, so the offer turns
    // back to selecting all.
    tapItem(1);
    EXPECT_EQ(selectedCount(), 2u);
    EXPECT_TRUE(tab->offerSelectAll.back());
    page->deselectAllItem();
    EXPECT_EQ(selectedCount(), 0u);
    // With nothing selected the label returns to its prompt instead of showing a count of zero,
    // and deleting is disabled.
    EXPECT_EQ(label->text(), platform::Localization::string("album_select_file"));
    EXPECT_FALSE(tab->deleteEnabled.back());
    page->selectAllItem();
    EXPECT_EQ(selectedCount(), 3u);
    // Leaves edit mode with all items selected, to show that the page itself clears the selection.
    page->setComposingStatus(false, label);
    EXPECT_EQ(selectedCount(), 0u);
}

// The library and the folder report changes on their own time, also while the user selects:
// the items chosen stay selected through the new listing, one that came in is not, and
// deleting takes exactly the chosen ones.
TEST_F(KSCarCameraLocalAlbumPageTest, AChangeWhileSelectingKeepsTheChoice) {
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    // The first change reaches the page through the library's notification, the second through the
    // folder's.
    const Case cases[] = {
        {"library", [] { savePhoto(200); }},
        {"folder",
         [] {
             writeFolderFile("2016_05_14 10:30:22.MP4");
             postFolderChange();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const auto file = writeFolderFile("2016_05_12 10:30:22.MP4");
        savePhoto(40);
        show();
        ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 2; }));
        auto label = std::make_shared<platform::Label>();
        page->setComposingStatus(true, label);
        page->selectAllItem();
        // The choice is remembered as records because positions shift. In the folder case the new
        // file of 14 May goes in above that of 12 May, so the chosen file moves from index 1 to 2
        // and a kept index would select the newcomer.
        const auto chosen = page->mediaArray();
        ASSERT_EQ(selectedCount(), 2u);
        c.make();
        ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 3; }));
        EXPECT_TRUE(page->isComposing());
        EXPECT_EQ(selectedCount(), 2u);
        // Maps each selected position back to its record, which has to be one of those chosen
        // before the change.
        for (const auto& ip : page->collectionView()->indexPathsForSelectedItems())
            EXPECT_NE(std::find(chosen.begin(), chosen.end(), page->mediaArray()[ip.item()]), chosen.end());
        std::string format = platform::Localization::string("album_already_selected_file");
        // The count stays at two although three items are now listed.
        EXPECT_EQ(label->text(), format.replace(format.find("%d"), 2, "2"));
        ASSERT_FALSE(tab->offerSelectAll.empty());
        EXPECT_TRUE(tab->offerSelectAll.back()) << "the new item is not selected";
        EXPECT_TRUE(tab->deleteEnabled.back());

        // The choice includes a library item, so the library will prompt; the answer has to be
        // ready before the deletion starts.
        PhotoLibrary::shared().setDeletionAnswer(true);
        page->deleteSelectedVideos();
        ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 1; }));
        EXPECT_FALSE(fs::exists(file));
        // The item left over must be the newcomer, since it was never chosen.
        EXPECT_EQ(std::find(chosen.begin(), chosen.end(), page->mediaArray()[0]), chosen.end());

        // The old page is released before the folder, the library and the manager are cleared, so
        // that the next case starts with a page of its own and an empty listing.
        window->setRootViewController(nullptr);
        nav.reset();
        page.reset();
        std::error_code ec;
        fs::remove_all(Page::videoFolder(), ec);
        PhotoLibrary::resetShared();
        // Reset along with the library, so that the manager does not hold on to an album of the
        // library just dropped.
        KSCarCameraLocalAlbumManager::resetShared();
        fs::remove_all(fs::path(platform::Home::root()) / "Media", ec);
    }
}

// Below system version 8 library items cannot be deleted: they are not selected.
TEST_F(KSCarCameraLocalAlbumPageTest, OldSystemSelectsOnlyFolderFiles) {
    savePhoto(40);
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 1; }));
    // Lowered only after the photo has been saved and listed, so that just the selection runs
    // under the old version.
    platform::Device::setSystemVersion("7.1");
    page->setComposingStatus(true, std::make_shared<platform::Label>());
    page->selectAllItem();
    // Selecting all picks nothing here, and a message tells the user why.
    EXPECT_EQ(selectedCount(), 0u);
    EXPECT_TRUE(TestDriver::findByText(platform::Localization::string("album_ios8_not_support_delete")));
    // A single tap must be refused in the same way as selecting all.
    tapItem(0);
    EXPECT_EQ(selectedCount(), 0u);

    // The page is still in edit mode and now lists two items; selecting all takes the folder file
    // and leaves the photo out.
    writeFolderFile("2016_05_12 10:30:22.MP4");
    postFolderChange();
    page->selectAllItem();
    EXPECT_EQ(selectedCount(), 1u);
}

// Deleting: library items first with the library's own prompt, folder files only after it
// agreed; only folder files: the app's sheet asks. Edit mode ends at once in every case.
TEST_F(KSCarCameraLocalAlbumPageTest, DeletingLibraryItemsAndFolderFiles) {
    struct Case {
        bool withPhoto;
        bool agree;  // the library's prompt or the sheet
        bool gone;
    };
    // The four cases combine who asks, the library when a photo is included or the app's sheet
    // when not, with both answers.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.withPhoto) + "/" + std::to_string(c.agree));
        const auto file = writeFolderFile("2016_05_12 10:30:22.MP4");
        // A photo with its long share picture kept beside it.
        fs::path longPicture;
        if (c.withPhoto) {
            const auto asset = savePhoto(40);
            // With an empty name the path below would be the folder itself, and the later checks
            // on the picture would mean nothing.
            ASSERT_FALSE(asset.fileName.empty());
            fs::create_directories(Page::shareImageFolder());
            // The share picture has the same file name as its photo; the name is the link between
            // them when the photo is deleted.
            longPicture = fs::path(Page::shareImageFolder()) / asset.fileName;
            std::ofstream(longPicture) << "long picture";
        }
        show();
        const std::size_t count = c.withPhoto ? 2u : 1u;
        ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == count; }));
        int folderChanges = 0;
        // Added after the page is shown, so only notifications sent from here on are counted.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, KSLocalAlbumMedia::kSandBoxFileChangeNotification, [&](const platform::Notification&) { ++folderChanges; });
        PhotoLibrary::shared().setDeletionAnswer(c.agree);
        page->setComposingStatus(true, std::make_shared<platform::Label>());
        page->selectAllItem();
        ASSERT_EQ(selectedCount(), count);
        page->deleteSelectedVideos();
        // Checked before any answer has been handled: edit mode ends when deleting starts, not
        // when it finishes.
        EXPECT_FALSE(page->isComposing());
        // Without a photo the library has nothing to ask, so the app's own sheet must be on screen
        // and is answered by its button.
        if (!c.withPhoto) {
            ASSERT_TRUE(TestDriver::findByText(platform::Localization::string("album_sure_delete_file")));
            ASSERT_TRUE(TestDriver::tapKey(c.agree ? "app_delete" : "app_cancel"));
        }
        if (c.gone) {
            ASSERT_TRUE(waitFor([&] { return page->mediaArray().empty(); }));
            EXPECT_FALSE(fs::exists(file));
            // The folder change is announced once, also when a photo was deleted along with the
            // file.
            EXPECT_EQ(folderChanges, 1);
            if (c.withPhoto) {
                // The share picture must go together with its photo, or it would be left behind
                // with nothing pointing to it.
                EXPECT_FALSE(fs::exists(longPicture));
            }
        } else {
            // That nothing was deleted can only be shown after giving a late deletion time to
            // happen, hence the wait for the library and a further 50 ms of the main loop.
            ASSERT_TRUE(waitFor([&] { return selectedCount() == 0; }));
            PhotoLibrary::shared().waitIdle();
            platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
            EXPECT_TRUE(fs::exists(file));
            if (c.withPhoto) {
                EXPECT_TRUE(fs::exists(longPicture));
            }
            EXPECT_EQ(page->mediaArray().size(), count);
            EXPECT_EQ(folderChanges, 0);
        }
        // The observer refers to this round's counter, so it has to be removed before the counter
        // goes out of scope.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        // Start the next case afresh.
        window->setRootViewController(nullptr);
        nav.reset();
        page.reset();
        std::error_code ec;
        // Needed after a refusal, when the file is still there. The error code version does not
        // throw if the file is already gone.
        fs::remove(file, ec);
        PhotoLibrary::resetShared();
        KSCarCameraLocalAlbumManager::resetShared();
        fs::remove_all(fs::path(platform::Home::root()) / "Media", ec);
    }
}

// Outside edit mode a photo opens the photo detail (no share at once), a video the local video
// detail; neither stays selected.
TEST_F(KSCarCameraLocalAlbumPageTest, TappingOpensThePhotoOrTheVideo) {
    // The 2099 date puts the video at index 0 and the photo at index 1, which the taps below rely
    // on.
    writeFolderFile("2099_01_01 08:00:00.MP4");
    const auto photo = savePhoto(40);
    std::vector<std::string> played;
    // Replaces the real player with a fake and notes each address it is asked to play, so no
    // actual video is needed.
    platform::MediaPlayer::setFactory([&](const std::string& url) -> std::shared_ptr<platform::MediaPlayer> {
        played.push_back(url);
        return std::make_shared<FakeMediaPlayer>(url);
    });
    show();
    ASSERT_TRUE(waitFor([&] { return page->mediaArray().size() == 2; }));
    tapItem(1);
    finishTransitions();
    // The cast gives null if some other screen is on top, so it also checks which kind was opened.
    auto* detail = dynamic_cast<KSMediaDetailImageViewController*>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->alAsset());
    EXPECT_EQ(detail->alAsset()->url, photo.url);
    EXPECT_FALSE(detail->isShowShareViewWhenShow());
    // The tap must not leave the item marked, or it would still look chosen when the user comes
    // back.
    EXPECT_EQ(selectedCount(), 0u);
    // Returns to the list without animation, so that the next tap is made on the page again.
    nav->popViewController(false);
    finishTransitions();
    tapItem(0);
    finishTransitions();
    auto* video = dynamic_cast<KSCarCameraLocalVideoDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(video);
    // The detail has to receive the page's own record, not a copy made for it.
    EXPECT_EQ(video->mediaInfo(), page->mediaArray()[0]);
    ASSERT_FALSE(played.empty());
    // Looks only for the date part of the name, so the form of the rest of the address does not
    // matter.
    EXPECT_NE(played.back().find("2099_01_01"), std::string::npos) << played.back();
    EXPECT_EQ(selectedCount(), 0u);
    nav->popViewController(false);
    finishTransitions();
    // The factory refers to the local list of played addresses, so it is removed before that list
    // goes away.
    platform::MediaPlayer::setFactory(nullptr);
}

}  // namespace
