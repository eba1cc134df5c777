#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "media/KSDecoderModuleDelegate.h"

class KSByteSource;
class KSDecoderModule;
class KSMediaPlayerDelegate;
class KSRecorderInterface;
class KSRenderViewInterface;

namespace platform {
class Image;
struct Error;
}  // namespace platform

// Keys of KSMediaPlayer::valueForProperty.
inline constexpr const char* KSMediaPropertyVideoWidth = "KSMediaPropertyVideoWidth";
inline constexpr const char* KSMediaPropertyVideoHeight = "KSMediaPropertyVideoHeight";
inline constexpr const char* KSMediaPropertyDuration = "KSMediaPropertyDuration";
inline constexpr const char* KSMediaPropertyFrameRate = "KSMediaPropertyFrameRate";
inline constexpr const char* KSMediaPropertySampleRate = "KSMediaPropertySampleRate";
inline constexpr const char* KSMediaPropertyChannels = "KSMediaPropertyChannels";
inline constexpr const char* KSMediaPropertyCanSeekFile = "KSMediaPropertyCanSeekFile";

// The one object through which the app plays a stream. The live view makes it with its render
// view, gives it the camera's RTSP address and starts and stops it on worker threads of its
// own; the album asks it for a video's first-frame thumbnail. Each playback owns one decoder;
// the player starts the shared audio output with the stream's format, sizes the view to the
// picture, draws every picture into it and reports the time, log lines and the end of the stream.
//
// Threads: the caller serialises play, stop and pause (they may block while a stream opens or
// closes); a stop from another thread, or cancelOpening from any, cuts an open in progress short
// within a tenth of a second, and the play then fails without a report; after cancelOpening no
// later play opens anything (the owner has let the player go). An open that gets no
// answer or data for the open time-out (10 s) fails and is reported as a stream that does not
// start. Decoder callbacks arrive on the decoder's threads: drawing and the hand-over of sound
// run there; time reports and the end of the stream are posted to the main loop (holding the
// player weakly); log lines are passed on in place. A player is used through std::shared_ptr.
class KSMediaPlayer : public KSDecoderModuleDelegate, public std::enable_shared_from_this<KSMediaPlayer> {
public:
    // A player that draws into `renderView`; nothing else is set up.
    static std::shared_ptr<KSMediaPlayer> initWithRenderView(std::shared_ptr<KSRenderViewInterface> renderView);
    // The view it draws into (any thread).
    const std::shared_ptr<KSRenderViewInterface>& renderView() const { return renderView_; }
    ~KSMediaPlayer() override;

    // The first decodable picture of a file or address, or nothing. Any thread; touches no player.
    static std::optional<platform::Image> getFirstFrame(const std::string& path);

    // A different address stops the playback; the same address again changes nothing.
    void setUrl(const std::string& url);
    std::string url() const;
    // The bytes of the address, read by the app (a network file it fetches itself); null: the
    // library opens the address. Set before play.
    void setByteSource(std::shared_ptr<KSByteSource> source);
    // The playback clock's time source of the streams it plays from here on (a test's clock);
    // null: the monotonic clock. Set before play.
    void setClock(std::function<double()> now);
    void setDelegate(std::weak_ptr<KSMediaPlayerDelegate> delegate);
    std::shared_ptr<KSMediaPlayerDelegate> delegate() const;

    // Opens the stream (blocking while it opens) without starting it, so its properties can be
    // read; true when a decoder is open. A stop, or cancelOpening, cuts it short as for play.
    bool open();
    // Opens the stream unless open, starts the sound and the decoder's threads; true when the
    // playback runs or already ran.
    bool play();
    // Ends the playback and closes the audio output. Safe when nothing plays.
    void stop();
    // The owner lets the player go (any thread, without waiting): an open in progress is cut
    // short, and a play that has not begun its open yet (one queued behind other work) opens
    // nothing; either fails without a report. The player opens nothing more.
    void cancelOpening();
    // Files and HTTP streams keep running (they can pause); the live stream stops.
    void pause();
    // Files and HTTP streams: holds the playback in place (picture, sound and clock) or goes on
    // from the same picture; the live stream ignores it.
    void setPaused(bool paused);
    bool isPlaying() const { return isPlaying_; }

    // Replaces the decoder with one opened on `path`, without delegate; whether one now exists.
    bool openWithPath(const std::string& path, platform::Error* error);
    // A number (or true/false) for a KSMediaProperty key, 0 without a decoder; null for any other key.
    nlohmann::json valueForProperty(const std::string& key) const;

    double position() const;
    // The position of the picture drawn last (a seek's target until one from there is); any thread.
    double shownPosition() const;
    void setPosition(double seconds);
    bool canPause() const;
    bool canSeek() const;
    std::optional<platform::Image> snapshot() const;
    void refreahBuffer();
    unsigned currentVideoFormat() const;  // 0 YUV, 1 RGB

    // Recording into an MP4 file, only while playing an H.264 stream; a path of 1,024 bytes or
    // more is refused. `stopRecord` answers the path of the file just closed.
    bool startRecord(const std::string& path);
    std::optional<std::string> stopRecord();
    bool isRecording() const;

    // Posts the end of the stream to the delegate on the main loop.
    void notifyStreamError();

    // The decoder's callbacks.
    void decoderModuleAudioData(KSDecoderModule& decoder, const std::shared_ptr<KSAudioFrame>& frame) override;
    void decoderModuleVideoDataYUVFrame(KSDecoderModule& decoder, const KSVideoFrameYUV& frame) override;
    void decoderModuleVideoDataRGBFrame(KSDecoderModule& decoder, const KSVideoFrameRGB& frame) override;
    void decoderModuleLogMessage(KSDecoderModule& decoder, const std::string& message) override;
    void decoderModuleTimeChange(KSDecoderModule& decoder, double readTime, double totalTime) override;
    void decoderModuleStallChange(KSDecoderModule& decoder, bool stalled) override;
    void decoderModuleEndOfStream(KSDecoderModule& decoder) override;
    void decoderModuleSeekRefused(KSDecoderModule& decoder, double position) override;
    void decoderModuleInterrupt(KSDecoderModule& decoder) override;
    void decoderModuleOriginMediaData(KSDecoderModule& decoder, const std::shared_ptr<KSMediaPacket>& packet) override;

    explicit KSMediaPlayer(std::shared_ptr<KSRenderViewInterface> renderView);

private:
    std::shared_ptr<KSDecoderModule> decoder() const;
    // The open decoder, or one opened now; null when it fails or is cut short (`cancelled`).
    std::shared_ptr<KSDecoderModule> openDecoder(bool* cancelled);
    // Cuts short the open in progress, if any.
    void interruptOpening();
    // Calls report(delegate, player) on the main loop, holding the player weakly.
    template <class F>
    void tellOnMain(F report);

    const std::shared_ptr<KSRenderViewInterface> renderView_;
    mutable std::mutex mutex_;  // the fields below
    std::shared_ptr<KSDecoderModule> decoderModule_;
    std::shared_ptr<KSDecoderModule> opening_;  // the decoder play is opening, until it is kept
    bool openingCancelled_ = false;             // cancelOpening: no open from here on
    std::shared_ptr<KSRecorderInterface> recordManage_;
    std::string url_;
    std::shared_ptr<KSByteSource> byteSource_;
    std::function<double()> clock_;
    std::weak_ptr<KSMediaPlayerDelegate> delegate_;
    std::atomic<bool> isPlaying_{false};
};
