#pragma once
#include "platform/ui/ImageView.h"

// The connection panel's Wi-Fi sign that fills up arc by arc while the app connects to the
// camera: 16 pictures "wifi_loading1" to "wifi_loading16", 0.08 s each, repeated without end.
class KSConnectLoadingAnimationImageView : public platform::ImageView {
public:
    static constexpr int kFrameCount = 16;
    static constexpr double kFrameDuration = 0.08;

    KSConnectLoadingAnimationImageView() : platform::ImageView(platform::Rect()) {}
    explicit KSConnectLoadingAnimationImageView(const platform::Rect& frame) : platform::ImageView(frame) {}

    // Loads the pictures and starts the animation; nothing while it is already running.
    void initView();
    // Shows the view and runs the animation (a running one goes on where it is).
    void show();
    // Hides the view and stops the animation; the next show() starts from the first picture.
    void hide();
};
