// The local video detail: a folder file or a library video played in the base player screen,
// shared through the activity sheet and deleted; a fake player on the virtual clock, then end
// to end with a real saved video through the platform's player, whose play button pauses it in
// place and plays on from the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "player/PlayerScreenFixture.h"
#include "album/KSCarCameraLocalVideoDetailViewController.h"
#include "album/KSLocalAlbumMedia.h"
#include "media/KSPlatformMediaPlayer.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/NumberedPictures.h"

namespace fs = std::filesystem;
using platform::TestDriver;
using Detail = KSCarCameraLocalVideoDetailViewController;

namespace {

// Tests start with the base fixture's fake player. Those that need the platform's player set fakes
// to false, install it and turn virtual time off, in that order, before open() pushes the screen.
class LocalVideoDetailTest : public PlayerScreenFixture {
protected:
    // The base set-up comes first. The system version is then pinned, so that what the screen does
    // for a version does not depend on the machine.
    void SetUp() override {
        PlayerScreenFixture::SetUp();
        platform::Device::setSystemVersion("9.3");
        // Counting the notices, rather than noting that one came, lets a test show that a
        // cancelled deletion sends none and a confirmed one sends exactly one.
        platform::NotificationCenter::defaultCenter().addObserver(this, KSLocalAlbumMedia::kSandBoxFileChangeNotification,
                                                                  [this](const platform::Notification&) { ++folderChanges; });
    }

    // A video file of the app's folder, as the camera video detail keeps one.
    std::string folderVideo(const std::string& name = "2016_05_04 18:07:09.MP4", bool real = false) {
        // The folder lies under the test's own home, and the first test builds the file URL it
        // expects from the same parts.
        const fs::path dir = fs::path(home()) / "Documents" / "videoFile";
        fs::create_directories(dir);
        const std::string path = (dir / name).string();
        if (real) {
            sim::SampleMediaOptions options;
            options.seconds = 3;
            std::string error;
            // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a
            // function returning a string cannot do. A failed write is recorded and the path still
            // goes back.
            EXPECT_TRUE(sim::SampleMedia::writeFile(path, options, &error)) << error;
        } else {
            // Plain text is enough with the fake player, whose status the test reports by hand.
            // Tests that decode the clip or hand it to the library pass real = true.
            std::ofstream(path) << "not really a video";
        }
        return path;
    }
    // Setting the local URL is what makes this a folder record; library records are given an asset
    // through setAlAsset instead.
    static std::shared_ptr<KSLocalAlbumMedia> folderRecord(const std::string& path) {
        auto media = std::make_shared<KSLocalAlbumMedia>(platform::Size{100, 100});
        media->setLocalURL(path);
        return media;
    }
    // A video written into the phone's library.
    static std::optional<platform::PhotoAsset> libraryVideo(const std::string& path) {
        auto& library = platform::PhotoLibrary::shared();
        std::optional<std::string> url;
        // The write answers through this callback, so the URL has to be waited for below. A failed
        // write leaves it empty.
        library.writeVideo(path, [&](std::optional<std::string> u, std::optional<platform::Error>) { url = u; });
        library.waitIdle();
        // Running the main loop lets the answer arrive. After 10 seconds without a URL the result
        // is nullopt, which the callers turn into a failed ASSERT.
        platform::RunLoop::main().runUntil([&] { return url.has_value(); }, std::chrono::seconds(10));
        if (!url) return std::nullopt;
        auto assets = library.fetchAssets({*url});
        // The check for an empty list comes before front(), which must not be called on an empty
        // vector.
        return assets.empty() ? std::nullopt : std::optional(assets.front());
    }
    // The caller shares ownership of the screen with the navigation stack, so a test that checks
    // that the screen is released must drop this pointer first.
    std::shared_ptr<Detail> open(std::shared_ptr<KSLocalAlbumMedia> media) {
        auto screen = std::make_shared<Detail>(std::move(media));
        push(screen);
        return screen;
    }
    // The bin on the navigation bar.
    platform::Button* trashButton(Detail& screen) {
        // The bar item is not itself a view that can be tapped, so the button is found by its
        // picture: the whole navigation bar is walked for a button showing the item's image. Null
        // means no item or no such button.
        auto item = screen.navigationItem().rightBarButtonItem();
        if (!item) return nullptr;
        platform::Button* found = nullptr;
        // The lambda calls itself, so it needs a named std::function captured by reference. It
        // does not stop at a match; with several, the last one visited is returned.
        std::function<void(platform::View&)> walk = [&](platform::View& v) {
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->currentImage() == item->image) found = b;
            for (auto& s : v.subviews()) walk(*s);
        };
        walk(nav->navigationBar());
        return found;
    }
    platform::ActivityViewController* activitySheet() {
        // The sheet may be presented by the navigation controller or by its top screen, so both
        // are asked. The cast gives null when nothing is presented or when it is another kind of
        // screen.
        auto* shown = nav->presentedViewController();
        if (!shown && nav->topViewController()) shown = nav->topViewController()->presentedViewController();
        return dynamic_cast<platform::ActivityViewController*>(shown);
    }
    // Compares whole texts, so a label that merely contains the wanted words does not count.
    static bool showsText(const std::string& text) {
        for (const auto& t : TestDriver::visibleTexts())
            if (t == text) return true;
        return false;
    }

    int folderChanges = 0;
};

TEST_F(LocalVideoDetailTest, FolderVideoPlaysFromItsFileUrlOnceReady) {
    const auto path = folderVideo();
    auto screen = open(folderRecord(path));
    ASSERT_EQ(urls.size(), 1u);
    // The space in the file name is escaped as %20 while the colons stay as they are. Exactly one
    // URL was asked for, so opening the screen makes one player.
    EXPECT_EQ(urls[0], "file://" + home() + "/Documents/videoFile/2016_05_04%2018:07:09.MP4");
    EXPECT_EQ(screen->title(), platform::Localization::string("album_video_detail"));
    auto* trash = trashButton(*screen);
    ASSERT_TRUE(trash);
    // AlwaysOriginal draws the bin in its own colours; a template picture would take the bar's
    // tint.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->image->renderingMode(),
              platform::Picture::RenderingMode::AlwaysOriginal);
    // Status 0 holds until the player reports ready, then becomes 1 without a tap on play. The
    // sharing test below sees 2 while paused.
    EXPECT_EQ(screen->playerStatus(), 0u);
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    EXPECT_EQ(screen->playerStatus(), 1u);
    EXPECT_TRUE(fake->playing);
}

TEST_F(LocalVideoDetailTest, SharingPausesAndResumesOnlyWhatPlayed) {
    auto screen = open(folderRecord(folderVideo()));
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    // Both rounds use the same screen. The first shares a playing video and must find it playing
    // afterwards; the second pauses it first and must find it still paused.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        if (!playing) screen->pause();
        ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
        // Half a second of virtual time carries the sheet's presentation through before it is
        // looked for.
        advance(0.5);
        auto* sheet = activitySheet();
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(fake->playing);
        EXPECT_EQ(screen->playerStatus(), 2u);
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        // The sheet gets one item, the very URL the screen plays, as a URL and not as text.
        EXPECT_EQ(std::get<platform::ActivityURL>(sheet->activityItems()[0]).absoluteString, screen->url());
        const auto offered = sheet->offeredActivityTypes();
        // The app's own QQZone activity is on offer while the system's Weibo one is left out.
        EXPECT_NE(std::find(offered.begin(), offered.end(), "QQZoneActivity"), offered.end());
        EXPECT_EQ(std::find(offered.begin(), offered.end(), platform::ActivityType::PostToWeibo), offered.end());
        ASSERT_TRUE(TestDriver::tapIdentifier("activity.cancel"));
        advance(0.5);
        EXPECT_FALSE(activitySheet());
        // Cancelling restores the state from before the tap: status 1 in the first round, 2 in the
        // second. A plain "play on close" would fail the second round.
        EXPECT_EQ(fake->playing, playing);
        EXPECT_EQ(screen->playerStatus(), playing ? 1u : 2u);
    }
}

TEST_F(LocalVideoDetailTest, DeletingAFolderVideoAsksThenRemovesItAndGoes) {
    const auto path = folderVideo();
    auto screen = open(folderRecord(path));
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    // Cancelled: still there, playing again.
    ASSERT_TRUE(TestDriver::tap(*trashButton(*screen)));
    // The question is on screen by now, and the video is paused while it waits for an answer.
    advance(0.5);
    EXPECT_FALSE(fake->playing);
    EXPECT_TRUE(showsText(platform::Localization::string("album_sure_delete_video")));
    screenshot("local-video-delete-sheet");
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    advance(0.5);
    EXPECT_TRUE(fake->playing);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(folderChanges, 0);
    // Confirmed: the file goes, the page is told, the screen pops.
    ASSERT_TRUE(TestDriver::tap(*trashButton(*screen)));
    advance(0.5);
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    // Longer than the other waits, because both the question's closing and the pop have to finish
    // before the top screen is compared with the root.
    advance(1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(folderChanges, 1);
    EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(LocalVideoDetailTest, DeletingALibraryVideoFollowsTheLibrarysPrompt) {
    // A real clip is needed here: the library has to take the file before there is an asset to
    // delete.
    const auto asset = libraryVideo(folderVideo("clip.MP4", true));
    ASSERT_TRUE(asset);
    auto media = std::make_shared<KSLocalAlbumMedia>(platform::Size{100, 100});
    media->setAlAsset(*asset);
    // Type 1 marks a video of the library, so the screen takes its URL from the asset and deletes
    // through the library.
    ASSERT_EQ(media->mediaType(), 1u);
    auto screen = open(media);
    ASSERT_EQ(urls.back(), asset->url);
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    auto& library = platform::PhotoLibrary::shared();
    // The library is waited for first, then the main loop runs on, so that the outcome has reached
    // the screen before anything is checked.
    auto settle = [&] {
        library.waitIdle();
        advance(0.5);
    };
    // The answer to the library's prompt is set before the tap. No app_confirm key is tapped in
    // this test, unlike for a folder video.
    library.setDeletionAnswer(false);
    ASSERT_TRUE(TestDriver::tap(*trashButton(*screen)));
    settle();
    // A refusal leaves the asset in the library and the video playing again.
    EXPECT_TRUE(fake->playing);
    EXPECT_EQ(library.fetchAssets({asset->url}).size(), 1u);
    library.setDeletionAnswer(true);
    ASSERT_TRUE(TestDriver::tap(*trashButton(*screen)));
    // Checked before settle(), so the pause must come with the tap itself and not with the
    // library's answer.
    EXPECT_FALSE(fake->playing);
    settle();
    EXPECT_TRUE(library.fetchAssets({asset->url}).empty());
    EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(LocalVideoDetailTest, AVideoThatCannotPlayShowsThePlaceholderAndTheAlert) {
    auto screen = open(folderRecord(folderVideo()));
    fake->report(platform::MediaPlayer::Status::Failed);
    advance(0.5);
    // Sharing and full screen are switched off, but the play button stays in use under another
    // tag, which the last tap of this test relies on.
    EXPECT_FALSE(screen->shareButton()->isEnabled());
    EXPECT_FALSE(screen->fullScreenButton()->isEnabled());
    EXPECT_EQ(screen->playButton()->tag(), Detail::kFailedPlayButtonTag);
    ASSERT_EQ(screen->playerLayer()->sublayers().size(), 1u);
    EXPECT_EQ(screen->playerLayer()->sublayers()[0]->contents(), platform::Picture::named("video_background.jpg"));
    // Without this check a missing picture would go unnoticed: both sides of the comparison above
    // would be null and equal.
    ASSERT_TRUE(platform::Picture::named("video_background.jpg"));
    // The message starts with the device's model text, so it is put together here in the same way
    // instead of being read from one localized string.
    const std::string message =
        UIDeviceDeviceInfo::platformInfo() + platform::Localization::string("iphone_cannot_support_video_to_play");
    EXPECT_TRUE(showsText(message)) << TestDriver::dump();
    screenshot("local-video-cannot-play");
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    advance(0.5);
    EXPECT_FALSE(showsText(message));
    // Every later tap on play answers with the alert; nothing plays.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    advance(0.5);
    EXPECT_TRUE(showsText(message));
    // Counts over the whole test, so neither opening the screen nor the tap after the failure may
    // have started the player.
    EXPECT_EQ(fake->plays, 0);
}

// End to end: a video saved into the app's folder plays through the platform's player, is
// shared to QZone through the activity sheet, and deleted.
TEST_F(LocalVideoDetailTest, SavedVideoPlaysSharesAndDeletesEndToEnd) {
    const auto path = folderVideo("2016_05_04 18:07:09.MP4", true);
    // All of this must come before open(), or the screen would get the fake player. The clock
    // becomes real because the engine decodes in real time.
    fakes = false;
    KSPlatformMediaPlayer::install();
    platform::RunLoop::main().setVirtualTime(false);
    auto& loop = platform::RunLoop::main();
    auto screen = open(folderRecord(path));
    auto player = screen->player();
    // Waits for either outcome, so that a failure shows up at once instead of using up the 20
    // seconds.
    ASSERT_TRUE(loop.runUntil([&] { return player->status() != platform::MediaPlayer::Status::Unknown; },
                              std::chrono::seconds(20)));
    // Skips only where the failure names OpenGL, on a machine that cannot draw. A failure for
    // another reason goes on to the ASSERT below and fails the test.
    if (player->status() == platform::MediaPlayer::Status::Failed && player->error() &&
        player->error()->description.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << player->error()->description;
    ASSERT_EQ(player->status(), platform::MediaPlayer::Status::ReadyToPlay);
    EXPECT_EQ(screen->playerStatus(), 1u);
    // The engine plays no faster than it decodes and draws: with two race-checker tests a core
    // a second of the clip took more than 20 s.
    ASSERT_TRUE(loop.runUntil([&] { return screen->barTimePlayedLabel()->text() != "00:00"; }, std::chrono::seconds(90)));
    TestDriver::settle();
    screenshot("local-video-playing");

    ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
    // Finding the activity is not enough; the sheet must also have finished being presented before
    // it is tapped.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            auto* sheet = activitySheet();
            return sheet && !sheet->isBeingPresented() && TestDriver::find("activity.QQZoneActivity") != nullptr;
        },
        std::chrono::seconds(5)));
    EXPECT_FALSE(player->isPlaying());
    TestDriver::settle();
    screenshot("local-video-activity-sheet");
    ASSERT_TRUE(TestDriver::tapIdentifier("activity.QQZoneActivity"));
    // Waits for both effects of the choice: one request sent to QQ, and the screen playing again
    // once the sheet is done.
    ASSERT_TRUE(loop.runUntil([&] { return count("qq", "send-req") == 1 && screen->playerStatus() == 1u; },
                              std::chrono::seconds(5)));
    const auto sent = last("qq", "send-req");
    EXPECT_EQ(sent.value("target", ""), "qzone") << sent.dump();
    // The folder's name inside the request shows that the saved file itself was handed over.
    EXPECT_NE(sent.dump().find("videoFile"), std::string::npos) << sent.dump();
    EXPECT_TRUE(player->isPlaying());

    ASSERT_TRUE(TestDriver::tap(*trashButton(*screen)));
    ASSERT_TRUE(loop.runUntil([&] { return TestDriver::findByKey("app_confirm") != nullptr; }, std::chrono::seconds(5)));
    ASSERT_TRUE(TestDriver::tapKey("app_confirm"));
    ASSERT_TRUE(loop.runUntil([&] { return nav->topViewController() == root.get(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(folderChanges, 1);
    // The screen goes once the pop's animation is over.
    std::weak_ptr<Detail> gone = screen;
    screen.reset();
    player.reset();
    EXPECT_TRUE(loop.runUntil([&] { return gone.expired(); }, std::chrono::seconds(5)));
}

TEST_F(LocalVideoDetailTest, ThePlayButtonPausesASavedVideoOnItsPictureAndPlaysOnFromThere) {
    const fs::path dir = fs::path(home()) / "Documents" / "videoFile";
    fs::create_directories(dir);
    const std::string path = (dir / "2016_05_04 18:07:09.MP4").string();
    // This clip's pictures carry numbers that pictureNumber reads back, so the test can tell which
    // picture is showing. The clip from folderVideo is written with other options.
    ASSERT_TRUE(sim::SampleMedia::writeFile(path, testing_support::numberedClipOptions(10)));
    fakes = false;
    KSPlatformMediaPlayer::install();
    platform::RunLoop::main().setVirtualTime(false);
    auto& loop = platform::RunLoop::main();
    auto screen = open(folderRecord(path));
    // The test needs waitForEngine and currentFrame, so it casts to the concrete class. The cast
    // also proves that the screen got the platform's player.
    auto item = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(screen->player());
    ASSERT_TRUE(item);
    ASSERT_TRUE(loop.runUntil([&] { return item->status() != platform::MediaPlayer::Status::Unknown; },
                              std::chrono::seconds(20)));
    if (item->status() == platform::MediaPlayer::Status::Failed && item->error() &&
        item->error()->description.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << item->error()->description;
    // Without a frame the answer is -1, which keeps the wait for picture 40 going.
    auto number = [&] {
        const auto frame = item->currentFrame();
        return frame ? testing_support::pictureNumber(*frame) : -1;
    };
    // At 25 pictures a second, picture 40 stands at 1.6 s, far enough in that a restart from the
    // beginning would be plain to see.
    ASSERT_TRUE(loop.runUntil([&] { return number() >= 40; }, std::chrono::seconds(90)));  // as above

    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    // The engine holds on its own queue, and the picture it held at comes back through the main
    // loop (on a busy machine it may have drawn a picture or two after the tap).
    item->waitForEngine();
    TestDriver::settle();
    // Read only after the engine has stopped and the main loop has settled; read earlier, the
    // number could still change.
    const int held = number();
    const double time = item->currentTime();
    // Held at picture 40, for example, the time must be 40 / 25 = 1.6 s. The tolerance of 0.05 s
    // is a little more than one picture's 0.04 s.
    EXPECT_NEAR(time, held / 25.0, 0.05) << "the time is the picture's";
    // A second later: the same picture and time (playing on would show 25 more pictures).
    loop.runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(number(), held);
    EXPECT_EQ(item->currentTime(), time);
    TestDriver::settle();
    screenshot("local-video-paused");

    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    ASSERT_TRUE(loop.runUntil([&] { return number() != held; }, std::chrono::seconds(10)));
    EXPECT_GT(number(), held) << "not from the start";
    // Five pictures, 0.2 s, allow for some drawn between two looks. Had the clip run on unseen
    // during the second's pause, the number would be about 25 higher.
    EXPECT_LE(number(), held + 5);
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
}

// The platform's player opens a video of the photo library by its library URL.
TEST_F(LocalVideoDetailTest, LibraryVideoPlaysFromItsLibraryUrl) {
    const auto asset = libraryVideo(folderVideo("clip.MP4", true));
    ASSERT_TRUE(asset);
    // rfind from position 0 asks whether the URL starts with this scheme. A plain file path here
    // would leave the library's own URLs untested.
    ASSERT_EQ(asset->url.rfind("assets-library://", 0), 0u);
    fakes = false;
    KSPlatformMediaPlayer::install();
    platform::RunLoop::main().setVirtualTime(false);
    auto media = std::make_shared<KSLocalAlbumMedia>(platform::Size{100, 100});
    media->setAlAsset(*asset);
    auto screen = open(media);
    auto player = screen->player();
    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return player->status() != platform::MediaPlayer::Status::Unknown; },
                              std::chrono::seconds(20)));
    if (player->status() == platform::MediaPlayer::Status::Failed && player->error() &&
        player->error()->description.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << player->error()->description;
    EXPECT_EQ(player->url(), asset->url);
    ASSERT_EQ(player->status(), platform::MediaPlayer::Status::ReadyToPlay);
    // The sample clip is written 3 seconds long; the margin allows for rounding in the container
    // and the frames.
    EXPECT_NEAR(player->duration(), 3.0, 0.2);
    EXPECT_EQ(screen->playerStatus(), 1u);
    // Popped without animation and with the test's references dropped, so the real player can go
    // before the fixture is taken down.
    nav->popViewController(false);
    screen.reset();
    player.reset();
    TestDriver::settle();
}

// A library URL of an item that is gone (or never was) fails to open, like a broken file.
TEST_F(LocalVideoDetailTest, UnknownLibraryItemFailsToOpen) {
    // No screen is involved: the player is created directly. The real clock is needed because the
    // failure comes from the engine later, not from create().
    platform::RunLoop::main().setVirtualTime(false);
    auto player = KSPlatformMediaPlayer::create("assets-library://asset/asset.MP4?id=00000000-0000-0000-0000-000000000000&ext=MP4");
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return player->status() != platform::MediaPlayer::Status::Unknown; }, std::chrono::seconds(20)));
    EXPECT_EQ(player->status(), platform::MediaPlayer::Status::Failed);
    // The status alone is not enough; a failed player must also carry an error, which the tests
    // above read to decide on skipping.
    EXPECT_TRUE(player->error());
}

}  // namespace
