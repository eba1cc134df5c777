/*
 * Builds the full-screen overlay and switches it between a normal, a saving and a recording look.
 * Taps on the two buttons only go to the delegate; the looks change when setNormalUI,
 * setSnapshotUI or setRecordingUI is called from outside. The recording_ and snapshotting_ flags
 * block the tap that flips the bars, and setNormalUI clears both. A repeating timer drives the
 * progress ring, and a delayed call on the main run loop takes the tip away.
 */
#include "app/live/KSCameraStreamFullView.h"

#include <chrono>

#include "foundation/ui/KSCircularProgressView.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"

using namespace std::chrono_literals;
using platform::Color;
using platform::Rect;

namespace {

// Sizes are given for a screen 667 points high and scale with the real one: at 736 the bar is
// about 44.1 high and the button about 77.2 wide. They follow the screen's height, not the
// overlay's, so a new frame for the overlay does not alter them.
double barHeight() { return platform::Screen::bounds().height * 40 / 667; }
double buttonSide() { return platform::Screen::bounds().height * 70 / 667; }
// The capture button's centre: its bottom edge H x 20 / 667 above the overlay's bottom.
platform::Point buttonCentre(const Rect& bounds) {
    // The 35 is half of the button's side of 70. With a 667-point screen and an overlay 375 high
    // the centre is at 375 - 35 - 20 = 320, which puts the button's bottom edge at 355.
    const double H = platform::Screen::bounds().height;
    return {bounds.width() / 2, bounds.height() - H * 35 / 667 - H * 20 / 667};
}

}  // namespace

KSCameraStreamFullView::KSCameraStreamFullView(const Rect& frame) : View(frame) {
    const double H = platform::Screen::bounds().height;
    setBackgroundColor(Color::clearColor());
    auto tap = std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) { tapGesture(); });
    tap->numberOfTapsRequired = 1;
    tap->numberOfTouchesRequired = 1;
    addGestureRecognizer(tap);

    navView_ = std::make_shared<platform::View>(Rect(0, 0, bounds().width(), barHeight()));
    navView_->setBackgroundColor(Color::blackColor().withAlpha(0.5));
    addSubview(navView_);

    backButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, H * 120 / 667, barHeight()));
    backButton_->imageEdgeInsets.left = -15;
    backButton_->contentEdgeInsets.left = 15;
    backButton_->setImage(platform::Picture::named("back_button"));
    backButton_->setTitle(platform::Localization::string("camera_preview"));
    backButton_->setAccessibilityIdentifier("live.full.back");
    backButton_->addAction(platform::TouchUpInside,
                           [this](platform::Control& c) { back(static_cast<platform::Button&>(c)); });
    navView_->addSubview(backButton_);

    recordButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                       Rect(0, 0, buttonSide(), buttonSide()));
    recordButton_->setCenter(buttonCentre(bounds()));
    auto pressed = platform::Picture::named("camera_record_pre");
    recordButton_->setBackgroundImage(platform::Picture::named("camera_snapshot_nor"), platform::StateNormal);
    recordButton_->setBackgroundImage(pressed, platform::StateHighlighted);
    recordButton_->setBackgroundImage(pressed, platform::StateDisabled);
    // While saving the button is both pressed and disabled: it keeps the pressed picture.
    recordButton_->setBackgroundImage(pressed, platform::StateHighlighted | platform::StateDisabled);
    recordButton_->titleLabel().setFont(platform::Font::systemFont(10));
    recordButton_->setTitle(std::string());
    recordButton_->setAccessibilityIdentifier("live.full.capture");
    recordButton_->addAction(platform::TouchUpInside,
                             [this](platform::Control& c) { actionButtonClick(static_cast<platform::Button&>(c)); });
    addSubview(recordButton_);

    // The ring takes its size from the button, so the button must exist first. As a subview of the
    // button it moves and hides along with it.
    const double side = recordButton_->frame().width();
    progress_ = std::make_shared<KSCircularProgressView>(Rect(0, 0, side, side), Color::whiteColor().withAlpha(0.5),
                                                         Color::whiteColor().withAlpha(0.9), H * 3.5 / 667);
    progress_->setUserInteractionEnabled(false);  // taps belong to the button around it
    progress_->setHidden(true);
    recordButton_->addSubview(progress_);
}

KSCameraStreamFullView::~KSCameraStreamFullView() {
    // The timer and the delayed tip removal both hold a plain this, so neither may outlive the
    // view. The timer is cancelled by its id, the delayed call by its owner.
    stopTimer();
    platform::RunLoop::main().cancelPerforms(this);
}

// Follows a change of the overlay's frame: the bar spans the new width and the button is centred
// again. The button's size stays as the constructor set it.
void KSCameraStreamFullView::layoutSubviews() {
    View::layoutSubviews();
    navView_->setFrame(Rect(0, 0, bounds().width(), barHeight()));
    recordButton_->setCenter(buttonCentre(bounds()));
}

void KSCameraStreamFullView::back(platform::Button&) {
    // The delegate is held weakly: once it is gone, the tap does nothing.
    if (auto d = delegate.lock()) d->cameraStreamFullView(*this);
}

void KSCameraStreamFullView::actionButtonClick(platform::Button& button) {
    if (auto d = delegate.lock()) d->cameraStreamFullView(*this, button);
}

void KSCameraStreamFullView::tapGesture() {
    // A busy look hides the top bar; a flip now would bring the bar and its back button into view
    // in the middle of a save or recording.
    if (recording_ || snapshotting_) return;
    platform::View::animate(0.3, [this] {
        // The button copies the state the bar has just been given instead of flipping its own, so
        // the two agree afterwards even if they differed before.
        navView_->setHidden(!navView_->isHidden());
        recordButton_->setHidden(navView_->isHidden());
    });
}

void KSCameraStreamFullView::showTipInfo(bool success) {
    auto& loop = platform::RunLoop::main();
    // Ends the wait of an earlier tip. Without this, a tip shown 2 s after another would vanish
    // after 1 s instead of 3.
    loop.cancelPerforms(this, "removeTip");
    // Made at the first tip and kept from then on; removal only takes it off the view, so later
    // tips reuse the label.
    if (!tipLabel_) {
        tipLabel_ = std::make_shared<platform::Label>();
        tipLabel_->setBackgroundColor(Color::white(0.3));
        tipLabel_->setTextColor(Color::whiteColor());
        tipLabel_->setTextAlignment(platform::TextAlignment::Center);
        tipLabel_->setFont(platform::Font::systemFont(14));
        tipLabel_->layer().setCornerRadius(10);
        tipLabel_->setClipsToBounds(true);
        tipLabel_->setAccessibilityIdentifier("live.full.tip");
    }
    tipLabel_->setText(platform::Localization::string(success ? "show_camera_image_detail_tip" : "sanpshot_failed_tip"));
    // A reused label still has the padded frame of the last tip, so it is fitted to the new text
    // before its size is read. A text of 100 x 17 gives a frame of 130 x 27; with the button's top
    // at 285 the tip's y is 285 - 27 - 5 = 253.
    tipLabel_->sizeToFit();
    const platform::Size t = tipLabel_->frame().size;
    // 15 points wider and 5 higher on each side than the text, its bottom 5 points above the button.
    tipLabel_->setFrame(Rect((bounds().width() - (t.width + 30)) / 2, recordButton_->frame().y() - (t.height + 10) - 5,
                             t.width + 30, t.height + 10));
    if (!tipLabel_->superview()) addSubview(tipLabel_);
    loop.performAfter(this, "removeTip", 3s, [this] { tipLabel_->removeFromSuperview(); });
}

// Undoes either busy look, so it serves after a snapshot and after a recording, including one that
// ends before its 10 seconds are up. The ring goes back to 0 so that the next recording starts
// empty.
void KSCameraStreamFullView::setNormalUI() {
    navView_->setHidden(false);
    recordButton_->setHighlighted(false);
    recordButton_->setEnabled(true);
    recordButton_->setTitle(std::string());
    progress_->setProgress(0);
    progress_->setHidden(true);
    stopTimer();
    recording_ = false;
    snapshotting_ = false;
}

void KSCameraStreamFullView::showBusyLook(const std::string& titleKey) {
    navView_->setHidden(true);
    // A tap may have hidden the button together with the bar, and the busy title is shown on it.
    recordButton_->setHidden(false);
    recordButton_->setEnabled(false);  // before the highlight, which disabling clears
    recordButton_->setHighlighted(true);
    recordButton_->setTitle(platform::Localization::string(titleKey));
}

void KSCameraStreamFullView::setSnapshotUI() {
    showBusyLook("camera_saving");
    snapshotting_ = true;
}

void KSCameraStreamFullView::setRecordingUI() {
    showBusyLook("camera_recording");
    recording_ = true;
    // A repeated call during a recording must neither restart the clock nor start a second timer,
    // whose id would replace the first and leave that one impossible to cancel.
    if (timer_ == 0) {
        timer_ = platform::RunLoop::main().every(10ms, [this] { changeRecordProgress(); });
        startDate_ = platform::mediaTime();
        progress_->setHidden(false);
    }
}

void KSCameraStreamFullView::changeRecordProgress() {
    // Taken from the clock, not from a count of ticks, so late ticks do not stretch the
    // count-down: 2.5 s after the start the share is 0.25.
    const double share = (platform::mediaTime() - startDate_) / kRecordingDuration;
    progress_->setProgress(static_cast<float>(share));
    // The full ring ends only the count-down. recording_ stays true and the button stays disabled,
    // now titled as saving, until setNormalUI is called.
    if (share >= 1) {
        recordButton_->setTitle(platform::Localization::string("camera_saving"));
        stopTimer();
    }
}

void KSCameraStreamFullView::stopTimer() {
    // An id of 0 means no timer, which lets setNormalUI and the destructor call this at any time.
    // Setting it back to 0 is also what allows setRecordingUI to start the next count-down.
    if (timer_ == 0) return;
    platform::RunLoop::main().cancel(timer_);
    timer_ = 0;
}
