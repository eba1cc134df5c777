#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KSMediaPlayer;
class KSMediaPlayerDelegate;
class KSRenderViewInterface;
namespace platform {
struct Error;
}

// The live view's player of the camera's RTSP stream: the player itself, made on first use to
// draw into the live view's render view and report to its delegate, its play and stop jobs, and
// the probe of the camera (command 3016) after the stream has ended.
//
// The jobs of every live stream run one at a time on one ordered queue, in the order the main
// thread asked for them, so a play asked for after a stop always runs after it. The queue is
// never destroyed (a job may outlive every screen); the process's orderly end runs the jobs left
// and joins it. Held by std::shared_ptr. Main thread only; `playStatus` is also written by the stop job.
class KSLiveStreamPlayer : public std::enable_shared_from_this<KSLiveStreamPlayer> {
public:
    static constexpr const char* kRtspUrl = "rtsp://192.168.1.254/xxxx.mp4";

    // What the probe after the end of the stream leads to: a play again in a second (the camera
    // answered, or failed in a way that may pass), the link given up (-1000, -1002), or nothing
    // (-256: the command layer has cut the link already).
    enum class Recovery { PlayAgain, CutOff, Nothing };
    static Recovery recoveryAfterProbe(const std::optional<platform::Error>& error);

    KSLiveStreamPlayer() = default;
    // A player still held is stopped on the queue, after any earlier job.
    ~KSLiveStreamPlayer();
    KSLiveStreamPlayer(const KSLiveStreamPlayer&) = delete;
    KSLiveStreamPlayer& operator=(const KSLiveStreamPlayer&) = delete;

    // Where the next player draws and whom it reports to.
    void attach(std::shared_ptr<KSRenderViewInterface> renderView, std::weak_ptr<KSMediaPlayerDelegate> delegate);
    // The player, made on first read.
    std::shared_ptr<KSMediaPlayer> player();
    const std::shared_ptr<KSMediaPlayer>& current() const { return player_; }
    void setCurrent(std::shared_ptr<KSMediaPlayer> player) { player_ = std::move(player); }

    // Stops and plays the player on the queue; `played` runs on the main loop when the play
    // succeeded and the player is still the current one.
    void play(std::function<void()> played);
    // Drops the player at once (the next play makes a new one) and stops it on the queue. Its
    // play job opens nothing more: one opening the stream ends now, one still waiting for its
    // turn (behind a slow stop) never connects to the camera.
    void stop();
    // Whether an end-of-stream report is the current player's (the decoder repeats its report
    // until the stop job closes it); logs the ones ignored.
    bool isCurrentEnd(const KSMediaPlayer& player) const;
    // Asks the camera whether it is still there (3016); `then` gets the outcome on the main loop.
    static void probeCamera(std::function<void(Recovery)> then);

    // 1 when stopped, 0 while a play is asked for.
    std::int64_t playStatus() const { return *playStatus_; }
    void setRequireRtspSucceedState() { *playStatus_ = 0; }
    void resetPlayStatus() { *playStatus_ = 1; }
    // Tests: whether every play and stop job asked for so far has finished.
    static bool jobsIdle();
    // Tests: runs `job` on the queue in turn with the play and stop jobs, so a job that waits
    // holds back every job asked for after it.
    static void runInTurn(std::function<void()> job);

private:
    std::shared_ptr<KSRenderViewInterface> renderView_;
    std::weak_ptr<KSMediaPlayerDelegate> delegate_;
    std::shared_ptr<KSMediaPlayer> player_;
    std::shared_ptr<std::atomic<std::int64_t>> playStatus_ = std::make_shared<std::atomic<std::int64_t>>(1);
};
