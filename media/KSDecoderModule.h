#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct AVPacket;
struct MediaInfo_t;
class KSDecoderModuleDelegate;
class KSByteSource;
class KSMediaFrame;
class KSVideoFrame;

namespace platform {
class Image;
struct Error;
}  // namespace platform

// The media engine's demultiplexer and decoder, on FFmpeg. One instance serves one stream,
// from opening to closing: the camera's RTSP live stream, an HTTP address or a file.
//
// After `open`, `startDecode` starts two threads: the read thread reads packets, decodes
// them and queues the frames; the present thread hands them to the delegate at the pace of
// the playback clock, reports the time and, once the input has ended and the queue has run
// dry, the end of the stream (on every pass, until the decoder is closed). `close` may come
// from any thread; a blocking read is cut off at once when closing, and otherwise after 3.0 s
// without data. A closed decoder is not reused. Release always closes.
//
// A decoder is used through std::shared_ptr (decoderWithStreamPath makes one): its threads
// report through it. Log lines ("[Player log]=>...") go to the delegate.
//
// Addresses with a scheme (rtsp://, http://) are opened through platform::NetworkMap, so the
// camera's address reaches the simulator and the loopback guard applies; RTSP runs over
// interleaved TCP.
class KSDecoderModule : public std::enable_shared_from_this<KSDecoderModule> {
public:
    // Stream types: they steer buffering, seeking and the clock.
    static constexpr unsigned kStreamTypeNone = 0;
    static constexpr unsigned kStreamTypeFile = 1;   // "file..." addresses
    static constexpr unsigned kStreamTypeHTTP = 2;   // "http..." addresses
    static constexpr unsigned kStreamTypeOther = 3;  // anything else: the live stream, plain paths
    // The duration of a stream that reports none (the largest single-precision float).
    static constexpr double kUnknownDuration = 3.4028234663852886e38;
    // A read that gets no data for this long ends the stream.
    static constexpr double kReadTimeout = 3.0;
    // A camera that says nothing this long while its stream is set up fails the open. Longer than
    // the read time-out: a camera prepares its stream before it answers, and a busy one takes a
    // few seconds; an open given up sooner would only make it start over on the next try.
    static constexpr double kOpenTimeout = 10.0;
    // Frames the queue may hold (audio and video alike) before the read thread waits.
    static unsigned queueLimit(unsigned streamType);
    // And the bytes they may take, which large pictures meet long before the count (a 1080p
    // picture is 3 MB). A file or network video keeps a few pictures decoded ahead: its lead is
    // the input's compressed bytes, read far faster than they play. The live stream keeps a
    // little over a second of 1080p30, the lead past which its clock catches up.
    static std::size_t queueBytes(bool live) { return live ? 128u << 20 : 8u << 20; }

    KSDecoderModule();
    ~KSDecoderModule();
    KSDecoderModule(const KSDecoderModule&) = delete;
    KSDecoderModule& operator=(const KSDecoderModule&) = delete;

    // An open decoder, or null and an error (domain "decoder", code 1).
    static std::shared_ptr<KSDecoderModule> decoderWithStreamPath(const std::string& path, platform::Error* error,
                                                                  std::shared_ptr<KSByteSource> source = nullptr);
    // The first decodable picture of a file or address (at most 100 packets are read), or nothing.
    // Any thread; starts no threads.
    static std::optional<platform::Image> getFirstFrame(const std::string& path);
    // 1 for "file...", 2 for "http..." (any case), 3 for anything else, including "rtsp..." and plain paths.
    static unsigned streamType(const std::string& path);

    // Opens the input and its first usable video and audio streams; false when it cannot be
    // opened, when neither kind of stream opens, or when an input is already open. A network
    // input that gives no answer or data for kOpenTimeout fails the open.
    bool open(const std::string& path);
    // The same, reading the bytes of `path` from `source` (a network file the app fetches itself).
    bool open(const std::string& path, std::shared_ptr<KSByteSource> source);
    void close();
    // Cuts short, within a tenth of a second, whatever the library is blocked in (opening,
    // probing, reading) and makes the decoder stop as close does, without waiting for anything
    // (any thread). close still releases the input.
    void interrupt();

    // Reads (all safe on a closed decoder).
    unsigned frameWidth() const;   // 0 without video
    unsigned frameHeight() const;
    double sampleRate() const;     // 0 without audio
    int channels() const;
    double duration() const;       // seconds; kUnknownDuration when the input has none; 0 without input
    double startTime() const;      // of the video (else audio) stream, seconds; 0 when unknown
    bool validVideo() const;
    bool validAudio() const;
    bool isH264Stream() const;
    bool camPuase() const;         // the stream can pause: type 1 or 2
    bool canSeek() const;          // type 1 or 2
    bool isRecording() const;
    // The video pixel format's name: "" for none, "?" when the library has no name; nothing without video.
    std::optional<std::string> videoStreamFormatName() const;
    int selectedAudioStream() const;  // position in the audio streams; -1 without audio
    unsigned currentVideoFormat() const;
    double position() const { return 0.0; }  // writing seeks; the read is always 0
    unsigned audioStreamsCount() const { return 0; }
    double fps() const;
    double maxBufferTime() const;
    const std::string& url() const;
    unsigned type() const;  // the stream type of the open address
    // "format", "bitrate", "metadata", "video", "audio": built on the first read and kept.
    nlohmann::json info();

    void setDelegate(std::weak_ptr<KSDecoderModuleDelegate> delegate);
    std::shared_ptr<KSDecoderModuleDelegate> delegate() const;

    // Buffering time in seconds: negative becomes 0, above 3 becomes 3 for seekable streams.
    void setMaxBufferingTime(double seconds);
    // 0 asks for YUV frames, 1 for RGB. YUV is kept only for planar 4:2:0 video; otherwise the
    // decoder switches to RGB (emptying its queues) and answers whether RGB was asked for.
    bool setupVideoFrameFormat(unsigned format);
    // Chooses another audio stream by its position among the audio streams.
    void setSelectedAudioStream(int position);
    // Seeks (only seekable streams, 0 ... duration), then empties the queues; frames before the
    // target are dropped unseen, and a time report after it carries no position before it. When
    // the input ends with no picture at or after the target (a seek to the very end), the last
    // picture before it is shown. An input read to its end is read again from the target. A seek
    // whose target's bytes the byte source cannot give (lost, or out of its reach) is refused once
    // its first read fails: playing goes back to where it was when the seek came (in a row of
    // seeks not yet served, the one before's target, and should that be refused too, further
    // back), as a seek there would, and the delegate hears of it (decoderModuleSeekRefused).
    void setPosition(double seconds);
    // Answers whether the stream can pause (type 1 or 2); changes nothing.
    bool pasue();
    // Holds playing in place (type 1 or 2; others ignore it): no sound or picture is handed on
    // and the clock stops; reading goes on until the queue is full. Resuming starts the clock at
    // the next queued picture. A seek while paused shows the target's picture. The end of the
    // input is reported only while playing. Any thread: a pause waits for the present thread's
    // pass under way, so nothing is handed on once it returns.
    void setPaused(bool paused);
    bool isPaused() const;
    // Playing has stalled: the queue ran dry before the input's end (see decoderModuleStallChange).
    // A stall lasts through a pause; it ends, paused or not, once enough is queued ahead. Paused,
    // a seek whose picture waits for the input's data (not held by the byte source) stalls too,
    // until that picture shows (or the input has ended); so does a stall from before it.
    bool isStalled() const;
    // The position of the picture handed on last, or the last seek's target until a picture
    // from there is; 0 before the first (any thread).
    double shownPosition() const;
    // The input stopped where its byte source could not give the bytes playing needed (they will
    // never come), not at its end: the end of the stream the present thread reports then is that
    // of what could be read. Cleared when reading starts again (a seek). Any thread.
    bool inputLost() const;
    // The RGB picture at the head of the queue, else the most recently decoded picture (also
    // with an empty queue); nothing before the first picture or once closed.
    std::optional<platform::Image> snapShot();
    // Empties the frame queue and the recycle list.
    void refreahBuffer();
    // Starts the read and present threads: 0, or 2 when the decoder is closed or has no input.
    int startDecode();

    // Steps of the read thread, callable on an open decoder whose threads are not running.
    void paraseSPSPPS(AVPacket* packet);
    void decodeVideo(AVPacket* packet);
    void decodeAudio(AVPacket* packet);

    // The playback clock and the present thread's pass.
    void resetDateTime(const KSMediaFrame& frame);
    bool canPopframe(const KSVideoFrame& frame);
    void checkAudioPosition(double position);
    // One pass of the present thread, without its sleep; answers the pause before the next
    // pass (half a frame interval, at least 0.01 s). The thread calls it in a loop, pausing after
    // each picture it shows; otherwise it passes as soon as there is something to do: sound, a
    // picture come due, the end of the input (see waitForFrames).
    double presentPass();
    // Blocks until the frame queue holds a picture (without video: any frame; with video, sound
    // also once a tenth of a second of it has gathered), until the input has ended or until the
    // decoder closes. The present thread waits here while the queue is empty; a caller running
    // passes of its own may wait here too.
    void waitForFrames();
    // The playback clock's time source in seconds (a monotonic clock unless set).
    void setClock(std::function<double()> now);
    // The frame queue (oldest first), for the present thread's helpers and tests.
    void queueFrame(std::shared_ptr<KSMediaFrame> frame);
    std::size_t queuedFrameCount() const;
    // The read thread waits for room in the full frame queue (any thread; for tests, which
    // wait on it instead of on time).
    bool isWaitingForRoom() const;

    // Recording: the stream's description, and the record-feed thread that hands collected
    // packets to the delegate.
    void getMediaInfo(MediaInfo_t* info);
    bool startRecord();
    void stopRecord();
    void addH264Packet(AVPacket* packet);
    void addAACPacket(AVPacket* packet);
    void checkRecordBufferDuration(double position);

    // Formats "[Player log]=>text" and hands it to the delegate.
    void popMessage(const std::string& text);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};
