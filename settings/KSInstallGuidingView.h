#pragma once
#include <memory>

#include "settings/KSGuideCardPagerView.h"
#include "settings/KSInstallGuidingViewDelegate.h"

namespace platform {
class Button;
class GestureRecognizer;
class ViewController;
}  // namespace platform

// The installation overlay: four cards shown in the father screen's view; the last card has a
// watch-video button, and a tap near its centre area, that ask the delegate to play the guide video.
class KSInstallGuidingView : public KSGuideCardPagerView {
public:
    // Taps closer than this (in both directions) to the last card's play point ask to play.
    static constexpr double kPlayTapRadius = 60;

    // The frame is ignored: the overlay takes the screen's bounds.
    explicit KSInstallGuidingView(const platform::Rect& frame = {});

    std::weak_ptr<platform::ViewController> fatherController;
    std::weak_ptr<KSInstallGuidingViewDelegate> delegate;

    void clickPlayVideoButton();
    void tapImageToPlayVideo(platform::GestureRecognizer& tap);
    platform::Button& playVideoButton() const { return *playVideoButton_; }

protected:
    platform::View* hostView() override;

private:
    std::shared_ptr<platform::Button> playVideoButton_;
};
