#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/ui/Layer.h"

namespace platform {

// A media player as the UI sees it: play, pause, seek, its status and the picture it shows
// now. The media engine provides the real one through the factory; without it, players
// are stand-ins that fail at once with a clear error. Observers run on the main loop.
class MediaPlayer {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    using Factory = std::function<std::shared_ptr<MediaPlayer>(const std::string& url)>;

    virtual ~MediaPlayer() = default;

    static std::shared_ptr<MediaPlayer> create(const std::string& url);
    static void setFactory(Factory factory);

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual Status status() const = 0;
    virtual std::optional<Error> error() const { return std::nullopt; }
    virtual std::string url() const = 0;
    // The picture to show now (nothing before the first frame).
    virtual std::shared_ptr<const Image> currentFrame() const = 0;

    float volume = 1.0f;

    using Token = std::uint64_t;
    Token addStatusObserver(std::function<void(Status)> fn);
    Token addEndObserver(std::function<void()> fn);
    void removeObserver(Token token);

    // Streaming (network items): the loaded stretches of the timeline, whether playback has
    // run out of data, and whether enough has arrived to play on. Players of local files are
    // always fully loaded and keep up. A property observer hears the key that changed
    // (kLoadedTimeRangesKey, kPlaybackBufferEmptyKey, kPlaybackLikelyToKeepUpKey) on the main loop.
    struct TimeRange {
        double start = 0, duration = 0;  // seconds
        bool operator==(const TimeRange&) const = default;
    };
    static constexpr const char* kLoadedTimeRangesKey = "loadedTimeRanges";
    static constexpr const char* kPlaybackBufferEmptyKey = "playbackBufferEmpty";
    static constexpr const char* kPlaybackLikelyToKeepUpKey = "playbackLikelyToKeepUp";
    virtual std::vector<TimeRange> loadedTimeRanges() const { return {}; }
    virtual bool isPlaybackBufferEmpty() const { return false; }
    virtual bool isPlaybackLikelyToKeepUp() const { return true; }
    Token addPropertyObserver(std::function<void(const std::string& key)> fn);
    // Calls fn with the current time on the main loop as the item's own time moves on: whenever
    // it has passed a multiple of `interval` (seconds) on the item's timeline, and whenever the
    // time jumps (a seek) or playing starts or stops (the end of a stall while playing is playing
    // starting again; one that ends while paused starts nothing); never while the time stands
    // (paused, or stalled for data), whatever the clock on the wall does. Until removed with
    // removeObserver or the player goes. The item's time is looked at on the main loop's clock,
    // every quarter interval and at least every kPeriodicLook seconds: a call comes at most that
    // late.
    Token addPeriodicTimeObserver(double interval, std::function<void(double currentTime)> fn);
    static constexpr double kPeriodicLook = 0.05;

protected:
    // For implementations: tell the observers (call on the main loop).
    void notifyStatus(Status s);
    void notifyEnd();
    void notifyProperty(const std::string& key);
    // The time jumped, or playing started or stopped: every periodic observer is called, from
    // the main loop after what is queued there now.
    void notifyTimeline();
    // Periodic observers whose interval the time has passed since their last call are called
    // now, before the time stands (a stall) is told.
    void updatePeriodicObservers() { callPeriodicObservers(0, false); }
    // Every periodic observer is called now: playing goes on after a stall, and what showed the
    // stall goes before the picture moves again.
    void callPeriodicObserversNow() { callPeriodicObservers(0, true); }

private:
    struct Observer {
        Token token = 0;
        std::function<void(Status)> status;
        std::function<void()> end;
        std::function<void(const std::string&)> property;
        // A periodic observer: its interval, the step of the item's time (whole intervals) and
        // whether it played at its last call, and the timer that looks at the time.
        std::function<void(double)> periodic;
        double interval = 0;
        double step = 0;
        bool playing = false;
        std::uint64_t timer = 0;
    };
    // Calls the periodic observer `only` (0: each of them) whose step or playing state changed;
    // `all`: whatever changed.
    void callPeriodicObservers(Token only, bool all);
    std::vector<Observer> observers_;
    Token next_ = 1;
    // Lets periodic timers outlive the player harmlessly: they stop when it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// A layer that shows a player's current picture.
class PlayerLayer : public Layer {
public:
    std::shared_ptr<MediaPlayer> player;
    VideoGravity videoGravity = VideoGravity::ResizeAspect;
    void drawContent(GraphicsContext& ctx, const LayerState& state) const override;
};

}  // namespace platform
