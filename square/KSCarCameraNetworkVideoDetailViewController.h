#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/MediaPlayer.h"
#include "player/KSCarCameraBaseVideoDetailViewController.h"

namespace platform {
class ActivityIndicatorView;
class NavigationController;
class ProgressView;
}  // namespace platform

// Plays a square video from the maker's server on the base player screen, with what streaming
// needs: a buffer bar inside the seek slider, a spinner over the picture while the stream
// stalls, a warning before playing over mobile data, and sharing of the video's web page
// through the share sheet or the system's activity sheet. On Wi-Fi the video starts by itself
// once ready; on mobile data only after the user agrees. Main thread only.
//
// The spinner turns from a stall report until a keep-up report or the next call of the
// player's periodic observer, which follows the video's own time and comes as playing starts or
// stops, the end of a stall among them: none comes while a stall holds the picture, so the
// spinner stays through the stall and goes as the picture moves again.
//
// Sound where the stream is odd: with a duration of 0, unknown or not a number the buffer bar
// stays at 0 (the base keeps the slider at 0 and "00:00"); the duration is read from the item
// at each tick. A keep-up report stops the spinner and resumes playing only when playback was
// running when it stalled: never while the warning is open, nor after the user paused. A video
// whose transfer is lost for good plays what it holds, pause and play working as usual; its item
// fails only where playing needs bytes that will never come (or at its open). A failed item stops
// at once: the picture holds, the play buttons show the play image and stay inactive
// (playerStatus 0), the slider takes no drag and the spinner goes. Nothing makes it play or look
// playing afterwards: not the share sheet or its cancel, the activity sheet, an end of playback,
// nor the warning's "continue".
class KSCarCameraNetworkVideoDetailViewController : public KSCarCameraBaseVideoDetailViewController,
                                                    public platform::AlertViewDelegate {
public:
    explicit KSCarCameraNetworkVideoDetailViewController(std::string url);

    // Creates the player for the address, titles it with the video's name, gives it the share
    // link and pushes it: what every square page does with a video.
    static std::shared_ptr<KSCarCameraNetworkVideoDetailViewController> pushOn(platform::NavigationController* nav,
                                                                              const std::optional<std::string>& url,
                                                                              const std::optional<std::string>& title,
                                                                              const std::optional<std::string>& shareUrl);

    const std::string& squareShareURL() const { return squareShareURL_; }
    void setSquareShareURL(std::string url) { squareShareURL_ = std::move(url); }

    void viewDidLoad() override;
    void addProgressObserver() override;
    void addObserverToPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item) override;
    void removeObserverFromPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item) override;
    void observeValueForKeyPath(const std::string& keyPath, platform::MediaPlayer* object,
                                const nlohmann::json& change) override;
    void viewTransition(platform::Size size, double duration) override;
    // A lost item stays as it stopped: the end of playing changes nothing.
    void playbackFinished() override;
    void clickShareButton(platform::Button& sender) override;
    void shareViewMoreButtonClicked(KSShareView& sheet) override;
    void shareViewCancelShare(KSShareView& sheet) override;
    // The mobile-data warning: 0 "app_continue" plays, 1 "album_no" closes the screen.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    // The buffer bar's value: the end of the first loaded range over the duration, 0 to 1; 0
    // while the duration is 0, unknown or not a number.
    static double bufferProgress(const std::vector<platform::MediaPlayer::TimeRange>& ranges, double duration);

    platform::ProgressView* barBufferProgressView() const { return barBufferProgressView_.get(); }
    platform::ActivityIndicatorView* waitingActivityView() const { return waitingActivityView_.get(); }
    platform::AlertView* mobileDataAlert() const { return alert_.get(); }

private:
    // The item failed: what the screen shows from then on.
    void itemFailed();
    bool isLost() const;
    void layoutStreamingViews();
    void tick(double time);

    std::string squareShareURL_;
    std::shared_ptr<platform::ProgressView> barBufferProgressView_;
    std::shared_ptr<platform::ActivityIndicatorView> waitingActivityView_;
    std::shared_ptr<platform::AlertView> alert_;
    std::vector<platform::MediaPlayer::Token> itemObservers_;
};
