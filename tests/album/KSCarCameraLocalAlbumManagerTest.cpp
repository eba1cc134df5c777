#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
    int calls = 0;
    bool success = false;
    std::optional<platform::Error> error;
    std::optional<platform::PhotoAsset> asset;
    bool onMain = false;
};

class KSCarCameraLocalAlbumManagerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        PhotoLibrary::resetShared();
        KSCarCameraLocalAlbumManager::resetForTesting();
        DDBaseScreenHooks::reset();
        platform::Device::setSystemVersion("9.3");
    }
    void TearDown() override {
        KSCarCameraLocalAlbumManager::resetForTesting();
        PhotoLibrary::resetShared();
        DDBaseScreenHooks::reset();
        TestHome::TearDown();
    }
    static KSCarCameraLocalAlbumManager& manager() { return KSCarCameraLocalAlbumManager::shareInstance(); }
    static PhotoLibrary& library() { return PhotoLibrary::shared(); }

    static std::shared_ptr<const platform::Image> picture(std::uint8_t shade = 90) {
        auto image = std::make_shared<platform::Image>(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) image->setPixel(x, y, {shade, 120, 200, 255});
        return image;
    }
    static KSCarCameraLocalAlbumManager::FinishBlock into(Report& r) {
        return [&r](bool ok, const std::optional<platform::Error>& e, const std::optional<platform::PhotoAsset>& a) {
            ++r.calls;
            r.success = ok;
            r.error = e;
            r.asset = a;
            r.onMain = platform::RunLoop::main().isMainThread();
        };
    }
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(3));
    }
    // Lets every pending step finish, so a second report would have arrived.
    static void settle() {
        library().waitIdle();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    }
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
    static std::optional<platform::PhotoAlbum> appAlbum() {
        for (auto& a : albums())
            if (a.name == platform::Localization::string("system_ablum_name")) return a;
        return std::nullopt;
    }
};

}  // namespace

TEST_F(KSCarCameraLocalAlbumManagerTest, AccessIsRefusedOnlyWhenRestrictedOrDenied) {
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
    EXPECT_EQ(r.asset->metadata.value(KSCarCameraLocalAlbumManager::kImageDateTimeKey, ""), "2011_11_11 11:11:11");

    auto album = appAlbum();
    ASSERT_TRUE(album);
    EXPECT_EQ(manager().assetGroup(), album);
    auto items = assetsOf(*album);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], *r.asset);

    // A second save finds the album and adds to it.
    Report again;
    manager().saveImageWithImage(picture(30), into(again));
    ASSERT_TRUE(waitFor([&] { return again.calls > 0; }));
    EXPECT_TRUE(again.success);
    EXPECT_EQ(albums().size(), 1u);
    EXPECT_EQ(assetsOf(*album).size(), 2u);
}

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
    EXPECT_TRUE(albums().empty());

    // A save without a finish block writes and reports nothing.
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    manager().saveImageWithImage(picture(), nullptr);
    ASSERT_TRUE(waitFor([&] { return appAlbum() && !assetsOf(*appAlbum()).empty(); }));
}

TEST_F(KSCarCameraLocalAlbumManagerTest, AlbumNamesCompareExactly) {
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    const std::string name = platform::Localization::string("system_ablum_name");
    std::string otherCase = name;
    for (auto& ch : otherCase) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_NE(otherCase, name);
    bool made = false;
    library().addAlbum(otherCase, [&](std::optional<platform::PhotoAlbum>, std::optional<platform::Error>) { made = true; });
    ASSERT_TRUE(waitFor([&] { return made; }));

    Report r;
    manager().saveImageWithImage(picture(), into(r));
    ASSERT_TRUE(waitFor([&] { return r.calls > 0; }));
    EXPECT_TRUE(r.success);
    auto all = albums();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_TRUE(appAlbum());
    EXPECT_EQ(assetsOf(*appAlbum()).size(), 1u);
    EXPECT_TRUE(assetsOf(all[0]).empty());
}

TEST_F(KSCarCameraLocalAlbumManagerTest, RefusedOlderInterfaceFallsBackOnlyFromSystemVersion8) {
    struct Case {
        const char* version;
        bool saved;
    };
    for (auto c : {Case{"9.3", true}, Case{"8.0", true}, Case{"7.1", false}}) {
        // A library without the app's album each time.
        const std::string folder = library().folder();
        PhotoLibrary::resetShared();
        std::filesystem::remove_all(folder);
        KSCarCameraLocalAlbumManager::resetForTesting();
        platform::Device::setSystemVersion(std::string(c.version));
        library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
        library().setRefusesAlbumCreationInOlderInterface(true);
        Report r;
        manager().saveImageWithImage(picture(), into(r));
        ASSERT_TRUE(waitFor([&] { return r.calls > 0; })) << c.version;
        settle();
        EXPECT_EQ(r.calls, 1) << c.version;
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.success, c.saved) << c.version;
        EXPECT_EQ(r.asset.has_value(), c.saved) << c.version;
        EXPECT_FALSE(r.error) << c.version;
        EXPECT_EQ(appAlbum().has_value(), c.saved) << c.version;
    }
}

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
    library().failNextWrite({PhotoLibrary::kErrorDomain, PhotoLibrary::kErrorWriteBusy, "busy"});
    Report busy;
    manager().saveImageWithImage(picture(), into(busy));
    ASSERT_TRUE(waitFor([&] { return busy.calls > 0; }));
    settle();
    EXPECT_EQ(busy.calls, 1);
    EXPECT_FALSE(busy.success);
    ASSERT_TRUE(busy.error);
    EXPECT_EQ(busy.error->code, PhotoLibrary::kErrorWriteBusy);
    EXPECT_FALSE(busy.asset);
}

TEST_F(KSCarCameraLocalAlbumManagerTest, OverlappingSavesEachHearTheirOwnOutcome) {
    // Two snapshots in quick succession: each caller gets its own report, once, with its own
    // item (a shared result slot would hand both reports to the second caller).
    library().setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    Report first, second;
    manager().saveImageWithImage(picture(10), into(first));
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
    EXPECT_LT(a->pixel(5, 5).r, 60);
    EXPECT_GT(b->pixel(5, 5).r, 200);
}
