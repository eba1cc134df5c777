#pragma once
#include <functional>
#include <memory>

#include "app/live/KSCarCameraStreamView.h"

class KSCameraStreamFullView;
class KSCarCameraControlPanelView;
class LGTipsView;
namespace platform {
class Button;
class View;
}  // namespace platform

// The live view's views under the navigation bar: the picture (W x W*9/16 at the top), the
// control panel below it, the full-screen overlay over the picture (hidden) and the button that
// turns the picture to full screen (in its lower left corner, hidden until the picture plays);
// and their frames in the two ways the view stands: upright between the bars, or turned a
// quarter about the screen's centre for full screen, the picture and the overlay filling it.
// The live view adds the views when its own view loads, in the order of the add calls, wires
// the actions and decides when to turn; the containers' layout (the room the bars leave) comes
// from it as `relayout`. Main thread only.
class KSLiveViewLayout {
public:
    void addStreamView(platform::View& root, KSCarCameraStreamView::DetailBlock detail,
                       KSCarCameraStreamView::HideBlock tipHidden);
    void addCaptureControlView(platform::View& root, std::function<void(platform::Button&)> snapshot);
    // The overlay and the button, over the picture.
    void addFullScreenViews(platform::View& root);

    // A bar button of the three pictures (normal, highlighted, disabled), at the first one's size.
    static std::shared_ptr<platform::Button> barButton(const char* normal, const char* highlighted, const char* disabled,
                                                       const char* accessibilityIdentifier);
    // The bar's title, "app_title" in dark blue.
    static std::shared_ptr<platform::View> titleView();

    const std::shared_ptr<KSCarCameraStreamView>& playerView() const { return playerView_; }
    const std::shared_ptr<KSCarCameraControlPanelView>& controlPanelView() const { return controlPanelView_; }
    const std::shared_ptr<KSCameraStreamFullView>& fullView() const { return fullView_; }
    const std::shared_ptr<platform::Button>& transitionButton() const { return transitionButton_; }

    // The root turned, the overlay shown over the picture, the panel and the button hidden.
    void turnToFullScreen(platform::View& root, const std::function<void()>& relayout);
    // The root upright, the overlay hidden, the panel shown; the button is the caller's.
    void turnUpright(platform::View& root, const std::function<void()>& relayout);
    // A recording's tips over the whole window, turned with the picture in full screen.
    void fitTips(LGTipsView& tips, const platform::Rect& windowBounds) const;

private:
    std::shared_ptr<KSCarCameraStreamView> playerView_;
    std::shared_ptr<KSCarCameraControlPanelView> controlPanelView_;
    std::shared_ptr<KSCameraStreamFullView> fullView_;
    std::shared_ptr<platform::Button> transitionButton_;
};
