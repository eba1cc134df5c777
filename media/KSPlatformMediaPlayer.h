#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/KSMediaPlayerDelegate.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/ui/MediaPlayer.h"

class KSMediaPlayer;
class KSVideoRenderView;

namespace platform {
class SerialQueue;
}

// The platform's media player as the UI layer knows it (a bundle video behind a player layer,
// the simple player view), played by our media engine: the engine's player decodes the file
// on its own threads and draws each picture with OpenGL ES into a render view kept off screen,
// whose read-back picture the player layer shows. Opening, playing and stopping block, so they
// run on a serial queue of the player's own; status and end reports arrive on the main loop.
// The engine opens the file once: its open answers the duration and picture size, and playing
// starts on the decoder it opened. Pause holds the engine in place (picture, sound and time) for
// a file and an http address alike, at once (no picture shows after it returns, whatever is
// queued), and play goes on from the same picture once what was asked before it is done; after
// a seek no report carries a position from before it.
//
// An http(s) address plays while it arrives: a platform::HttpStreamReader (the app's libcurl,
// network map and loopback guard; Range requests; a bounded cache, nothing on disk) feeds the
// engine's input, so the item is ready once its head is read and a seek asks for its range at
// once. From the reader's reports, on the main loop, the player tells its loaded time ranges
// (the cached bytes on the timeline, the one holding the current time first; known once the
// length and duration are) and that playing keeps up when the file is whole from the current
// time or the rest arrives, at the measured rate, before playing reaches its end; from the
// engine, an empty buffer when playing stalls (nothing left to show at the playing time; the
// time holds; paused, a seek's picture that waits for bytes not cached). A stall is the engine's:
// it lasts through a pause (the engine may end it while paused, once the data has come), and a
// play or a seek while it holds tells the empty buffer again. The periodic observers follow the
// picture's time, so none is called while a stall or a pause holds it; play, pause, a seek, a
// stall's end while playing (or, paused, with a seek's picture) and the end call them at once.
// The reader is told the playing position, for its cache (and by the engine, where the key frame
// of what plays now begins).
//
// A network item plays what it holds. A transfer that fails for good (a dead server, its tries
// spent, a length the server announced and never sent) fails nothing by itself: what was cached
// plays, pause and play work as usual, and no stall is told for bytes that will not come. The
// item fails, with the reader's text, only when playing needs such bytes (a sample the file's
// index points at): playing stops on the last picture it showed, with no end report. An MP4 whose
// index is whole and whose every sample arrived plays to its end and ends, whatever a read past
// its samples met (another file read past what it holds is lost there). A seek whose target's
// bytes will never come is refused: the time goes back to where playing was, and playing goes on.
class KSPlatformMediaPlayer : public platform::MediaPlayer,
                              public KSMediaPlayerDelegate,
                              public std::enable_shared_from_this<KSPlatformMediaPlayer> {
public:
    // Makes the platform's players play through the engine; the app calls it at start-up.
    static void install();
    // A player on a file path, a file:// URL, a video of the photo library (its
    // "assets-library://" URL) or an http(s) address; it opens at once and reports ready or failed.
    static std::shared_ptr<KSPlatformMediaPlayer> create(const std::string& url);
    // Tests: the reader's options for network items opened from now on (a small cache, so that a
    // short clip lies past its bound). Thread-safe.
    static void setReaderOptions(const platform::HttpStreamReader::Options& options);
    // Tests: the reader's default options again; the test's tear-down calls it.
    static void resetShared();
    ~KSPlatformMediaPlayer() override;

    void play() override;
    void pause() override;
    // Play after the end, with no seek since, starts the file again.
    void seek(double seconds) override;
    double currentTime() const override;
    double duration() const override { return duration_.load(); }
    bool isPlaying() const override { return playing_.load(); }
    Status status() const override { return status_.load(); }
    std::optional<platform::Error> error() const override;
    std::string url() const override { return url_; }
    std::shared_ptr<const platform::Image> currentFrame() const override;

    std::vector<TimeRange> loadedTimeRanges() const override { return loaded_; }
    // Playing waits for data (the engine's last report: its clock holds until enough is here),
    // also while paused. Main loop.
    bool isStalled() const { return stalled_; }
    bool isPlaybackBufferEmpty() const override { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const override { return keepUp_; }
    // The bytes of a network item received so far, and its length (-1 unknown). Thread-safe.
    std::int64_t receivedBytes() const;
    std::int64_t expectedBytes() const;
    // Whether the network item's transfer is open (running or paused). Thread-safe.
    bool isTransferring() const;
    // Whether the engine's read waits for bytes of the network item not here yet. Thread-safe.
    bool isWaitingForBytes() const;
    // Blocks until the engine has done what was asked of it so far (play, pause, seek), so a
    // test waits on that rather than on time. Not on the player's queue.
    void waitForEngine();

    // The engine's reports.
    void playerTimeChange(KSMediaPlayer& player, double readTime, double totalTime) override;
    void playerStallChange(KSMediaPlayer& player, bool stalled) override;
    void playerModuleEndOfStream(KSMediaPlayer& player) override;
    void playerInputLost(KSMediaPlayer& player) override;
    void playerSeekRefused(KSMediaPlayer& player, double position) override;

    explicit KSPlatformMediaPlayer(std::string url);
    // Ends playing for good: the transfer, the engine and the player's queue stop; later calls
    // to the player do nothing. The destructor ends; so does the process's orderly end for a
    // player still alive then. Main thread.
    void end();

private:
    void open();
    void openFile(const std::string& path);
    // The reader's state told to the observers (main loop).
    void refreshNetworkState();

    // The reader of a network item; its reports are merged into one refresh on main at a time.
    std::shared_ptr<platform::HttpStreamReader> reader_;
    std::shared_ptr<std::atomic<bool>> refreshPosted_ = std::make_shared<std::atomic<bool>>(false);
    // What the observers were told (main loop only).
    std::vector<TimeRange> loaded_;
    bool bufferEmpty_ = false, keepUp_ = false;
    // Whether the engine holds, and whether the player wants it to play: a pause holds it at once
    // on main, a play lets it go on from the player's queue (after what was queued before it), each
    // as the player wants it then. Under its lock; shared with the queue's blocks.
    struct EngineHold {
        std::mutex mutex;
        bool playing = false;
        bool held = false;
        // The engine holds or plays as the player wants it now.
        void follow(KSMediaPlayer& engine);
    };
    std::shared_ptr<EngineHold> hold_ = std::make_shared<EngineHold>();
    // The engine holds in place at once (main loop).
    void holdEngine();
    // The time of the engine's last picture, within the duration.
    double pictureTime() const;
    // The engine stopped playing (its end, or bytes that will never come): the player stops and
    // holds too; false for a report from before a seek or one already taken (main loop).
    bool engineStopped();
    // The time jumped, or playing started or stopped: the periodic observers are called, and
    // a stall that still holds is told again after them (main loop).
    void timelineChanged();

    const std::string url_;
    std::shared_ptr<KSVideoRenderView> renderView_;
    std::shared_ptr<KSMediaPlayer> engine_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::atomic<Status> status_{Status::Unknown};
    std::atomic<bool> playing_{false};
    std::atomic<bool> ended_{false};
    std::atomic<double> position_{0};
    std::atomic<double> duration_{0};
    // The engine's stall as it last reported it (main loop writes).
    std::atomic<bool> stalled_{false};
    // Seeks the engine has not yet made (main loop only): reports meanwhile are from before.
    std::atomic<int> seeksPending_{0};
    // A seek was made while paused, and no play since (main loop only): its picture ends a stall.
    bool pausedSeek_ = false;
    // The engine refused a seek and went back (main loop only): the time is taken from it once
    // no seek is on its way.
    bool seekRefused_ = false;
    void settleRefusedSeek();
    // Whether the engine has started (its first play; the player's queue only).
    std::shared_ptr<std::atomic<bool>> engineStarted_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex mutex_;
    std::optional<platform::Error> error_;
};
