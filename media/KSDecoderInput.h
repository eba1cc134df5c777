#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVPacket;
struct AVStream;
class KSByteSource;

// The decoder's input: the demultiplexer of one file or address, its streams and which of them
// the decoder plays, and the state of opening and cutting it short. Addresses with a scheme go
// through platform::NetworkMap (when built in); RTSP runs over interleaved TCP with a time-out
// on its answers and is not probed (its session description gives the codecs), and the open
// sets the session up without playing it (`play` does, once the decoders are ready); other
// inputs are probed. An input given a byte source reads its bytes from it through the library's
// custom I/O (the address only names it): the library opens no connection of its own, and a
// read that waits for bytes asks `waiting` every tenth of a second whether to give up (a wait
// for bytes is the source's to time out, not the read time-out's). Where the source's far bytes
// may lie out of its reach (a server that sends only whole files), an MP4 of fragments is read in
// order: the open reads its index and first fragment only, and each later fragment lists its
// samples when reading reaches it; its duration is then an estimate until the last fragment is
// read (see duration).
//
// Threads: the caller's thread opens it; the read thread reads packets (the open's own priming
// reads run on the caller's thread); any thread seeks, describes, chooses streams and closes it.
// One lock guards the demultiplexer; a blocking read holds it, and `abort` (any thread, without
// the lock) cuts that read short through the library's interrupt check, which runs on whatever
// thread is blocked in the library. The facts read by every thread (the chosen streams, the
// duration, the start time, whether the open is complete) are atomics, readable while a read
// blocks.
class KSDecoderInput {
public:
    using Log = std::function<void(const std::string&)>;
    // Asked whenever the library checks for an interrupt: true gives up the blocking call (as
    // does `abort`).
    using Blocked = std::function<bool()>;

    KSDecoderInput(Log log, Blocked blocked);
    ~KSDecoderInput();
    KSDecoderInput(const KSDecoderInput&) = delete;
    KSDecoderInput& operator=(const KSDecoderInput&) = delete;

    // The bytes of the next open (before open; null: the address is opened by the library).
    // `waiting` is asked while a read waits for them: true gives up.
    void setByteSource(std::shared_ptr<KSByteSource> source, Blocked waiting);
    // Opens `path` and lists its streams; false when it cannot be opened (or is open already, or
    // was aborted). An RTSP input that answers nothing for `timeout` seconds fails the open. An
    // RTSP input is set up but not yet playing: `play` starts it.
    bool open(const std::string& path, double timeout);
    // Starts an RTSP session the open left set up but not playing (its PLAY); true at once when
    // there is none.
    bool play();
    // Closes the demultiplexer (waits for a read in progress); the chosen streams are forgotten.
    void close();
    // Cuts short whatever the library is blocked in, now and from here on (any thread).
    void abort();

    bool isOpen() const;
    // The streams are chosen: the duration and the start time are read from them.
    void readTimes();
    // The open is complete (until close).
    void markReady() { ready_ = true; }
    bool isReady() const { return ready_; }
    bool isNetwork() const { return network_; }
    bool isRtsp() const { return rtsp_; }

    // Indices of the input's video and audio streams (attached pictures included), in order.
    std::vector<int> streamsOfType(int mediaType) const;
    // A stream of the open input, or null. Its parameters stay valid until close.
    const AVStream* stream(int index) const;
    // The streams the decoder plays: -1 for none.
    int videoStream() const { return videoStream_; }
    int audioStream() const { return audioStream_; }
    void setVideoStream(int index) { videoStream_ = index; }
    void setAudioStream(int index) { audioStream_ = index; }

    // Seconds; the largest float when the input has none. Set by readTimes. An MP4 of fragments
    // read in order, listed as they are read: the seconds listed so far, stretched over the
    // file's length at their rate of seconds a byte (without a known length, those listed), and
    // exact once reading has reached its end. Any thread.
    double duration() const { return duration_; }
    // Whether the byte source holds `seconds` of the stream ahead of its reading position, at
    // the stream's bit rate (true without a byte source or a known bit rate). Any thread.
    bool holdsAhead(double seconds) const;
    // Whether the byte source holds less than a tenth of a second of the stream ahead of its
    // reading position (at the stream's bit rate; 64 KiB when not known), and more may come:
    // playing that has run dry then waits for data, not for its decoder. Without a byte source,
    // always (a file's stall is its decoder's). Any thread.
    bool shortOfData() const;
    // Of the video (else audio) stream, seconds; 0 when unknown. Set by readTimes.
    double startTime() const { return startTime_; }

    // One packet (av_read_frame's answer; negative when the input has ended or failed). A packet of a
    // played stream tells the byte source that its bytes are of use. A packet cut short where the
    // byte source failed is no packet: the read fails.
    int read(AVPacket* packet);
    // Whether the last read failed where the byte source cannot give the media data it needs
    // (the bytes will never come, or lie out of its reach): not the input's end, which a failure
    // past the last sample of an MP4 whose index, read at the open, is whole (it points at every
    // sample) is, as is one past the last fragment of an MP4 read in order where the bytes after
    // it were read and are no fragment (the file's index of fragments, or filler). The read
    // thread's.
    bool lastReadLost() const { return lastReadLost_; }
    // What plays now is at `seconds`: the byte source hears where a seek back to the key frame it
    // was decoded from (the last one read at or before it) begins reading, its sound included, so
    // that its cache keeps those bytes. Any thread; nothing before a key frame has been read.
    void playing(double seconds) const;
    // Seeks a stream to the key frame at or before `timestamp` (in its time base); false without input.
    bool seek(int stream, std::int64_t timestamp);
    // The demultiplexer's largest delay, seconds.
    void setMaxDelay(double seconds);
    // "format", "bitrate", "metadata", "video", "audio" as the decoder's info gives them.
    nlohmann::json describe() const;

    // The most key frames kept for `playing`: those farthest in time from the last one read go.
    static constexpr std::size_t kMostKeyFrames = 1024;

private:
    static int interruptCallback(void* opaque);
    static int readSource(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seekSource(void* opaque, std::int64_t offset, int whence);
    void freeSourceContext();

    const Log log_;
    const Blocked blocked_;
    // Recursive: the library logs and checks for interrupts from inside its calls, and what that
    // reaches (the delegate) may ask the input again on the same thread.
    mutable std::recursive_mutex mutex_;
    AVFormatContext* format_ = nullptr;
    // The byte source, set before the open and only read afterwards; the custom I/O over it and
    // its reading position, under mutex_ (the thread that opens, reads or seeks writes them).
    std::shared_ptr<KSByteSource> source_;
    Blocked sourceWaiting_;
    AVIOContext* sourceContext_ = nullptr;
    std::int64_t sourcePosition_ = 0;
    // Under mutex_: the byte source failed a read where media data lies since the open or the
    // last seek (and where it failed last), and whether the last read failed so.
    bool sourceFailed_ = false;
    std::int64_t failedAt_ = -1;
    bool lastReadLost_ = false;
    // Under mutex_: where the file's last sample ends, for an MP4 whose index is whole; past it
    // no read is of media data.
    std::int64_t mediaEnd_ = std::numeric_limits<std::int64_t>::max();
    void noteMediaEnd();
    void forgetSourceFailure();
    // Before the open, with a byte source: the format probed, and whether it is read in order
    // (the library told not to walk an MP4 of fragments to its end); null when the library is
    // to probe. Whether the MP4 at the start of the I/O is one of fragments (the I/O back at its
    // start after).
    const AVInputFormat* readInOrder(AVFormatContext* ctx, const std::string& target);
    bool announcesFragments();
    // Under mutex_, once open: what reading in order needs to know.
    void noteOpenedInOrder();
    // Under mutex_: an MP4 read in order (inOrder_) whose index was not whole at the open lists
    // its fragments as it reads them (listsAsRead_); reading has reached its end (listedWhole_);
    // the source's length at the open (-1 unknown).
    bool inOrder_ = false;
    bool listsAsRead_ = false;
    bool listedWhole_ = false;
    std::int64_t sourceLength_ = -1;
    // What the listed samples cover: seconds from the start, and the bytes from the first to
    // the end of the last (-1 none).
    struct Listed {
        double seconds = 0;
        std::int64_t firstByte = -1, endByte = -1;
    };
    Listed listed() const;
    // Under mutex_: the duration from what is listed; `whole`: reading has reached the end.
    void noteListedDuration(bool whole);
    // Under mutex_, while fragments are listed as read: the bytes read last, in order from
    // recentFrom_ (at least kRecentBytes once as many were read), and whether those from `offset`
    // (the last fragment's end) show that the media ended there.
    static constexpr std::size_t kRecentBytes = 256 * 1024;
    std::vector<std::uint8_t> recent_;
    std::int64_t recentFrom_ = 0;
    void keepRecent(const std::uint8_t* bytes, int size);
    bool mediaEndedAt(std::int64_t offset) const;
    // Where a seek to each key frame read so far begins reading the byte source (the key frame,
    // or where the sound's seek to its time takes reading, where that lies before it), by its
    // time in seconds (the read thread writes, `playing` reads; under their own lock). At most
    // kMostKeyFrames.
    void noteKeyFrame(const AVPacket& packet);
    mutable std::mutex keyFramesMutex_;
    std::map<double, std::int64_t> keyFrames_;
    std::atomic<bool> aborted_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> network_{false};
    std::atomic<bool> rtsp_{false};
    bool paused_ = false;  // an RTSP session set up and not yet played (under mutex_)
    std::atomic<int> videoStream_{-1};
    std::atomic<int> audioStream_{-1};
    std::atomic<double> duration_{0.0};
    std::atomic<std::int64_t> bitRate_{0};  // bits a second; 0 unknown. Set by readTimes.
    std::atomic<double> startTime_{0.0};
};
