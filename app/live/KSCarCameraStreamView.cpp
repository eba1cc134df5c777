/*
 * Manages the default preview and the snapshot tip bar that lie over the live picture.
 * setSnapshotImage fills the bar, showTipView slides it in, and hideTipView slides it out, either
 * when its time is up or when the detail button is tapped; the hide block runs after the slide
 * out. The delayed steps wait on the main run loop under the names "hideTipView" and
 * "hideTipNotify", and each new show or hide cancels what is still waiting under both.
 */
#include "app/live/KSCarCameraStreamView.h"

#include <algorithm>
#include <chrono>

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/ui/Layer.h"

using namespace std::chrono_literals;
using platform::Color;
using platform::Rect;

namespace {

// The thumbnail fills the bar's height of 53 with 5 points left above and below: 5 + 43 + 5. A new
// bar height needs a new thumbnail height or offset.
constexpr double kThumbX = 10, kThumbY = 5, kThumbWidth = 76, kThumbHeight = 43;
constexpr double kButtonWidth = 82.5, kButtonHeight = 32, kMargin = 10;
// The thumbnail asked of the photo library: the picture fitted into this many pixels.
constexpr double kThumbnailPixels = 256;

}  // namespace

std::shared_ptr<KSCarCameraStreamView> KSCarCameraStreamView::initWithFrame(const Rect& frame, DetailBlock detail,
                                                                            HideBlock hide) {
    auto view = std::make_shared<KSCarCameraStreamView>(frame, std::move(detail), std::move(hide));
    return view->isValid() ? view : nullptr;
}

KSCarCameraStreamView::KSCarCameraStreamView(const Rect& frame, DetailBlock detail, HideBlock hide)
    : KSVideoRenderView(frame), detailBlock_(std::move(detail)), hideBlock_(std::move(hide)) {
    setClipsToBounds(true);
    setAccessibilityIdentifier("live.picture");
    initBar();
}

// The delayed calls hold a plain this and must not run after the view is gone.
KSCarCameraStreamView::~KSCarCameraStreamView() { platform::RunLoop::main().cancelPerforms(this); }

void KSCarCameraStreamView::initBar() {
    const double w = frame().width(), h = frame().height();

    // The tip bar waits just below the bottom edge.
    showImageDetailView_ = std::make_shared<platform::View>(Rect(0, h, w, kBarHeight));
    // The flexible top margin keeps the bar's distance from the bottom edge when the view is
    // resized: a bar waiting at y 200 in a view 200 high waits at 300 once the view is 300 high.
    // Clipping keeps it out of sight there.
    showImageDetailView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    showImageDetailView_->setBackgroundColor(Color::white(200.0 / 255, 0.94));
    showImageDetailView_->setHidden(true);
    addSubview(showImageDetailView_);

    cameraImageView_ = std::make_shared<platform::ImageView>(Rect(kThumbX, kThumbY, kThumbWidth, kThumbHeight));
    cameraImageView_->setClipsToBounds(true);
    cameraImageView_->layer().setBorderWidth(1);
    cameraImageView_->layer().setBorderColor(Color::rgb255(230, 20, 80));
    showImageDetailView_->addSubview(cameraImageView_);

    tipLabel_ = std::make_shared<platform::Label>();
    tipLabel_->setFont(platform::Font::systemFont(12));
    tipLabel_->setTextColor(Color::white(0.2));
    tipLabel_->setAdjustsFontSizeToFitWidth(true);
    tipLabel_->setText(platform::Localization::string("show_camera_image_detail_tip"));
    showImageDetailView_->addSubview(tipLabel_);

    detailButton_ = std::make_shared<platform::Button>(
        platform::ButtonType::Custom,
        Rect(w - kButtonWidth - kMargin, (kBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
    detailButton_->setAutoresizingMask(platform::FlexibleLeftMargin);
    detailButton_->setBackgroundImage(platform::Picture::named("camera_show_detail_button_bg"));
    detailButton_->setTitle(platform::Localization::string("show_detail_info"));
    detailButton_->titleLabel().setFont(platform::Font::systemFont(12));
    detailButton_->setAccessibilityIdentifier("live.snapshot.detail");
    detailButton_->addAction(platform::TouchUpInside, [this](platform::Control& c) {
        onShowImageDetailButton(static_cast<platform::Button&>(c));
    });
    showImageDetailView_->addSubview(detailButton_);

    // Reads the frames of the bar and the thumbnail and the label's text, so it can run only after
    // these are set up.
    layoutTipLabel();

    // Added last, so it lies above the tip bar as well: the bar cannot be seen until
    // hideDefaultImage has been called.
    defaultPreView_ = std::make_shared<platform::ImageView>(bounds());
    defaultPreView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    defaultPreView_->setImage(platform::Picture::named("car_camera_deault_preview"));
    defaultPreView_->setContentMode(platform::ContentMode::Center);
    defaultPreView_->setBackgroundColor(Color::white(28.0 / 255));
    addSubview(defaultPreView_);
}

void KSCarCameraStreamView::layoutTipLabel() {
    // Between the thumbnail and the button, 10 points from each, as wide as the text asks at
    // most; a longer text shrinks to fit. The thumbnail's width follows the snapshot's shape and
    // the bar's follows the view (full screen), so this runs again after either changes.
    const double left = cameraImageView_->frame().maxX() + kMargin;
    // In a bar 375 wide with the first thumbnail, left is 96 and buttonX is 282.5, which leaves
    // room for 176.5 points; a text asking for 200 gets 176.5. The lower limit of 0 keeps a very
    // narrow view from giving a negative width.
    const double buttonX = showImageDetailView_->bounds().width() - kButtonWidth - kMargin;
    const double room = std::max(0.0, buttonX - kMargin - left);
    const platform::Size fitted = tipLabel_->sizeThatFits({0, 0});
    tipLabel_->setFrame(Rect(left, (kBarHeight - fitted.height) / 2, std::min(fitted.width, room), fitted.height));
}

void KSCarCameraStreamView::layoutSubviews() {
    KSVideoRenderView::layoutSubviews();
    layoutTipLabel();
}

void KSCarCameraStreamView::hideDefaultImage() {
    // Only the superview lets go of it; the member keeps the image view alive, so defaultPreView()
    // still refers to a real object afterwards.
    if (defaultPreView_->superview()) defaultPreView_->removeFromSuperview();
}

void KSCarCameraStreamView::setSnapshotImage(const platform::PhotoAsset& asset) {
    // Kept before the thumbnail is fetched, so the detail button opens the new asset even when no
    // thumbnail can be had.
    alAsset_ = asset;
    auto thumbnail = platform::PhotoLibrary::shared().image(asset, {kThumbnailPixels, kThumbnailPixels});
    if (!thumbnail || thumbnail->isEmpty()) return;  // no picture: the thumbnail keeps its frame
    auto picture = platform::Picture::make(std::move(*thumbnail));
    cameraImageView_->setImage(picture);
    const platform::Size s = picture->size();
    // A height of 0 would divide by zero below; the frame then stays as it was.
    if (s.height <= 0) return;
    Rect f = cameraImageView_->frame();
    // The width comes from the fixed height, not from the current width, so one snapshot's shape
    // does not affect the next. A 256 x 144 picture gives about 76.4 points, a 256 x 192 one about
    // 57.3.
    cameraImageView_->setFrame(Rect(f.x(), f.y(), kThumbHeight * s.width / s.height, f.height()));
    layoutTipLabel();
}

void KSCarCameraStreamView::moveBar(double y) {
    platform::View::animate(kSlideDuration, [this, y] {
        Rect f = showImageDetailView_->frame();
        showImageDetailView_->setFrame(Rect(f.x(), y, f.width(), f.height()));
    });
}

void KSCarCameraStreamView::showTipView() {
    auto& loop = platform::RunLoop::main();
    // A new snapshot can arrive while the bar is up or sliding out. Both waiting steps must go, or
    // the old ones would hide the bar early; the hide block then runs once, after the last
    // showing.
    loop.cancelPerforms(this, "hideTipView");
    loop.cancelPerforms(this, "hideTipNotify");
    // The bar has to be visible before it moves, or the slide in would not be seen.
    showImageDetailView_->setHidden(false);
    moveBar(bounds().height() - kBarHeight);
    // Same length as kShowDuration, counted from the start of the slide in: 0.5 s of movement,
    // then 3 s at rest.
    loop.performAfter(this, "hideTipView", 3500ms, [this] { hideTipView(); });
}

void KSCarCameraStreamView::hideTipView() {
    auto& loop = platform::RunLoop::main();
    // One slide out per showing: a tap on the button ends the wait for the timed one.
    loop.cancelPerforms(this, "hideTipView");
    loop.cancelPerforms(this, "hideTipNotify");
    moveBar(bounds().height());
    // Waits as long as kSlideDuration, since hiding the bar at once would cut off the slide. A
    // change to one of the two needs the same change to the other.
    loop.performAfter(this, "hideTipNotify", 500ms, [this] {
        showImageDetailView_->setHidden(true);
        hideTipNotify();
    });
}

void KSCarCameraStreamView::hideTipNotify() {
    if (hideBlock_) hideBlock_();
}

void KSCarCameraStreamView::onShowImageDetailButton(platform::Button&) {
    // Gets an empty optional if no snapshot has been set yet. The bar starts to leave only after
    // the block has returned.
    if (detailBlock_) detailBlock_(alAsset_);
    hideTipView();
}
