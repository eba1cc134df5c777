#pragma once
#include <memory>
#include <string>

#include "app/live/KSCameraStreamFullViewDelegate.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class KSCircularProgressView;

// The overlay over the live picture in full screen (the live view turns itself and gives the
// overlay a landscape frame; the overlay is never turned): a translucent top bar with a back
// button, a round capture button with a progress ring, and a short-lived tip above the
// button. A tap shows or hides the bars, except while a snapshot or recording is shown.
class KSCameraStreamFullView : public platform::View {
public:
    static constexpr double kTipDuration = 3.0;
    static constexpr double kRecordingDuration = 10.0;
    static constexpr double kRecordingTick = 0.01;

    explicit KSCameraStreamFullView(const platform::Rect& frame);
    ~KSCameraStreamFullView() override;

    bool recording() const { return recording_; }
    void setRecording(bool r) { recording_ = r; }
    bool snapshotting() const { return snapshotting_; }
    void setSnapshotting(bool s) { snapshotting_ = s; }
    std::weak_ptr<KSCameraStreamFullViewDelegate> delegate;

    // The tap recogniser: flips the bars together, unless recording or snapshotting.
    void tapGesture();
    void layoutSubviews() override;
    void back(platform::Button& button);
    void actionButtonClick(platform::Button& button);
    // The tip above the capture button for 3 s: saved (true) or failed (false).
    void showTipInfo(bool success);
    // The three looks (see the source for what each sets).
    void setNormalUI();
    void setSnapshotUI();
    void setRecordingUI();
    // One tick of the 10-second recording count-down.
    void changeRecordProgress();

    platform::View& navView() const { return *navView_; }
    platform::Button& backButton() const { return *backButton_; }
    platform::Button& recordButton() const { return *recordButton_; }
    KSCircularProgressView& progress() const { return *progress_; }
    // Null until the first tip.
    platform::Label* tipLabel() const { return tipLabel_.get(); }
    bool hasTimer() const { return timer_ != 0; }

private:
    void stopTimer();
    // The snapshot and recording looks: no top bar, the capture button pressed and disabled.
    void showBusyLook(const std::string& titleKey);

    bool recording_ = false;
    bool snapshotting_ = false;
    double startDate_ = 0;  // seconds on the run loop's clock
    platform::RunLoop::TimerId timer_ = 0;
    std::shared_ptr<platform::View> navView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> recordButton_;
    std::shared_ptr<KSCircularProgressView> progress_;
    std::shared_ptr<platform::Label> tipLabel_;
};
