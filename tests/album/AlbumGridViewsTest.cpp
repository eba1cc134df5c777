// The album grid's small views and the emergency page's order, without a camera.
#include <gtest/gtest.h>

#include "album/KSAlbumErrorView.h"
#include "album/KSAlbumPopTipView.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "platform/Bundle.h"
#include "platform/ui/Picture.h"
#include "support/TestHome.h"

namespace {

class AlbumGridViewsTest : public testing_support::TestHome {};

TEST_F(AlbumGridViewsTest, ErrorViewShowsThePictureAndTextOfItsType) {
    struct Case {
        std::int64_t type;
        const char* image;  // nullptr: none
        const char* key;    // nullptr: no text
    };
    // One view goes through every case. Type 7 comes last, after a type with a picture and a text,
    // so it also shows that both are cleared.
    KSAlbumErrorView view({0, 0, 375, 500}, KSAlbumErrorView::NoConnect);
    for (const auto& c : {Case{0, "car_camera_no_file", "album_no_file"}, Case{1, "car_camera_no_connect", "album_no_connect"},
                          Case{2, "car_camera_no_file", "album_no_local_file"}, Case{7, nullptr, nullptr}}) {
        SCOPED_TRACE(c.type);
        view.setErrorType(c.type);
        EXPECT_EQ(view.errorType(), c.type);
        if (c.image) {
            // An assertion that stops the test, because the size is read through this pointer
            // below.
            ASSERT_TRUE(view.imageView().image());
            EXPECT_EQ(view.imageView().image(), platform::Picture::named(c.image));
            // The picture at its own size, centred; the text 5 below it, as wide as the view.
            const auto size = view.imageView().image()->size();
            // Half of the view's 375 by 500.
            EXPECT_DOUBLE_EQ(view.imageView().frame().midX(), 187.5);
            EXPECT_DOUBLE_EQ(view.imageView().frame().midY(), 250);
            EXPECT_EQ(view.imageView().frame().size, size);
            EXPECT_DOUBLE_EQ(view.label().frame().minY(), view.imageView().frame().maxY() + 5);
            EXPECT_DOUBLE_EQ(view.label().frame().width(), 375);
        } else {
            EXPECT_FALSE(view.imageView().image());
        }
        EXPECT_EQ(view.label().text(), c.key ? platform::Localization::string(c.key) : std::string());
    }
}

// Firmware above V-0.07.026 gives photo thumbnails; older (or unknown) firmware only the whole
// photo. Videos always load their thumbnail.
TEST_F(AlbumGridViewsTest, PhotoCellsLoadTheWholePhotoUntilTheFirmwareGivesThumbnails) {
    KSCarCameraVideo photo, video;
    // Type 1 is the photo and type 3 the video. Whole file and thumbnail have different addresses,
    // so the comparison below tells which one was picked.
    photo.setMediaType(1);
    photo.setVideoUrl("http://cam/PHOTO/a.JPG");
    photo.setVideoThumbnailUrl("http://cam/PHOTO/a.JPG?custom=1&cmd=4001");
    video.setMediaType(3);
    video.setVideoUrl("http://cam/EMR/b.MP4");
    video.setVideoThumbnailUrl("http://cam/EMR/b.MP4?custom=1&cmd=4001");
    struct Case {
        const char* firmware;  // nullptr: none stored
        bool thumbnails;
    };
    // V-0.07.026 itself is not enough. In V-0.8.1 the second part decides, 8 against 07, although
    // its last part is below 026. V-1 and V-1.0 have fewer parts and still count as newer.
    for (const auto& c : {Case{nullptr, false}, Case{"V-0.07.026", false}, Case{"V-0.07.025", false},
                          Case{"V-0.07.027", true}, Case{"V-0.8.1", true}, Case{"V-1.0.0", true}, Case{"V-1", true},
                          Case{"V-1.0", true}}) {
        SCOPED_TRACE(c.firmware ? c.firmware : "none");
        // The version is read from the stored settings on each call, so every case stores its own;
        // the case without one removes the key.
        if (c.firmware)
            KSUserDefaultsUtils::saveValue(c.firmware, "firmware_version");
        else
            KSUserDefaultsUtils::removeValueForKey("firmware_version");
        EXPECT_EQ(KSCarCameraAlbumCollectionCell::pictureUrlFor(photo),
                  c.thumbnails ? photo.videoThumbnailUrl() : photo.videoUrl());
        EXPECT_EQ(KSCarCameraAlbumCollectionCell::pictureUrlFor(video), video.videoThumbnailUrl());
    }
}

// The null entry is dropped. e1 has the latest time and comes first, e2 is from the day before and
// comes last. e0 and p1 share both times, so the type decides: 3 goes before 1. The input has p1
// ahead of e0, so merely keeping the given order would fail.
TEST_F(AlbumGridViewsTest, EmergencyPageOrdersByTimeThenDisplayTimeThenTypeNewestFirst) {
    auto make = [](const char* time, const char* display, std::int64_t type, const char* name) {
        auto v = std::make_shared<KSCarCameraVideo>();
        v->setVideoTime(time);
        v->setVideoDisplayTime(display);
        v->setMediaType(type);
        v->setVideoName(name);
        return v;
    };
    auto sorted = KSCarCameraHighlightVideoCollectionViewController::sortedMedia(
        {make("2016/05/04 18:00:00", "2016/05/04 18:00:00", 1, "p1"), make("2016/05/04 18:10:00", "2016/05/04 18:10:00", 3, "e1"),
         make("2016/05/04 18:00:00", "2016/05/04 18:00:00", 3, "e0"), nullptr,
         make("2016/05/03 23:59:59", "2016/05/03 23:59:59", 3, "e2")});
    std::vector<std::string> names;
    // Every pointer is followed without a check, so this relies on the null entry being gone: five
    // inputs, four names.
    for (const auto& v : sorted) names.push_back(v->videoName());
    EXPECT_EQ(names, (std::vector<std::string>{"e1", "e0", "p1", "e2"}));
}

}  // namespace

namespace {

// The bubble is as wide as its text, centred on the button it points at, its bottom on the
// button's top edge.
TEST_F(AlbumGridViewsTest, PopTipSitsCentredJustAboveItsButton) {
    platform::View parent({0, 0, 375, 667});
    auto button = std::make_shared<platform::View>(platform::Rect(140, 400, 40, 30));  // centre x 160
    parent.addSubview(button);
    const auto font = platform::Font::systemFont(14);
    const std::string text = "Downloading";
    // Measured by the same function and font the bubble is expected to use, so the test does not
    // depend on the width of a certain font.
    const auto size = KSFileUtilPlus::sizeWithFont(font, text);
    auto tip = KSAlbumPopTipView::make(text, font, *button, parent);
    // The bubble adds itself to the parent; the caller only keeps the pointer.
    ASSERT_EQ(tip->superview(), &parent);
    EXPECT_DOUBLE_EQ(tip->frame().minX(), 160 - size.width / 2);
    EXPECT_DOUBLE_EQ(tip->frame().maxX(), 160 + size.width / 2);
    EXPECT_DOUBLE_EQ(tip->frame().maxY(), 400);
    EXPECT_EQ(tip->title().text(), text);
    ASSERT_TRUE(tip->image());
    EXPECT_TRUE(tip->image()->isStretchable());
    const auto frame = tip->frame();
    tip->setTitleStr("42%");
    // A new text does not resize the bubble, although it is shorter here. A running percentage
    // therefore does not make it jump.
    EXPECT_EQ(tip->frame(), frame);
    EXPECT_EQ(tip->title().text(), "42%");
    tip->hidenPopTipView();
    EXPECT_TRUE(tip->isHidden());
    tip->showPopTipViewWithAnimation(true);
    // Holds at once, without running the main loop, even though the showing is animated.
    EXPECT_FALSE(tip->isHidden());
    // Showing the bubble does not mark it as seen; that takes the separate call below.
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey));
    KSAlbumPopTipView::hadShowForUser();
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey));
}

}  // namespace
