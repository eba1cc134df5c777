#pragma once
#include <functional>
#include <memory>

#include "platform/ui/Button.h"

class KSGPSAuthorization;

// The white panel below the live picture: the snapshot button in its middle and, along its
// top edge, the GPS banner that slides down and back up when asked. The panel clips, so the
// banner is out of sight while it stands above the panel's top edge.
class KSCarCameraControlPanelView : public platform::View {
public:
    using CaptureBlock = std::function<void(platform::Button&)>;
    static constexpr double kRemindSlideDuration = 4.0;  // down; the same again back up

    KSCarCameraControlPanelView(const platform::Rect& frame, CaptureBlock captureButtonTappedBlock);

    platform::Button& snapshotButton() const { return *snapshotButton_; }
    KSGPSAuthorization& gpsView() const { return *gpsView_; }
    const CaptureBlock& captureButtonTappedBlock() const { return captureButtonTappedBlock_; }
    void setCaptureButtonTappedBlock(CaptureBlock block) { captureButtonTappedBlock_ = std::move(block); }

    // The snapshot button was tapped: the capture block gets the button.
    void onUrgentRecordTapped(platform::Button& button);
    void changeSnapshotButtonState(bool enabled);
    // Shows the banner; it slides down over 4 s, back up over 4 s, and is hidden at the end.
    // Each call adds a slide of its own; the end of any of them hides the banner.
    void startRemindGPSSet();
    void animationDidStart() {}
    void animationDidStop(bool finished);

private:
    void initUI();
    std::shared_ptr<platform::Button> snapshotButton_;
    std::shared_ptr<KSGPSAuthorization> gpsView_;
    CaptureBlock captureButtonTappedBlock_;
};
