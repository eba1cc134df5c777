// A snapshot of the live picture lands on the album's local page, which opens it in the photo
// detail, from where it is shared to WeChat.
#include <gtest/gtest.h>

#include "LiveViewFixture.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSSegmentedViewController.h"
#include "share/KSShareView.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraControlPanelView.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/services/Journal.h"
#include "platform/services/WeChatService.h"
#include "platform/ui/TestDriver.h"

#include <filesystem>

using platform::TestDriver;

namespace {

class LiveViewSnapshotAlbumTest : public LiveViewFixture {};

TEST_F(LiveViewSnapshotAlbumTest, ASnapshotAppearsOnTheLocalPageAndOpens) {
    platform::Device::setSystemVersion("9.3");
    // The app's album tab (its local page lists the phone's album at once: nothing yet).
    auto album = std::dynamic_pointer_cast<KSSegmentedViewController>(tabBar->ksSegmentedViewController());
    ASSERT_TRUE(album);
    selectTab(1);
    auto* local = album->localPage();
    ASSERT_TRUE(local);
    ASSERT_TRUE(pumpUntil([&] { return !local->errorAlertView()->isHidden(); }));
    EXPECT_TRUE(local->mediaArray().empty());

    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    advance(2);
    auto& button = live->controlPanelView().snapshotButton();
    ASSERT_TRUE(button.isEnabled());
    button.sendActions(platform::TouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return saved->size() == 1; }));
    ASSERT_TRUE(saved->front().success);
    ASSERT_TRUE(saved->front().asset);
    const auto asset = *saved->front().asset;

    // The library's change brings the snapshot onto the local page.
    selectTab(1);
    auto* segments = dynamic_cast<platform::SegmentedControl*>(TestDriver::find("album-segments"));
    ASSERT_TRUE(segments);
    const auto c = TestDriver::centerOf(*segments);
    ASSERT_TRUE(TestDriver::tapAt({c.x + segments->bounds().width() / 3, c.y}));
    ASSERT_EQ(album->selectedIndex(), 2);
    ASSERT_TRUE(pumpUntil([&] { return local->mediaArray().size() == 1 && local->mediaArray()[0]->thumbImage(); }));
    const auto& media = local->mediaArray()[0];
    EXPECT_EQ(media->mediaType(), 0u);
    ASSERT_TRUE(media->alAsset());
    EXPECT_EQ(media->alAsset()->url, asset.url);
    EXPECT_TRUE(local->errorAlertView()->isHidden());
    auto* cell = dynamic_cast<KSCarCameraAlbumCollectionCell*>(local->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->imageFileIndicationView().isHidden()) << "the photo mark";
    EXPECT_EQ(cell->imageView().image(), media->thumbImage());
    screenshotWindow("album_local_snapshot");

    // A tap opens it in the photo detail, without sharing at once.
    ASSERT_TRUE(TestDriver::tapIdentifier("album-local-cell-0"));
    advance(1);
    TestDriver::settle();
    auto* detail = dynamic_cast<KSMediaDetailImageViewController*>(navs[1]->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->alAsset());
    EXPECT_EQ(detail->alAsset()->url, asset.url);
    EXPECT_FALSE(detail->isShowShareViewWhenShow());
    EXPECT_TRUE(local->collectionView()->indexPathsForSelectedItems().empty());
    screenshotWindow("album_local_snapshot_detail");

    // Its share button opens the share sheet; WeChat gets the snapshot, kept in its outbox.
    platform::WeChatService::registerApp(AppDelegate::kWeChatAppId);
    ASSERT_TRUE(TestDriver::tapIdentifier("photo-detail-share"));
    advance(0.5);
    TestDriver::settle();
    auto& sheet = KSShareView::shareInstance();
    ASSERT_TRUE(TestDriver::isVisible(sheet));
    screenshotWindow("album_local_snapshot_share_sheet");
    auto* wechat = TestDriver::findByTag(291);
    ASSERT_TRUE(wechat);
    ASSERT_TRUE(TestDriver::tap(*wechat));
    advance(0.5);
    TestDriver::settle();
    auto lines = platform::Journal::read("wechat", "send-req");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["handedOver"], true);
    const std::filesystem::path file = lines[0]["media"]["file"].get<std::string>();
    auto kept = platform::readFile(file.string());
    ASSERT_TRUE(kept);
    // The snapshot's picture, at the library's size.
    auto sharedPicture = platform::Image::decode(*kept);
    auto original = platform::PhotoLibrary::shared().fullResolutionImage(asset);
    ASSERT_TRUE(sharedPicture && original);
    EXPECT_EQ(sharedPicture->pixelWidth(), original->pixelWidth());
    EXPECT_EQ(sharedPicture->pixelHeight(), original->pixelHeight());

    navs[1]->popViewController(false);
    advance(1);
}

}  // namespace
