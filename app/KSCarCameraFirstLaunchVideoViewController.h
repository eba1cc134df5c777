#pragma once
#include <memory>

#include "platform/ui/MediaPlayer.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
}

// The first-launch video: a short introduction from the app's bundle, played in a loop over the
// whole screen under a button titled `use_at_once`. Shown after the guide or the splash until
// the user has once pressed the button (the application delegate adds its own action to it).
// The status bar is hidden while the screen is shown.
class KSCarCameraFirstLaunchVideoViewController : public platform::ViewController {
public:
    static constexpr const char* kVideoName = "headerVideo";
    static constexpr const char* kVideoName4Size = "headerVideo4Size";  // screens 480 points high

    ~KSCarCameraFirstLaunchVideoViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The button under the video, made (and the view loaded) on the first access.
    platform::Button& bottomButton();

    // The button's border while pressed (grey 90/255) and otherwise (grey 180/255).
    static void highlightedBorderColor(platform::Button& button);
    static void normalBorderColor(platform::Button& button);

    // The video's end: start again from the beginning.
    void playbackFinished();
    // The item's status changed: play once it is ready.
    void statusChanged(platform::MediaPlayer::Status status);

    // The bundle video this screen plays, for the main screen's height.
    static const char* videoName();

    const std::shared_ptr<platform::MediaPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::PlayerLayer>& playerLayer() const { return playerLayer_; }

private:
    std::shared_ptr<platform::Button> bottomButton_;
    std::shared_ptr<platform::PlayerLayer> playerLayer_;
    std::shared_ptr<platform::MediaPlayer> player_;
    platform::MediaPlayer::Token statusObserver_ = 0;
    platform::MediaPlayer::Token endObserver_ = 0;
};
