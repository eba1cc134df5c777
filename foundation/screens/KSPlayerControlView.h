#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class Slider;
}  // namespace platform

// The 44-point control bar of the simple player view: a play-state button, the elapsed time,
// a progress slider, the remaining time and an exit-full-screen button, each on a plain
// coloured background, centred vertically. The bar wires nothing: its owner sets the
// controls' actions, images and texts.
class KSPlayerControlView : public platform::View {
public:
    static constexpr double kHeight = 44;

    // The frame's origin and width are kept; the height is always 44.
    explicit KSPlayerControlView(const platform::Rect& frame = {});

    void createControl4ControlView();
    // Places the controls relative to the bar, as constraints would.
    void layoutSubviews() override;

    const std::shared_ptr<platform::Button>& playStateControl() const { return playStateControl_; }
    const std::shared_ptr<platform::Slider>& progressControl() const { return progressControl_; }
    const std::shared_ptr<platform::Label>& timeReadedLabel() const { return timeReadedLabel_; }
    const std::shared_ptr<platform::Label>& timeNeedToReadLabel() const { return timeNeedToReadLabel_; }
    const std::shared_ptr<platform::Button>& exitFullScreenBtn() const { return exitFullScreenBtn_; }

private:
    std::shared_ptr<platform::Button> playStateControl_;
    std::shared_ptr<platform::Slider> progressControl_;
    std::shared_ptr<platform::Label> timeReadedLabel_;
    std::shared_ptr<platform::Label> timeNeedToReadLabel_;
    std::shared_ptr<platform::Button> exitFullScreenBtn_;
};
