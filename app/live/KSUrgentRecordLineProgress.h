#pragma once
#include <memory>

#include "platform/ui/Label.h"

// The count-down bar of a 10-second emergency recording: red, with a white part growing from
// the right as the recording goes on, and the seconds left written just left of the boundary.
class KSUrgentRecordLineProgress : public platform::View {
public:
    static constexpr double kRecordingSeconds = 10;

    explicit KSUrgentRecordLineProgress(const platform::Rect& frame);

    // The shown fraction: the white part's share of the bar's width (0 before the first value).
    double progress() const;
    // Stores the value only; nothing on the screen changes.
    void setProgress(double value) { progress_ = value; }
    // Shows an elapsed fraction from 0 to 1: the white part covers that share on the right.
    void setProgressValue(double value);

    platform::Label& timeLabel() const { return *timeLabel_; }
    platform::View& progressView() const { return *progressView_; }

private:
    void layoutTimeLabel(double boundary, double height);

    double progress_ = 0;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::View> progressView_;
};
