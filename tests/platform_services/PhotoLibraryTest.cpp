/*
 * Covers a photo library that stores pictures and videos as files, groups them in albums and asks
 * the user before access and deletion. Requests run on the library's own queue and most answers
 * return on the main thread, so the fixture wraps each request in a helper that drains the queue
 * and then waits for the callback. The tests use these helpers to compare returned assets and
 * errors with the files on disk and the journal. Prepared answers, prepared failures and a
 * replaceable question presenter stand in for the user and for a busy system.
 */
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Journal.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/SystemPrompt.h"
#include "platform/Bundle.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::PhotoAlbum;
using platform::PhotoAsset;
using platform::PhotoAuthorizationStatus;
using platform::PhotoLibrary;

namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    // Big-endian, as MP4 requires: 640 shifted left by 16 is 0x02800000 and is appended as 02 80
    // 00 00.
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (i * 8)));
}
std::vector<std::uint8_t> box(const char* type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> b;
    // The size field counts its own four bytes and the four of the type. A track header payload of
    // 84 bytes therefore gives 92.
    put32(b, static_cast<std::uint32_t>(payload.size() + 8));
    // Exactly four characters are copied, so the type must have at least that many.
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
// The smallest MP4 the library reads: ftyp, then moov with a movie header and one track header.
std::vector<std::uint8_t> tinyMovie(std::uint32_t timescale, std::uint32_t duration, int width, int height) {
    std::vector<std::uint8_t> ftyp = {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    // Twelve zero bytes cover version, flags and the two dates of a version 0 header, which puts
    // the timescale at offset 12 and the duration at 16. The rest is padded to the header's fixed
    // length of 100.
    std::vector<std::uint8_t> mvhd(4 + 8, 0);
    put32(mvhd, timescale);
    put32(mvhd, duration);
    mvhd.resize(100, 0);
    // In a version 0 track header the width sits at offset 76 and the height at 80, both as 16.16
    // fixed-point numbers, hence the shift by 16.
    std::vector<std::uint8_t> tkhd(76, 0);
    put32(tkhd, static_cast<std::uint32_t>(width) << 16);
    put32(tkhd, static_cast<std::uint32_t>(height) << 16);
    auto trak = box("trak", box("tkhd", tkhd));
    auto moovPayload = box("mvhd", mvhd);
    // The movie header and the track are siblings inside moov, so both are joined before the outer
    // box is sized.
    moovPayload.insert(moovPayload.end(), trak.begin(), trak.end());
    auto out = box("ftyp", ftyp);
    auto moov = box("moov", moovPayload);
    out.insert(out.end(), moov.begin(), moov.end());
    return out;
}

platform::Image picture(int w, int h) {
    platform::Image img(w, h);
    // One opaque colour is enough, since the tests look at sizes and files and not at picture
    // content.
    img.fill({200, 30, 30, 255});
    return img;
}

class PhotoLibraryTest : public ServicesFixture {
protected:
    PhotoLibrary& lib() { return PhotoLibrary::shared(); }
    // The library's answers: its queue runs what was asked, whatever the machine's speed, then
    // the main loop takes what it handed over (answers and change notifications).
    bool answered(const std::function<bool()>& done) {
        // The order matters: the queue must have finished before the wait for the main loop
        // begins, so the time limit of that wait is not spent on the library's own work.
        lib().waitIdle();
        return waitFor(done);
    }

    std::optional<PhotoAlbum> addAlbum(const std::string& name, std::optional<Error>* errOut = nullptr) {
        // The callback captures these locals by reference, so the helper stays here until it has
        // run. The other helpers follow the same pattern.
        bool done = false;
        std::optional<PhotoAlbum> album;
        lib().addAlbum(name, [&](std::optional<PhotoAlbum> a, std::optional<Error> e) {
            EXPECT_TRUE(platform::isMainThread());
            album = a;
            // An empty album can come with or without an error, so callers that need to tell the
            // two apart pass errOut.
            if (errOut) *errOut = e;
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return album;
    }
    std::vector<PhotoAlbum> albums() {
        bool done = false;
        std::vector<PhotoAlbum> list;
        // The error is ignored here; a refused request would look like an empty list.
        lib().enumerateAlbums([&](std::vector<PhotoAlbum> l, std::optional<Error>) {
            list = std::move(l);
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return list;
    }
    std::pair<std::optional<std::string>, std::optional<Error>> writeImage(const platform::Image& img,
                                                                           nlohmann::json meta = nullptr) {
        bool done = false;
        std::pair<std::optional<std::string>, std::optional<Error>> r;
        lib().writeImage(img, meta, [&](std::optional<std::string> url, std::optional<Error> e) {
            EXPECT_TRUE(platform::isMainThread());
            r = {url, e};
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return r;
    }
    std::optional<PhotoAsset> asset(const std::string& url) {
        bool done = false;
        std::optional<PhotoAsset> a;
        // The error is dropped, so an unknown URL and a failed lookup both come back as an empty
        // value.
        lib().assetForURL(url, [&](std::optional<PhotoAsset> got, std::optional<Error>) {
            a = got;
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return a;
    }
    std::vector<PhotoAsset> assetsOf(const std::string& albumId) {
        bool done = false;
        std::vector<PhotoAsset> list;
        lib().enumerateAssets(albumId, [&](std::vector<PhotoAsset> l, std::optional<Error>) {
            list = std::move(l);
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return list;
    }
    std::size_t filesInLibrary() {
        std::size_t n = 0;
        // Counts regular files directly inside DCIM, without descending into folders. The iterator
        // throws if the folder does not exist, so the library must have created it.
        for (auto& e : fs::directory_iterator(fs::path(lib().folder()) / "DCIM")) n += e.is_regular_file();
        return n;
    }
};

TEST_F(PhotoLibraryTest, FirstAccessAsksTheUserOnceAndTheAnswerOutlivesTheProcess) {
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorizationStatus::NotDetermined);
    albums();
    albums();
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorizationStatus::Authorized);
    // Both listings needed access, yet one prompt was recorded, because the first answer was kept.
    EXPECT_EQ(platform::Journal::read("photo-library", "authorization-prompt").size(), 1u);

    // Dropping the shared instance stands for a restart, so the status read next has to come from
    // stored state.
    PhotoLibrary::resetShared();
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorizationStatus::Authorized);
}

TEST_F(PhotoLibraryTest, RefusedAccessFailsWithTheLibrarysErrorsAndWritesNothing) {
    struct Case {
        PhotoAuthorizationStatus status;
        int code;
    };
    // The two refusals carry different codes: one for this user's own choice, one for a
    // restriction on the device.
    for (auto c : {Case{PhotoAuthorizationStatus::Denied, PhotoLibrary::kErrorAccessUserDenied},
                   Case{PhotoAuthorizationStatus::Restricted, PhotoLibrary::kErrorAccessGloballyDenied}}) {
        lib().setAuthorizationStatus(c.status);
        auto [url, err] = writeImage(picture(8, 8));
        EXPECT_FALSE(url);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->domain, PhotoLibrary::kErrorDomain);
        EXPECT_EQ(err->code, c.code);
        std::optional<Error> albumErr;
        EXPECT_FALSE(addAlbum("Mine", &albumErr));
        ASSERT_TRUE(albumErr);
        EXPECT_EQ(albumErr->code, c.code);
    }
    // Two picture writes were refused in the loop, and neither left a file behind.
    EXPECT_EQ(filesInLibrary(), 0u);

    // A user who declines the first prompt is denied from then on.
    PhotoLibrary::resetShared();
    // The stored status has to go too, or the restriction set last would still apply and no
    // question would be asked. The instance is dropped first so that the next call starts from the
    // emptied folder.
    fs::remove_all(fs::path(home()) / "Media");
    lib().setAuthorizationAnswer(PhotoAuthorizationStatus::Denied);
    auto [url, err] = writeImage(picture(8, 8));
    ASSERT_TRUE(err);
    // This code differs from the one for the earlier restriction, which shows that the prepared
    // answer was used.
    EXPECT_EQ(err->code, PhotoLibrary::kErrorAccessUserDenied);
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorizationStatus::Denied);
}

TEST_F(PhotoLibraryTest, WrittenPictureIsReadBackAddedToAnAlbumAndListed) {
    int changes = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, PhotoLibrary::kChangedNotification, [&](const platform::Notification&) { ++changes; });

    auto album = addAlbum("DashCam");
    ASSERT_TRUE(album);
    EXPECT_EQ(album->name, "DashCam");
    auto [url, err] = writeImage(picture(40, 20), {{"DateTime", "2011_11_11 11:11:11"}});
    ASSERT_TRUE(url) << (err ? err->description : "");
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // check. The id behind it varies.
    EXPECT_EQ(url->rfind("assets-library://asset/asset.JPG?id=", 0), 0u);

    auto a = asset(*url);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fileName, "IMG_0001.JPG");
    EXPECT_EQ(a->mediaType, platform::PhotoMediaType::Image);
    EXPECT_EQ(a->pixelWidth, 40);
    // The metadata passed with the picture must come back with the asset.
    EXPECT_EQ(a->metadata["DateTime"], "2011_11_11 11:11:11");
    EXPECT_TRUE(fs::exists(a->filePath));

    EXPECT_TRUE(lib().addAsset(album->identifier, *a));
    // An unknown album is refused and must not count as a change, which the total below confirms.
    EXPECT_FALSE(lib().addAsset("no-such-album", *a));
    auto second = writeImage(picture(4, 4)).first;
    ASSERT_TRUE(second);
    EXPECT_EQ(asset(*second)->fileName, "IMG_0002.JPG");
    ASSERT_TRUE(lib().addAsset(album->identifier, *asset(*second)));

    auto list = assetsOf(album->identifier);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].url, *url);  // in the order added
    EXPECT_EQ(list[1].url, *second);
    EXPECT_EQ(albums().at(0).count, 2u);
    EXPECT_FALSE(asset("assets-library://asset/asset.JPG?id=unknown&ext=JPG"));

    // The wait ends at five or more, and the exact comparison follows it, so surplus notifications
    // that arrived by then are caught as well.
    answered([&] { return changes >= 5; });
    EXPECT_EQ(changes, 5);  // album, two writes, two adds
    EXPECT_EQ(platform::Journal::read("photo-library", "write-image").size(), 2u);

    // The library outlives the process.
    PhotoLibrary::resetShared();
    EXPECT_EQ(assetsOf(album->identifier).size(), 2u);
}

TEST_F(PhotoLibraryTest, AlbumCreationThroughEitherInterface) {
    ASSERT_TRUE(addAlbum("DashCam"));
    // The refusal leaves the existing album alone, as the count of three at the end shows.
    EXPECT_FALSE(addAlbum("DashCam"));  // a name that exists gives no album
    EXPECT_TRUE(addAlbum("dashcam"));   // names compare exactly

    lib().setRefusesAlbumCreationInOlderInterface(true);
    std::optional<Error> err;
    EXPECT_FALSE(addAlbum("Trips", &err));
    // The older interface refuses silently: no album and no error either, so a caller has to check
    // for the missing album.
    EXPECT_FALSE(err);

    // The completion is expected by the time waitIdle returns, without the main loop being waited
    // on as the helpers do. The flag is atomic because the completion may run on another thread.
    std::atomic<bool> done{false};
    bool ok = false;
    lib().createAlbum("Trips", [&](bool success, std::optional<Error> e) {
        ok = success && !e;
        done = true;
    });
    lib().waitIdle();
    ASSERT_TRUE(done);
    EXPECT_TRUE(ok);
    auto list = albums();
    // DashCam, dashcam and Trips, in order of creation. The refused attempts left no entry.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].name, "Trips");
}

TEST_F(PhotoLibraryTest, ImageDataAndVideosAreCheckedBeforeTheyAreWritten) {
    auto movie = fs::path(home()) / "clip.MP4";
    auto bytes = tinyMovie(1000, 2500, 640, 360);
    ASSERT_TRUE(platform::writeFileAtomically(movie.string(), bytes));
    auto junk = fs::path(home()) / "junk.mp4";
    ASSERT_TRUE(platform::writeFileAtomically(junk.string(), platform::dataFromString("not a movie at all")));
    auto avi = fs::path(home()) / "clip.avi";
    // The bytes are those of the good movie, so a refusal of this file can come from its extension
    // alone.
    fs::copy_file(movie, avi);

    // Both the extension and the content have to fit: junk.mp4 has the right name and the wrong
    // bytes, clip.avi the reverse. A missing file is answered with false as well.
    EXPECT_TRUE(lib().isVideoCompatible(movie.string()));
    EXPECT_FALSE(lib().isVideoCompatible(junk.string()));
    EXPECT_FALSE(lib().isVideoCompatible(avi.string()));
    EXPECT_FALSE(lib().isVideoCompatible((fs::path(home()) / "missing.mp4").string()));

    auto write = [&](const std::string& path) {
        bool done = false;
        std::pair<std::optional<std::string>, std::optional<Error>> r;
        lib().writeVideo(path, [&](std::optional<std::string> u, std::optional<Error> e) {
            r = {u, e};
            done = true;
        });
        EXPECT_TRUE(answered([&] { return done; }));
        return r;
    };
    auto [url, err] = write(movie.string());
    ASSERT_TRUE(url);
    auto a = asset(*url);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->mediaType, platform::PhotoMediaType::Video);
    // The duration is 2500 units at 1000 units per second, which gives 2.5 seconds.
    EXPECT_DOUBLE_EQ(a->duration, 2.5);
    EXPECT_EQ(a->pixelWidth, 640);
    // The sizes come from the track header, where they were stored shifted by 16 bits.
    EXPECT_EQ(a->pixelHeight, 360);
    EXPECT_EQ(a->fileName, "IMG_0001.MP4");
    EXPECT_EQ(a->size, static_cast<std::int64_t>(bytes.size()));
    auto thumb = lib().thumbnail(*a, 50);  // no frame provider: a plain frame
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 50);

    auto bad = write(junk.string());
    EXPECT_FALSE(bad.first);
    ASSERT_TRUE(bad.second);
    // The write checks the content itself and reports the problem as an error, so a caller that
    // skips the compatibility check still gets no asset.
    EXPECT_EQ(bad.second->code, PhotoLibrary::kErrorWriteInvalidData);

    bool done = false;
    std::optional<Error> dataErr;
    lib().writeImageData(platform::dataFromString("garbage"), nullptr, [&](auto u, auto e) {
        EXPECT_FALSE(u);
        dataErr = e;
        done = true;
    });
    ASSERT_TRUE(answered([&] { return done; }));
    ASSERT_TRUE(dataErr);
    EXPECT_EQ(dataErr->code, PhotoLibrary::kErrorWriteInvalidData);

    // The flag is shared by two requests and must be cleared, or the second wait would end before
    // its answer arrived.
    done = false;
    std::optional<std::string> pngUrl;
    lib().writeImageData(picture(6, 3).pngData(), nullptr, [&](auto u, auto) {
        pngUrl = u;
        done = true;
    });
    ASSERT_TRUE(answered([&] { return done; }));
    ASSERT_TRUE(pngUrl);
    // Pictures and videos share one counter: the movie took number 1 and the rejected writes took
    // none. The extension follows the format of the data.
    EXPECT_EQ(asset(*pngUrl)->fileName, "IMG_0002.PNG");
}

TEST_F(PhotoLibraryTest, DeletionNeedsTheUsersConfirmation) {
    auto album = addAlbum("DashCam");
    auto url = writeImage(picture(8, 8)).first;
    ASSERT_TRUE(url && album);
    auto a = asset(*url);
    ASSERT_TRUE(lib().addAsset(album->identifier, *a));
    // One of the two URLs is unknown and is left out of the result without failing the call.
    ASSERT_EQ(lib().fetchAssets({*url, "assets-library://asset/asset.JPG?id=nope&ext=JPG"}).size(), 1u);

    auto remove = [&] {
        std::atomic<bool> done{false};
        std::pair<bool, std::optional<Error>> r;
        lib().deleteAssets({*a}, [&](bool ok, std::optional<Error> e) {
            r = {ok, e};
            done = true;
        });
        // As with createAlbum, the answer must be there once the queue is idle, and it is checked
        // without waiting on the main loop.
        lib().waitIdle();
        EXPECT_TRUE(done);
        return r;
    };
    // Answers the question with a refusal, which reaches the caller as a cancellation error while
    // the file stays on disk.
    lib().setDeletionAnswer(false);
    auto refused = remove();
    EXPECT_FALSE(refused.first);
    ASSERT_TRUE(refused.second);
    EXPECT_EQ(refused.second->code, PhotoLibrary::kErrorUserCancelled);
    EXPECT_TRUE(fs::exists(a->filePath));

    lib().setDeletionAnswer(true);
    auto done = remove();
    EXPECT_TRUE(done.first);
    EXPECT_FALSE(fs::exists(a->filePath));
    EXPECT_TRUE(lib().fetchAssets({*url}).empty());
    // Deletion also takes the asset out of the albums that held it; no separate removal is needed.
    EXPECT_TRUE(assetsOf(album->identifier).empty());
}

// The phone asks before a deletion in its own language, naming the app and what goes, with
// "Delete" as the destructive answer.
TEST_F(PhotoLibraryTest, TheDeletionQuestionIsInThePhonesLanguage) {
    std::optional<platform::SystemQuestion> asked;
    // The presenter replaces the prepared answers with a question the test can inspect. It
    // declines, so the table can run without any asset being deleted.
    platform::SystemPrompt::setPresenter([&](const platform::SystemQuestion& q, platform::SystemPrompt::Answer answer) {
        asked = q;
        answer(false);
    });
    // The presenter holds a reference to the local question. Clearing it in a destructor covers
    // early returns by failed assertions, and being declared after the question, this object is
    // destroyed before it.
    struct Clear {
        ~Clear() { platform::SystemPrompt::setPresenter(nullptr); }
    } clear;
    auto item = [](platform::PhotoMediaType type) {
        PhotoAsset a;
        // No test step stores an asset under this URL, so the question has to be built from the
        // objects passed in. Photos and videos share it, and the same object given twice counts as
        // two.
        a.url = "assets-library://asset/asset.JPG?id=gone&ext=JPG";
        a.mediaType = type;
        return a;
    };
    const PhotoAsset photo = item(platform::PhotoMediaType::Image), video = item(platform::PhotoMediaType::Video);
    struct Case {
        const char* language;
        std::vector<PhotoAsset> assets;
        const char* title;
        const char* cancel;
        const char* confirm;
    };
    // The wording depends on count and type. A single item is named without a number, several of
    // one type use that type's noun with the count, and a mixture falls back to a neutral noun:
    // one photo and one video become "these 2 items". Korean and Chinese also change the counting
    // word, as in 2장 for photos and 2개 for videos.
    const Case cases[] = {
        {"en", {photo}, "Allow \"DashCam\" to delete this photo?", "Don't Allow", "Delete"},
        {"en", {video}, "Allow \"DashCam\" to delete this video?", "Don't Allow", "Delete"},
        {"en", {photo, photo}, "Allow \"DashCam\" to delete these 2 photos?", "Don't Allow", "Delete"},
        {"en", {video, video, video}, "Allow \"DashCam\" to delete these 3 videos?", "Don't Allow", "Delete"},
        {"en", {photo, video}, "Allow \"DashCam\" to delete these 2 items?", "Don't Allow", "Delete"},
        {"ko", {photo}, "'DashCam'이(가) 이 사진을 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제"},
        {"ko", {video}, "'DashCam'이(가) 이 비디오를 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제"},
        {"ko", {photo, photo}, "'DashCam'이(가) 사진 2장을 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제"},
        {"ko", {video, video}, "'DashCam'이(가) 비디오 2개를 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제"},
        {"ko", {photo, video}, "'DashCam'이(가) 항목 2개를 삭제하도록 허용하겠습니까?", "허용 안 함", "삭제"},
        {"zh-Hans", {photo}, "要允许“DashCam”删除这张照片吗？", "不允许", "删除"},
        {"zh-Hans", {video}, "要允许“DashCam”删除这段视频吗？", "不允许", "删除"},
        {"zh-Hans", {photo, photo}, "要允许“DashCam”删除这2张照片吗？", "不允许", "删除"},
        {"zh-Hans", {video, video}, "要允许“DashCam”删除这2段视频吗？", "不允许", "删除"},
        {"zh-Hans", {photo, video}, "要允许“DashCam”删除这2个项目吗？", "不允许", "删除"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.title);
        // Set before the request, since the question is worded while the deletion runs.
        platform::Localization::setPreferredLanguages({c.language});
        // A question left from the previous round would otherwise satisfy the check even if none
        // was asked this time.
        asked.reset();
        std::atomic<bool> done{false};
        lib().deleteAssets(c.assets, [&](bool, std::optional<Error>) { done = true; });
        ASSERT_TRUE(waitFor([&] {
            // Draining the queue is part of the condition, so it is repeated on each check until
            // the completion has set the flag.
            lib().waitIdle();
            return done.load();
        }));
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title, c.title);
        EXPECT_EQ(asked->cancelTitle, c.cancel);
        EXPECT_EQ(asked->confirmTitle, c.confirm);
        EXPECT_TRUE(asked->confirmIsDestructive);
    }
}

TEST_F(PhotoLibraryTest, PicturesScaleAndAWriteCanBeMadeToFail) {
    auto url = writeImage(picture(40, 20)).first;
    ASSERT_TRUE(url);
    auto a = *asset(*url);
    auto thumb = lib().thumbnail(a);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 150);
    // Without a size the thumbnail is a 150 by 150 square, even though the picture is 40 by 20 and
    // smaller than that.
    EXPECT_EQ(thumb->pixelHeight(), 150);
    auto fit = lib().image(a, {10, 10});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->pixelWidth(), 10);
    // The picture is fitted inside the box with its proportions kept: the factor is the smaller of
    // 10/40 and 10/20, so 40 by 20 becomes 10 by 5.
    EXPECT_EQ(fit->pixelHeight(), 5);
    // A box with no width gives no picture instead of an empty one.
    EXPECT_FALSE(lib().image(a, {0, 10}));

    // The prepared error applies to the next write and is then used up.
    lib().failNextWrite(Error{PhotoLibrary::kErrorDomain, PhotoLibrary::kErrorWriteBusy, "busy"});
    auto failed = writeImage(picture(4, 4));
    EXPECT_FALSE(failed.first);
    ASSERT_TRUE(failed.second);
    EXPECT_EQ(failed.second->code, PhotoLibrary::kErrorWriteBusy);
    EXPECT_TRUE(writeImage(picture(4, 4)).first);  // only once
    // The first and the last picture are on disk; the failed write in between left nothing.
    EXPECT_EQ(filesInLibrary(), 2u);
}

}  // namespace
