/*
 * Lays out a panel with a centred snapshot button and a hidden GPS banner, passes button taps to a
 * replaceable block, and animates the banner on request. The banner's resting frame is set once,
 * in initUI; startRemindGPSSet only lays an animation over it. The end of that animation comes
 * back through animationDidStop, which hides the banner again.
 */
#include "app/live/KSCarCameraControlPanelView.h"

#include "app/live/KSGPSAuthorization.h"
#include "platform/Device.h"
#include "platform/ui/Layer.h"

using platform::Rect;

KSCarCameraControlPanelView::KSCarCameraControlPanelView(const Rect& frame, CaptureBlock captureButtonTappedBlock)
    : View(frame), captureButtonTappedBlock_(std::move(captureButtonTappedBlock)) {
    initUI();
    layer().setMasksToBounds(true);
}

void KSCarCameraControlPanelView::initUI() {
    const double H = platform::Screen::bounds().height;
    const double w = frame().width(), h = bounds().height();
    setBackgroundColor(platform::Color::whiteColor());

    auto normal = platform::Picture::named("icon_btn_recording_nor");
    // The button is exactly as large as its normal picture. If the picture cannot be found the
    // size is 0 x 0, and the button is an empty point in the middle of the panel.
    const platform::Size s = normal ? normal->size() : platform::Size{};
    snapshotButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                         Rect((w - s.width) / 2, (h - s.height) / 2, s.width, s.height));
    snapshotButton_->setImage(normal, platform::StateNormal);
    snapshotButton_->setImage(platform::Picture::named("icon_btn_recording_pre"), platform::StateHighlighted);
    snapshotButton_->setImage(platform::Picture::named("icon_btn_recording_disable"), platform::StateDisabled);
    snapshotButton_->setAccessibilityIdentifier("live.snapshot");
    snapshotButton_->addAction(platform::TouchUpInside, [this](platform::Control& c) {
        onUrgentRecordTapped(static_cast<platform::Button&>(c));
    });
    addSubview(snapshotButton_);

    gpsView_ = std::make_shared<KSGPSAuthorization>(Rect(0, 0, w, H * 25 / 736));
    gpsView_->setHidden(true);
    addSubview(gpsView_);
}

void KSCarCameraControlPanelView::onUrgentRecordTapped(platform::Button& button) {
    // An empty block is allowed; the tap is then ignored.
    if (captureButtonTappedBlock_) captureButtonTappedBlock_(button);
}

void KSCarCameraControlPanelView::changeSnapshotButtonState(bool enabled) { snapshotButton_->setEnabled(enabled); }

void KSCarCameraControlPanelView::startRemindGPSSet() {
    gpsView_->setHidden(false);
    // The centre is the resting place, and the slide starts one banner height above it. For a
    // banner 25 high at the panel's top, y runs from -12.5 to 12.5 and back.
    const platform::Point c = gpsView_->center();
    auto slide = platform::BasicAnimation::make("position");
    slide->fromValue = platform::Point{c.x, c.y - gpsView_->frame().height()};
    slide->toValue = c;
    slide->duration = kRemindSlideDuration;
    slide->autoreverses = true;
    slide->timingFunction = platform::TimingFunction::controlPoints(1.0, 0.0, 0.25, 1.0);
    // Holds the last position after the slide. Because the slide reverses, that is the place above
    // the panel, so the banner does not jump back into view before onStop hides it.
    slide->removedOnCompletion = false;
    slide->fillMode = platform::FillMode::Forwards;
    // The panel hears of the slide without keeping itself alive through its banner's layer.
    std::weak_ptr<View> weak = weak_from_this();
    // Both callbacks need the panel to be owned by a shared_ptr; otherwise weak_from_this is empty
    // and the banner is not hidden at the end. The cast holds because the pointer was taken from
    // this very panel.
    slide->onStart = [weak] {
        if (auto self = weak.lock()) static_cast<KSCarCameraControlPanelView&>(*self).animationDidStart();
    };
    slide->onStop = [weak](bool finished) {
        if (auto self = weak.lock()) static_cast<KSCarCameraControlPanelView&>(*self).animationDidStop(finished);
    };
    gpsView_->layer().addAnimation(slide);
}

// The flag is ignored: a slide that was cut short hides the banner just as a finished one does.
void KSCarCameraControlPanelView::animationDidStop(bool) { gpsView_->setHidden(true); }
