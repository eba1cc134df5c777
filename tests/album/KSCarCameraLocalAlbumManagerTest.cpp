/*
 * Exercises the album manager by saving, listing and deleting against the shared photo library. A
 * save is given a finish block that copies its outcome into a Report; the test then runs the main
 * loop until the report arrives, and compares it with what the library itself lists. Since
 * outcomes are delivered through that loop, nothing can be checked before it has run.
 * Authorization status, system version, prompt answers and forced write failures are set on the
 * shared services before the call they should affect. The last tests build small media files on
 * disk, to show which files a save accepts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"
#include "support/TestHome.h"

using platform::PhotoAuthorizationStatus;
using platform::PhotoLibrary;

namespace {

// What one save reported.
struct Report {
    // Counted rather than flagged, so that a save which reports twice is noticed; the other fields
    // keep just the latest report.
    int calls = 0;
    bool success = false;
    std::optional<platform::Error> error;
    std::optional<platform::PhotoAsset> asset;
    bool onMain = false;
};

// Shared helpers that turn the callback interfaces of the manager and the library into calls a
// test can wait on.
class KSCarCameraLocalAlbumManagerTest : public testing_support::TestHome {
protected:
    // The base fixture is set up first. Version 9.3 lies above the version 8 boundary that some
    // tests cross, so a test of older behaviour has to lower it itself.
    void SetUp() override {
        TestHome::SetUp();
        platform::Device::setSystemVersion("9.3");
    }
    // Asks for the instance on each call instead of keeping a reference, because a test may call
    // resetShared between two saves.
    static KSCarCameraLocalAlbumManager& manager() { return KSCarCameraLocalAlbumManager::shareInstance(); }
    static PhotoLibrary& library() { return PhotoLibrary::shared(); }

    // Fills a 64 by 48 image with one colour in which just the red part varies, so a test can tell
    // two pictures apart from a single pixel.
    static std::shared_ptr<const platform::Image> picture(std::uint8_t shade = 90) {
        auto image = std::make_shared<platform::Image>(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) image->setPixel(x, y, {shade, 120, 200, 255});
        return image;
    }
    // The block holds a reference to the Report, which therefore has to live until the save has
    // reported. Tests wait for calls to rise before letting it go out of scope.
    static KSCarCameraLocalAlbumManager::FinishBlock into(Report& r) {
        return [&r](bool ok, const std::optional<platform::Error>& e, const std::optional<platform::PhotoAsset>& a) {
            ++r.calls;
            r.success = ok;
            r.error = e;
            r.asset = a;
            r.onMain = platform::RunLoop::main().isMainThread();
        };
    }
    // Runs the main loop until the condition holds or three seconds pass. Reports meant for the
    // main loop get their chance to run here, so a plain sleep would not do.
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(3));
    }
    // Lets every pending step finish, so a second report would have arrived.
    static void settle() {
        // The order matters: the library finishes its queued work first, then the loop runs for 50
        // ms to deliver whatever that work posted to it.
        library().waitIdle();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    }
    // Lists the albums synchronously by waiting for the callback. The error is dropped, so a
    // failed listing looks like whatever list came with it, and a timeout gives an empty one.
    static std::vector<platform::PhotoAlbum> albums() {
        std::vector<platform::PhotoAlbum> out;
        bool done = false;
        library().enumerateAlbums([&](std::vector<platform::PhotoAlbum> a, std::optional<platform::Error>) {
            out = std::move(a);
            done = true;
        });
        waitFor([&] { return done; });
        return out;
    }
    // Works as albums() does, for one album found by its identifier.
    static std::vector<platform::PhotoAsset> assetsOf(const platform::PhotoAlbum& album) {
        std::vector<platform::PhotoAsset> out;
        bool done = false;
        library().enumerateAssets(album.identifier, [&](std::vector<platform::PhotoAsset> a, std::optional<platform::Error>) {
            out = std::move(a);
            done = true;
        });
        waitFor([&] { return done; });
        return out;
    }
    // Finds the app's album by exact comparison with the localized name. It returns a copy, as the
    // list it searches is gone after the call.
    static std::optional<platform::PhotoAlbum> appAlbum() {
        for (auto& a : albums())
            if (a.name == platform::Localization::string("system_ablum_name")) return a;
        return std::nullopt;
    }
};

}  // namespace

// A status that is not yet determined counts as access, so a first save is not turned away before
// the user has been asked.
TEST_F(KSCarCameraLocalAlbumManagerTest, AccessIsRefusedOnlyWhenRestrictedOrDenied) {
    // With the hook installed, the base screens' own query has to give the same answer as the
    // manager for each status below.
    KSCarCameraLocalAlbumManager::installBaseScreenHook();
    struct Case {
        PhotoAuthorizationStatus status;
        bool allowed;
    };
    for (auto c : {Case{PhotoAuthorizationStatus::NotDetermined, true}, Case{PhotoAuthorizationStatus::Restricted, false},
                   Case{PhotoAuthorizationStatus::Denied, false}, Case{PhotoAuthorizationStatus::Authorized, true}}) {
        library().setAuthorizationStatus(c.status);
        EXPECT_EQ(KSCarCameraLocalAlbumManager::hasAccessRights(), c.allowed) << static_cast<int>(c.status);
        EXPECT_EQ(DDBaseScreenHooks::albumHasAccessRights(), c.allowed);
        // Asking changes nothing.
        EXPECT_EQ(library().authorizationStatus(), c.status);
    }
}

TEST_F(KSCarCameraLocalAlbumManagerTest, SavingCreatesTheAppAlbumAndReportsTheItemOnceOnTheMainLoop) {
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    // Makes sure the album found later was created by this save and was not there before.
    ASSERT_FALSE(appAlbum());
    Report r;
    manager().saveImageWithImage(picture(), into(r));
    EXPECT_EQ(r.calls, 0);  // never before the call returns
    ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
    settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.onMain);
    EXPECT_TRUE(r.success);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.asset);
    EXPECT_EQ(r.asset->pixelWidth, 64);
    // The expected date is a fixed string, not the time of the save. The empty default turns a
    // missing key into a failed comparison.
    EXPECT_EQ(r.asset->metadata.value(KSCarCameraLocalAlbumManager::kImageDateTimeKey, ""), "2011_11_11 11:11:11");

    auto album = appAlbum();
    ASSERT_TRUE(album);
    // The manager must remember the album it created, and it must equal the one the library lists.
    EXPECT_EQ(manager().assetGroup(), album);
    auto items = assetsOf(*album);
    ASSERT_EQ(items.size(), 1u);
    // The reported item is compared as a whole with the listed one, so the caller can use it
    // without another lookup.
    EXPECT_EQ(items[0], *r.asset);

    // A second save finds the album and adds to it.
    Report again;
    manager().saveImageWithImage(picture(30), into(again));
    ASSERT_TRUE(waitFor([&] { return again.calls > 0; }));
    EXPECT_TRUE(again.success);
    // Still one album: a manager that created one on each save would show two here.
    EXPECT_EQ(albums().size(), 1u);
    EXPECT_EQ(assetsOf(*album).size(), 2u);
}

// A missing picture is a failure without an error, which sets it apart from a failure of the
// library. The report still comes later through the main loop, as for a real save.
TEST_F(KSCarCameraLocalAlbumManagerTest, NoPictureReportsFailureAndWritesNothing) {
    Report r;
    manager().saveImageWithImage(nullptr, into(r));
    EXPECT_EQ(r.calls, 0);
    ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
    settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.onMain);
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.asset);
    // The check for a picture has to come before the album is created, or an empty album would be
    // left behind.
    EXPECT_TRUE(albums().empty());

    // A save without a finish block writes and reports nothing.
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    // A null finish block must not stop the write. With no report to wait for, the test polls the
    // library until the picture turns up in the app's album.
    manager().saveImageWithImage(picture(), nullptr);
    ASSERT_TRUE(waitFor([&] { return appAlbum() && !assetsOf(*appAlbum()).empty(); }));
}

// An album whose name differs only in letter case must not be taken for the app's own.
TEST_F(KSCarCameraLocalAlbumManagerTest, AlbumNamesCompareExactly) {
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    const std::string name = platform::Localization::string("system_ablum_name");
    std::string otherCase = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    for (auto& ch : otherCase) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // If the localized name had no capital letter, both names would be equal and the rest of the
    // test would prove nothing.
    ASSERT_NE(otherCase, name);
    bool made = false;
    library().addAlbum(otherCase, [&](std::optional<platform::PhotoAlbum>, std::optional<platform::Error>) { made = true; });
    // The look-alike album has to exist before the save starts, otherwise the save would have
    // nothing to confuse.
    ASSERT_TRUE(waitFor([&] { return made; }));

    Report r;
    manager().saveImageWithImage(picture(), into(r));
    ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
    EXPECT_TRUE(r.success);
    auto all = albums();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_TRUE(appAlbum());
    EXPECT_EQ(assetsOf(*appAlbum()).size(), 1u);
    // The look-alike was made first and is expected at index 0; it must stay empty while the
    // picture goes into the second album.
    EXPECT_TRUE(assetsOf(all[0]).empty());
}

// When the older interface refuses to create an album, the save succeeds from version 8 on and
// fails below it.
TEST_F(KSCarCameraLocalAlbumManagerTest, RefusedOlderInterfaceFallsBackOnlyFromSystemVersion8) {
    struct Case {
        const char* version;
        bool saved;
    };
    // 8.0 is the boundary itself and still falls back; 7.1 must fail.
    for (auto c : {Case{"9.3", true}, Case{"8.0", true}, Case{"7.1", false}}) {
        // A library without the app's album each time.
        const std::string folder = library().folder();
        // The folder path is read before the reset, while the old library is still current, and
        // the files are removed after it. The manager is reset too, so that it does not go on
        // using an album from the previous round.
        PhotoLibrary::resetShared();
        std::filesystem::remove_all(folder);
        KSCarCameraLocalAlbumManager::resetShared();
        platform::Device::setSystemVersion(std::string(c.version));
        library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
        // Status and refusal are set again in each round, after the reset, so that they apply to
        // the library the save will use.
        library().setRefusesAlbumCreationInOlderInterface(true);
        Report r;
        manager().saveImageWithImage(picture(), into(r));
        ASSERT_TRUE(waitFor([&] { return r.calls > 0; })) << c.version;
        settle();
        EXPECT_EQ(r.calls, 1) << c.version;
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.success, c.saved) << c.version;
        EXPECT_EQ(r.asset.has_value(), c.saved) << c.version;
        // Even the 7.1 failure carries no error, so a caller has to look at the success flag and
        // not only at the error.
        EXPECT_FALSE(r.error) << c.version;
        EXPECT_EQ(appAlbum().has_value(), c.saved) << c.version;
    }
}

// Unlike a missing picture, a refusal or a write failure in the library must hand the library's
// error on to the caller.
TEST_F(KSCarCameraLocalAlbumManagerTest, FailuresReportTheLibrarysError) {
    // Refused access: the album cannot be made.
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Denied);
    Report denied;
    manager().saveImageWithImage(picture(), into(denied));
    ASSERT_TRUE(waitFor([&] { return denied.calls > 0; }));
    EXPECT_FALSE(denied.success);
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->domain, PhotoLibrary::kErrorDomain);
    EXPECT_FALSE(denied.asset);

    // A failed write.
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    // Arms a failure for the next write, so it has to come after the denied save has reported and
    // just before the save it is meant for.
    library().failNextWrite({PhotoLibrary::kErrorDomain, PhotoLibrary::kErrorWriteBusy, "busy"});
    Report busy;
    manager().saveImageWithImage(picture(), into(busy));
    ASSERT_TRUE(waitFor([&] { return busy.calls > 0; }));
    settle();
    EXPECT_EQ(busy.calls, 1);
    EXPECT_FALSE(busy.success);
    ASSERT_TRUE(busy.error);
    // Comparing the code shows that this very error was passed through, not another one from the
    // same domain.
    EXPECT_EQ(busy.error->code, PhotoLibrary::kErrorWriteBusy);
    EXPECT_FALSE(busy.asset);
}

TEST_F(KSCarCameraLocalAlbumManagerTest, OverlappingSavesEachHearTheirOwnOutcome) {
    // Two snapshots in quick succession: each caller gets its own report, once, with its own
    // item (a shared result slot would hand both reports to the second caller).
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    Report first, second;
    manager().saveImageWithImage(picture(10), into(first));
    // Started before the loop has run, so both saves are pending together.
    manager().saveImageWithImage(picture(250), into(second));
    ASSERT_TRUE(waitFor([&] { return first.calls > 0 && second.calls > 0; }));
    settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(first.asset && second.asset);
    EXPECT_NE(first.asset->localIdentifier, second.asset->localIdentifier);
    auto a = library().fullResolutionImage(*first.asset);
    auto b = library().fullResolutionImage(*second.asset);
    ASSERT_TRUE(a && b);
    // The reds were 10 and 250. The bounds of 60 and 200 leave room for small changes in storage,
    // yet swapped results would fail both checks.
    EXPECT_LT(a->pixel(5, 5).r, 60);
    EXPECT_GT(b->pixel(5, 5).r, 200);
}

namespace {

// Appends the value with its highest byte first, as MP4 requires: 1000 becomes 00 00 03 E8.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// The size field counts its own four bytes and the four of the type, hence the 8: a payload of 16
// bytes gives a size of 24. The type must have at least four characters, as exactly four are
// copied.
std::vector<std::uint8_t> box(const char* type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> b;
    put32(b, static_cast<std::uint32_t>(payload.size() + 8));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
// The smallest MP4 the library reads, with `extra` bytes of media data after its header.
void writeMovie(const std::string& path, std::size_t extra) {
    std::vector<std::uint8_t> ftyp = {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    // The first 12 bytes stay zero: version and flags, then two times. A timescale of 1000 and a
    // duration of 8000 units follow, which makes eight seconds. The rest is padded with zeros to
    // the 100 bytes of a version 0 header.
    std::vector<std::uint8_t> mvhd(4 + 8, 0);
    put32(mvhd, 1000);
    put32(mvhd, 8000);
    mvhd.resize(100, 0);
    auto out = box("ftyp", ftyp);
    auto moov = box("moov", box("mvhd", mvhd));
    out.insert(out.end(), moov.begin(), moov.end());
    auto mdat = box("mdat", std::vector<std::uint8_t>(extra, 0x5a));
    out.insert(out.end(), mdat.begin(), mdat.end());
    // The unnamed stream is closed at the end of the statement, so the whole file is on disk when
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

}  // namespace

// Runs each kind of file through the same save and checks the report, the stored copy and finally
// the album listing.
TEST_F(KSCarCameraLocalAlbumManagerTest, SavingFilesTakesWhatTheLibraryCanRead) {
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    const std::string movie = home() + "/clip.MP4", avi = home() + "/clip.AVI", junk = home() + "/junk.MP4",
                      jpeg = home() + "/p.JPG";
    writeMovie(movie, 3 << 20);
    // The same kind of content as the accepted movie under another extension, so its refusal comes
    // from the name.
    writeMovie(avi, 100);
    // The reverse case: an accepted extension on content that is no movie.
    std::ofstream(junk) << "not a movie";
    {
        auto data = picture()->jpegData(0.9);
        std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // Type 0 goes with images and 1 with videos. The kind is looked at only when an item was
    // reported, so failing rows leave it empty.
    struct Row {
        std::optional<std::string> url;
        int type;
        bool success;
        platform::PhotoMediaType kind;
    };
    // A plain path and a file URL must both work. An unreadable, missing or absent file fails
    // without an error.
    const Row rows[] = {
        {movie, 1, true, platform::PhotoMediaType::Video},
        {"file://" + movie, 1, true, platform::PhotoMediaType::Video},
        {avi, 1, false, {}},
        {junk, 1, false, {}},
        {jpeg, 0, true, platform::PhotoMediaType::Image},
        {home() + "/missing.JPG", 0, false, {}},
        {std::nullopt, 1, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.value_or("(none)"));
        Report r;
        manager().saveFileWithURL(row.url, row.type, into(r));
        ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
        settle();
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.success, row.success);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.asset.has_value(), row.success);
        if (r.asset) {
            EXPECT_EQ(r.asset->mediaType, row.kind);
            // Equal sizes show that the file was stored whole. Both rows of type 1 that succeed
            // use the same movie, so the type is enough to pick the source.
            EXPECT_EQ(std::filesystem::file_size(r.asset->filePath), std::filesystem::file_size(row.type == 0 ? jpeg : movie));
        }
    }
    // Both videos and the image went into the app's album, newest first in its listing.
    std::vector<platform::PhotoAsset> items;
    bool listed = false;
    manager().getAllMediaDataWithAlbum([&](std::vector<platform::PhotoAsset> a, const std::optional<platform::Error>& e) {
        EXPECT_FALSE(e);
        items = std::move(a);
        listed = true;
    });
    ASSERT_TRUE(waitFor([&] { return listed; }));
    ASSERT_EQ(items.size(), 3u);
    // The image was saved last and so comes first; the movie saved first is at index 2.
    EXPECT_EQ(items[0].mediaType, platform::PhotoMediaType::Image);
    EXPECT_EQ(items[2].mediaType, platform::PhotoMediaType::Video);

    // The same movie was accepted above, so this failure comes from the status alone, and this
    // time it does bring an error.
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Denied);
    Report denied;
    manager().saveFileWithURL(movie, 1, into(denied));
    ASSERT_TRUE(waitFor([&] { return denied.calls > 0; }));
    EXPECT_FALSE(denied.success);
    EXPECT_TRUE(denied.error);
}

// Starts with no album, saves two pictures, then walks through the refused deletions before the
// one that succeeds.
TEST_F(KSCarCameraLocalAlbumManagerTest, ListingAndDeletingReportOnTheMainLoop) {
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    // No app album yet: an empty list, no error.
    bool listed = false;
    // Starts with one dummy item, so that an empty list afterwards shows the callback really
    // replaced it.
    std::vector<platform::PhotoAsset> items = {platform::PhotoAsset{}};
    manager().getAllMediaDataWithAlbum([&](std::vector<platform::PhotoAsset> a, const std::optional<platform::Error>& e) {
        EXPECT_FALSE(e);
        EXPECT_TRUE(platform::RunLoop::main().isMainThread());
        items = std::move(a);
        listed = true;
    });
    ASSERT_TRUE(waitFor([&] { return listed; }));
    EXPECT_TRUE(items.empty());

    std::vector<platform::PhotoAsset> saved;
    for (int i = 0; i < 2; ++i) {
        Report r;
        manager().saveImageWithImage(picture(std::uint8_t(40 * i)), into(r));
        ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
        ASSERT_TRUE(r.asset);
        saved.push_back(*r.asset);
    }
    bool albumsListed = false;
    manager().getAllUserAlbum([&](std::vector<platform::PhotoAlbum> a, const std::optional<platform::Error>& e) {
        EXPECT_FALSE(e);
        EXPECT_EQ(a.size(), 1u);
        albumsListed = true;
    });
    ASSERT_TRUE(waitFor([&] { return albumsListed; }));

    // No value in confirm means that the row sets no answer to the library's deletion prompt.
    struct Row {
        const char* what;
        std::vector<platform::PhotoAsset> assets;
        const char* version;
        std::optional<bool> confirm;
        bool success;
        bool error;
    };
    // Has the form of a library item but was never saved, so no stored item matches it.
    platform::PhotoAsset unknown;
    unknown.url = "assets-library://asset/asset.JPG?id=00000000-0000-0000-0000-000000000000&ext=JPG";
    // The order matters: saved[0] is used by two failing rows and must survive both, because the
    // last row deletes it together with saved[1]. Of the failures, only the user's refusal carries
    // an error.
    const Row rows[] = {
        {"nothing to delete", {}, "9.3", std::nullopt, false, false},
        {"an older system", {saved[0]}, "7.1", std::nullopt, false, false},
        {"items the library does not know", {unknown}, "9.3", std::nullopt, false, false},
        {"the user declines", {saved[0]}, "9.3", false, false, true},
        {"the user confirms", {saved[0], saved[1]}, "9.3", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Set for each row, so that the 7.1 of one row does not carry over into the next.
        platform::Device::setSystemVersion(row.version);
        if (row.confirm) library().setDeletionAnswer(*row.confirm);
        Report r;
        manager().deleteAlbumFileiOS8(row.assets, into(r));
        ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
        settle();
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.success, row.success);
        EXPECT_EQ(r.error.has_value(), row.error);
    }
    EXPECT_FALSE(std::filesystem::exists(saved[0].filePath));
    EXPECT_FALSE(std::filesystem::exists(saved[1].filePath));
}
