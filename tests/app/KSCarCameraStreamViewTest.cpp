#include "app/live/KSCarCameraStreamView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "LiveViewsFixture.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TestDriver.h"

using platform::PhotoAsset;
using platform::Rect;
using platform::TestDriver;

namespace {

class KSCarCameraStreamViewTest : public LiveViewsFixture {
protected:
    // As the live view makes it: under the navigation bar, 16:9 across the screen.
    void make(double width = 375) {
        view_ = KSCarCameraStreamView::initWithFrame(
            Rect(0, 64, width, width * 9 / 16),
            [this](const std::optional<PhotoAsset>& asset) {
                ++details_;
                detailAsset_ = asset;
            },
            [this] { ++hides_; });
        ASSERT_TRUE(view_) << "no OpenGL ES renderer on this machine";
        view_->setBackgroundColor(platform::Color::blackColor());
    }
    // A picture of the given size written to the photo library, read back as its asset.
    std::optional<PhotoAsset> savedPicture(int width, int height) {
        platform::Image image(width, height);
        image.fill({40, 160, 90, 255});
        auto& library = platform::PhotoLibrary::shared();
        std::optional<std::string> url;
        bool written = false;
        library.writeImage(image, nullptr, [&](std::optional<std::string> u, std::optional<platform::Error>) {
            url = u;
            written = true;
        });
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return written; }, std::chrono::seconds(5)));
        if (!url) return std::nullopt;
        std::optional<PhotoAsset> asset;
        bool read = false;
        library.assetForURL(*url, [&](std::optional<PhotoAsset> a, std::optional<platform::Error>) {
            asset = a;
            read = true;
        });
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return read; }, std::chrono::seconds(5)));
        return asset;
    }
    double barY() const { return view_->showImageDetailView().frame().y(); }
    double shownBarY() const { return view_->showImageDetailView().layer().presentation().frame().y(); }

    std::shared_ptr<KSCarCameraStreamView> view_;
    int details_ = 0, hides_ = 0;
    std::optional<PhotoAsset> detailAsset_;
};

// A flat I420 picture.
std::vector<std::uint8_t> flat(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w * h), y);
    data.resize(data.size() + static_cast<std::size_t>(w * h / 4), u);
    data.resize(data.size() + static_cast<std::size_t>(w * h / 4), v);
    return data;
}

}  // namespace

TEST_F(KSCarCameraStreamViewTest, TipBarWaitsBelowThePictureUnderTheDefaultPreview) {
    make();
    const double h = 375 * 9 / 16.0;
    EXPECT_TRUE(view_->clipsToBounds());
    auto& bar = view_->showImageDetailView();
    EXPECT_EQ(view_->subviews().front().get(), &bar);
    EXPECT_RECT_NEAR(bar.frame(), 0, h, 375, 53);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.autoresizingMask(), platform::FlexibleWidth | platform::FlexibleTopMargin);
    EXPECT_EQ(bar.backgroundColor(), platform::Color::white(200.0 / 255, 0.94));
    EXPECT_RECT_NEAR(view_->cameraImageView().frame(), 10, 5, 76, 43);
    EXPECT_EQ(view_->cameraImageView().layer().borderWidth(), 1);
    EXPECT_EQ(view_->cameraImageView().layer().borderColor(), platform::Color::rgb255(230, 20, 80));

    auto& label = view_->tipLabel();
    EXPECT_EQ(label.text(), platform::Localization::string("show_camera_image_detail_tip"));
    EXPECT_NEAR(label.frame().x(), 96, 1e-6);
    EXPECT_NEAR(label.frame().midY(), 53 / 2.0, 1e-6);

    auto& button = view_->detailButton();
    EXPECT_RECT_NEAR(button.frame(), 375 - 92.5, 10.5, 82.5, 32);
    EXPECT_EQ(button.autoresizingMask(), platform::FlexibleLeftMargin);
    EXPECT_EQ(button.titleForState(platform::StateNormal), platform::Localization::string("show_detail_info"));
    EXPECT_EQ(button.backgroundImage(platform::StateNormal), platform::Picture::named("camera_show_detail_button_bg"));
    // The text keeps 10 points from the button.
    EXPECT_LE(label.frame().maxX() + 10, button.frame().minX() + 1e-6);

    auto& preview = view_->defaultPreView();
    EXPECT_EQ(view_->subviews().back().get(), &preview);
    EXPECT_RECT_NEAR(preview.frame(), 0, 0, 375, h);
    EXPECT_EQ(preview.contentMode(), platform::ContentMode::Center);
    EXPECT_EQ(preview.backgroundColor(), platform::Color::white(28.0 / 255));
    EXPECT_EQ(preview.image(), platform::Picture::named("car_camera_deault_preview"));

    // In full screen the bar keeps to the bottom edge and the button to the right.
    view_->setFrame(Rect(0, 0, 667, 375));
    EXPECT_RECT_NEAR(bar.frame(), 0, 375, 667, 53);
    EXPECT_RECT_NEAR(button.frame(), 667 - 92.5, 10.5, 82.5, 32);
    view_->layoutIfNeeded();
    EXPECT_NEAR(label.frame().width(), label.sizeThatFits({0, 0}).width, 1e-6) << "room for the whole text";
    EXPECT_LE(label.frame().maxX() + 10, button.frame().minX() + 1e-6);
}

// On a 320-point view the label gets 121.5 points (10 from the thumbnail and 10 from the
// button) and its text shrinks to fit them.
TEST_F(KSCarCameraStreamViewTest, NarrowViewShrinksTheTipText) {
    make(320);
    auto& label = view_->tipLabel();
    ASSERT_GT(platform::TextLayout::size(label.text(), platform::Font::systemFont(12)).width, 121.5);
    EXPECT_NEAR(label.frame().width(), 121.5, 1e-6);
    EXPECT_NEAR(label.frame().maxX() + 10, view_->detailButton().frame().minX(), 1e-6);
    EXPECT_LT(label.drawnFontSize(), 12);
}

// The bar slides up over 0.5 s, slides out 3.5 s after the start, and the hide block runs
// once it is gone; a second showing keeps it up until 3.5 s after that one.
TEST_F(KSCarCameraStreamViewTest, TipBarSlidesInAndOutOnTheClock) {
    make();
    show(view_);
    const double h = view_->bounds().height();
    auto& bar = view_->showImageDetailView();

    view_->showTipView();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_NEAR(barY(), h - 53, 1e-6);
    advance(0.25);
    EXPECT_GT(shownBarY(), h - 53);
    EXPECT_LT(shownBarY(), h);
    advance(0.25);
    EXPECT_NEAR(shownBarY(), h - 53, 1e-6);
    advance(3.2);  // 3.7 s: sliding out
    EXPECT_NEAR(barY(), h, 1e-6);
    EXPECT_LT(shownBarY(), h);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(hides_, 0);
    advance(0.35);  // 4.05 s
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(hides_, 1);

    // Shown again, and again 3 s later: up until 3.5 s after the second, one hide.
    hides_ = 0;
    view_->showTipView();
    advance(3);
    view_->showTipView();
    advance(3.4);
    EXPECT_NEAR(barY(), h - 53, 1e-6);
    advance(0.65);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(hides_, 1);

    // A showing during the slide-out brings the bar back; the interrupted one reports nothing.
    hides_ = 0;
    view_->showTipView();
    advance(3.7);
    view_->showTipView();
    advance(0.5);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(hides_, 0);
    advance(3.6);
    EXPECT_EQ(hides_, 1);
    advance(5);
    EXPECT_EQ(hides_, 1);
}

// The thumbnail keeps its height and takes the snapshot's aspect; the detail button hands
// the snapshot to the detail block and sends the bar out at once.
TEST_F(KSCarCameraStreamViewTest, SnapshotThumbnailAndDetailButton) {
    make();
    show(view_);
    auto fourThree = savedPicture(400, 300);
    auto sixteenNine = savedPicture(640, 360);
    ASSERT_TRUE(fourThree && sixteenNine);

    // The text moves with the thumbnail's right edge and keeps clear of the button.
    auto& label = view_->tipLabel();
    view_->setSnapshotImage(*fourThree);
    EXPECT_RECT_NEAR(view_->cameraImageView().frame(), 10, 5, 43 * 4 / 3.0, 43);
    ASSERT_TRUE(view_->cameraImageView().image());
    EXPECT_NEAR(label.frame().x(), 10 + 43 * 4 / 3.0 + 10, 1e-6);
    view_->setSnapshotImage(*sixteenNine);
    EXPECT_RECT_NEAR(view_->cameraImageView().frame(), 10, 5, 43 * 16 / 9.0, 43);
    EXPECT_NEAR(label.frame().x(), 10 + 43 * 16 / 9.0 + 10, 1e-6);
    EXPECT_LE(label.frame().maxX() + 10, view_->detailButton().frame().minX() + 1e-6);

    view_->showTipView();
    advance(1);
    // The bar is up over the picture (the preview, above it, went with the first picture)
    // with the snapshot's thumbnail in it.
    view_->hideDefaultImage();
    auto shot = screenshot(*view_, "KSCarCameraStreamView_tip");
    const Rect thumb = view_->cameraImageView().convertRectTo(view_->cameraImageView().bounds(), view_.get());
    EXPECT_GT(countColour(shot, Rect(thumb.x() * 2, thumb.y() * 2, thumb.width() * 2, thumb.height() * 2), 40, 160, 90),
              thumb.width() * thumb.height() * 3);
    EXPECT_TRUE(TestDriver::tap(view_->detailButton()));
    EXPECT_EQ(details_, 1);
    ASSERT_TRUE(detailAsset_);
    EXPECT_EQ(detailAsset_->localIdentifier, sixteenNine->localIdentifier);
    EXPECT_NEAR(view_->showImageDetailView().frame().y(), view_->bounds().height(), 1e-6);  // sliding out
    advance(0.5);
    EXPECT_TRUE(view_->showImageDetailView().isHidden());
    EXPECT_EQ(hides_, 1);
    advance(4);
    EXPECT_EQ(hides_, 1);  // the timed slide-out was called off
}

// A snapshot without a picture (its file is gone) leaves the thumbnail as it was, with no
// division by its zero height; the asset is still handed on.
TEST_F(KSCarCameraStreamViewTest, SnapshotWithoutAPictureKeepsTheThumbnail) {
    make();
    PhotoAsset gone;
    gone.localIdentifier = "0000/L0/001";
    gone.filePath = home() + "/no-such-file.jpg";
    gone.mediaType = platform::PhotoMediaType::Image;
    view_->setSnapshotImage(gone);
    EXPECT_RECT_NEAR(view_->cameraImageView().frame(), 10, 5, 76, 43);
    EXPECT_EQ(view_->cameraImageView().image(), nullptr);
    view_->onShowImageDetailButton(view_->detailButton());
    ASSERT_TRUE(detailAsset_);
    EXPECT_EQ(detailAsset_->localIdentifier, "0000/L0/001");
}

// The default preview covers what the engine draws until it is taken away, for good.
TEST_F(KSCarCameraStreamViewTest, DefaultPreviewCoversThePictureUntilTakenAway) {
    make();
    show(view_);
    EXPECT_EQ(view_->accessibilityIdentifier(), "live.picture");  // what a script waits on
    auto red = flat(64, 36, 81, 90, 240);
    view_->drawPicture(red.data(), 64, 36);
    ASSERT_TRUE(view_->currentFrame());

    auto before = screenshot(*view_, "KSCarCameraStreamView_preview");
    const Rect all(0, 0, before.pixelWidth(), before.pixelHeight());
    const int pixels = before.pixelWidth() * before.pixelHeight();
    EXPECT_GT(countColour(before, all, 28, 28, 28), pixels * 8 / 10);
    EXPECT_GT(countColour(before, all, 70, 70, 70), 200);  // the drawn camera in the middle
    EXPECT_EQ(countColour(before, all, 255, 0, 0), 0);

    view_->hideDefaultImage();
    EXPECT_EQ(view_->defaultPreView().superview(), nullptr);
    view_->hideDefaultImage();  // gone already: nothing
    auto after = screenshot(*view_, "KSCarCameraStreamView_picture");
    EXPECT_EQ(countColour(after, all, 28, 28, 28), 0);
    EXPECT_GT(countColour(after, all, 255, 0, 0) + countColour(after, all, 254, 0, 0), pixels * 9 / 10);
}
