/*
 * Draws the count-down by resizing one white child view over the bar's own background and moving a
 * label along with its left edge. setProgressValue does the drawing in one pass, while progress()
 * works backwards from the drawn frames and so ignores a value stored through setProgress.
 */
#include "app/live/KSUrgentRecordLineProgress.h"

#include <cstdio>

#include "platform/Bundle.h"
#include "platform/Device.h"

using platform::Rect;

KSUrgentRecordLineProgress::KSUrgentRecordLineProgress(const Rect& frame) : View(frame) {
    progressView_ = std::make_shared<platform::View>(Rect());
    progressView_->setBackgroundColor(platform::Color::whiteColor());
    addSubview(progressView_);

    timeLabel_ = std::make_shared<platform::Label>();
    timeLabel_->setTextAlignment(platform::TextAlignment::Right);
    timeLabel_->setTextColor(platform::Color::whiteColor());
    // The white view is still empty here, so the label gets no height and lies left of the bar
    // until the first setProgressValue.
    layoutTimeLabel(progressView_->frame().width(), progressView_->frame().height());
    addSubview(timeLabel_);
    progress_ = 0;
}

void KSUrgentRecordLineProgress::layoutTimeLabel(double boundary, double height) {
    // The label's right edge stands W x 5 / 414 left of the boundary between red and white.
    const double margin = platform::Screen::bounds().width * 5 / 414;
    timeLabel_->setFrame(Rect(boundary - 100 - margin, 0, 100, height));
}

double KSUrgentRecordLineProgress::progress() const {
    const double white = progressView_->frame().width(), w = bounds().width();
    if (white <= 0 || w <= 0) return 0;
    return white / w;
}

void KSUrgentRecordLineProgress::setProgressValue(double value) {
    setBackgroundColor(platform::Color::rgb255(220, 0, 72));
    progress_ = value;
    const double w = bounds().width(), h = bounds().height();
    // In a 300-point bar, 0.3 puts the boundary at 210, leaves 90 points white and writes 7
    // seconds.
    const double boundary = (1 - value) * w;
    progressView_->setFrame(Rect(boundary, 0, value * w, h));
    layoutTimeLabel(boundary, h);
    char seconds[32];
    // Rounds to the nearest second, so 0.96 (0.4 s left) already reads 0.
    std::snprintf(seconds, sizeof seconds, "%.0f", (1 - value) * kRecordingSeconds);
    timeLabel_->setText(seconds + platform::Localization::string("camera_second"));
}
