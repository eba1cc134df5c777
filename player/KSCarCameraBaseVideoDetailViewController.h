#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/RunLoop.h"
#include "platform/ui/MediaPlayer.h"
#include "player/KSPlaybackTimeTexts.h"
#include "share/KSShareViewDelegate.h"

namespace platform {
class Button;
class Label;
class Slider;
class View;
}  // namespace platform

// The screen that plays one video from a URL with the platform's player: a 16:9 picture whose
// bottom edge is the screen's middle line, under it a bar with the played time, a seek slider
// and the remaining time, and below that share, play/pause and full-screen buttons. Full
// screen turns the whole player a quarter turn inside the portrait-only app (by the button or by
// turning the phone), with a top bar holding a back button and bars that hide 5 s after they
// were shown. No code shows the base itself: the local video detail and the square's network
// player derive from it and fill in sharing, the item's readiness and their extras through the
// hooks below. Main thread only.
//
// The platform's player carries its item: `player()` and `playerItem()` are the same object.
// Playback never starts by itself here: `playerStatus` stays 0 (not ready) and the play buttons
// do nothing until a subclass calls play() or pause() or sets the status.
//
// Times: a duration that is 0, unknown or not a number shows "00:00" for both times and the
// slider at 0, and the slider seeks only once the duration is known; the remaining time never
// goes below "00:00".
class KSCarCameraBaseVideoDetailViewController : public DDBaseViewController, public KSShareViewDelegate {
public:
    // playerStatus values.
    static constexpr unsigned kStatusNotReady = 0;
    static constexpr unsigned kStatusPlaying = 1;
    static constexpr unsigned kStatusPaused = 2;
    // Bars in full screen hide this long after they were shown.
    static constexpr double kBarHideDelay = 5.0;

    KSCarCameraBaseVideoDetailViewController();
    ~KSCarCameraBaseVideoDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The app's interface stays portrait, so the status bar follows the explicit calls.
    bool prefersStatusBarHidden() const override { return false; }

    void recvAppDidBecomeActiveNotification();
    void recvAppWillResignActiveNotification();
    void recvDeviceOrientationChangeNotify();

    // The player plays (pauses); playerStatus 1 (2); both play buttons show the stop (play) images.
    void play();
    void pause();

    // The slider's drag: start (pauses a playing video, keeps playerStatus), every change
    // (seeks, in whole seconds), end (resumes what was playing, then acts as a tap).
    void swipeProgressSlider(platform::Slider& sender);
    void swipeProgressSliderStart(platform::Slider& sender);
    void swipeProgressSliderEnd(platform::Slider& sender);

    // Status 0 nothing, 2 play, 1 pause. Subclasses call the base for the normal case.
    virtual void clickPlayButton(platform::Button& sender);
    // Hooks: the base does nothing.
    void shareViewMoreButtonClicked(KSShareView& sheet) override;
    virtual void clickShareButton(platform::Button& sender);
    void clickFullScreenButton(platform::Button& sender);
    void clickExitFullScreenButton(platform::Button& sender);

    // Full-screen bars: a tap toggles them (nothing in portrait).
    void singleTap();
    void showBar();
    void hideBar();

    void didReceiveMemoryWarning() override {}
    void addNotification();
    void removeNotification();
    // The end of the video: paused, slider at 0, the played time moved to the remaining label,
    // back to the start.
    virtual void playbackFinished();
    // The slider and the labels updated by the player's periodic observer: as the video's own
    // time moves on by a second, and when it jumps or playing starts or stops (never while the
    // picture stands). A subclass that installs its own observer instead stores its token in
    // mPlayerTimeObserver, so that the base removes it.
    virtual void addProgressObserver();
    // Hooks: called with the item once from viewDidLoad, and with the current item when the
    // screen goes; a subclass observes the item's status here and reports it to
    // observeValueForKeyPath ("status", with change {"new": 0 unknown, 1 ready, 2 failed}).
    virtual void addObserverToPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item);
    virtual void removeObserverFromPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item);
    virtual void observeValueForKeyPath(const std::string& keyPath, platform::MediaPlayer* object,
                                        const nlohmann::json& change);

    // Orientation 1 back to portrait, 3 landscape left, 4 landscape right; others nothing.
    void transFormPlayer(int orientation);
    // Lays the controls out for the player's size (wider than tall: full screen). A subclass
    // that adds controls calls the base first and then places its own.
    virtual void viewTransition(platform::Size size, double duration);

    // What the labels and the slider show at time t of a video of duration d (seconds), where a
    // slider drag seeks, and a time's text: KSPlaybackTimeTexts.
    using ProgressTexts = KSPlaybackTimeTexts;
    static ProgressTexts progressTexts(double t, double d) { return KSPlaybackTimeTexts::at(t, d); }
    static std::optional<double> seekSeconds(double fraction, double d) {
        return KSPlaybackTimeTexts::seekSeconds(fraction, d);
    }
    static std::string timeText(long long seconds) { return KSPlaybackTimeTexts::timeText(seconds); }

    // ---- Properties.
    const std::string& url() const { return url_; }
    // Set before the view loads: the player item is made from it then.
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::shared_ptr<platform::MediaPlayer>& playerItem() const { return player_; }
    const std::shared_ptr<platform::MediaPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::PlayerLayer>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<platform::View>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::View>& bottomBarView() const { return bottomBarView_; }
    const std::shared_ptr<platform::View>& navBarView() const { return navBarView_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Button>& fullScreenButton() const { return fullScreenButton_; }
    const std::shared_ptr<platform::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<platform::Button>& barPlayButton() const { return barPlayButton_; }
    const std::shared_ptr<platform::Button>& barExitFullScreenButton() const { return barExitFullScreenButton_; }
    const std::shared_ptr<platform::Label>& barTimePlayedLabel() const { return barTimePlayedLabel_; }
    const std::shared_ptr<platform::Label>& barTimeRemaindingLabel() const { return barTimeRemaindingLabel_; }
    const std::shared_ptr<platform::Slider>& barProgressSlider() const { return barProgressSlider_; }
    unsigned playerStatus() const { return playerStatus_; }
    void setPlayerStatus(unsigned s) { playerStatus_ = s; }

protected:
    platform::Rect mPlayerOriginFrame;
    platform::Rect mBottomOriginFrame;
    platform::Rect mBarSliderOriginFrame;
    std::optional<platform::MediaPlayer::Token> mPlayerTimeObserver;
    bool mIsNeedResumePlay = false;
    bool mNavTranslucent = true;

private:
    void addCentreButtons();
    void addBottomBarControls();
    void setPlayImages(const char* normal, const char* highlighted);
    void observeOrientation(bool on);
    void scheduleHideBar();
    void cancelHideBar();

    std::string url_;
    std::shared_ptr<platform::MediaPlayer> player_;
    std::shared_ptr<platform::PlayerLayer> playerLayer_;
    std::shared_ptr<platform::View> bgView_;
    std::shared_ptr<platform::View> bottomBarView_;
    std::shared_ptr<platform::View> navBarView_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Button> fullScreenButton_;
    std::shared_ptr<platform::Button> shareButton_;
    std::shared_ptr<platform::Button> barPlayButton_;
    std::shared_ptr<platform::Button> barExitFullScreenButton_;
    std::shared_ptr<platform::Label> barTimePlayedLabel_;
    std::shared_ptr<platform::Label> barTimeRemaindingLabel_;
    std::shared_ptr<platform::Slider> barProgressSlider_;
    unsigned playerStatus_ = kStatusNotReady;
    platform::MediaPlayer::Token endObserver_ = 0;
};
