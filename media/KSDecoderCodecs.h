#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/KSAudioConverter.h"
#include "media/KSPictureConverter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct MediaInfo_t;
class KSAudioFrame;
class KSDecoderInput;
class KSFrameQueue;
class KSPlaybackClock;
class KSVideoFrame;
struct KSStreamInfo;

namespace platform {
class Image;
}

// The decoder's codecs: the video and audio decoders of the chosen streams, the most recently
// decoded picture, the conversions (sound to 16-bit, other layouts to 4:2:0, pictures to RGB)
// and the key-frame rule. Decoding turns packets into frames and appends them to the frame queue,
// starting the playback clock with the first picture; what it learns (sizes, formats, rates)
// goes into the stream facts.
//
// The condition lock guards all of it. Every operation takes it (it is recursive: the library
// logs from inside its calls, and what a log line reaches may call in again); a read pass holds
// it (`hold`) from its read to the end of its decoding, so closing, seeking and a snapshot wait
// for the pass in progress. It is taken before the input's lock and the frame queue's.
//
// Threads: the caller's thread while opening (and a thumbnail's), the read thread while it
// decodes, and any thread that seeks, takes a snapshot, chooses a stream or closes.
class KSDecoderCodecs {
public:
    using Log = std::function<void(const std::string&)>;

    // `keyFramesFailing`: key packets keep failing to decode (the read thread reports the end).
    KSDecoderCodecs(KSDecoderInput& input, KSFrameQueue& frames, KSPlaybackClock& clock, KSStreamInfo& facts, Log log,
                    std::function<void()> keyFramesFailing);
    ~KSDecoderCodecs();
    KSDecoderCodecs(const KSDecoderCodecs&) = delete;
    KSDecoderCodecs& operator=(const KSDecoderCodecs&) = delete;

    // The codecs' lock (recursive: a pass calls steps that take it again), for a whole pass.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(codecsLock_); }

    // Opening: the first usable stream of each kind; 0, or 2 when none opens.
    int openVideoStreams();
    int openAudioStreams();
    int openAudioStream(int index);
    // A live stream joined between key frames starts at the next one; the first key packet's
    // parameter sets are converted again.
    void startAt(bool firstKeyFrame);
    // The live stream, unprobed: reads and decodes up to the first picture (see the source).
    void primeLiveStream(const std::function<bool()>& closing);
    void closeAudioStream();
    void closeVideoStream();

    // Where a read packet goes (the read pass, the live stream's priming, the first-frame
    // thumbnail): a packet of the chosen video stream to the video decoder, the stream's first
    // key packet having its parameter sets converted first; one of the chosen audio stream to the
    // audio decoder; any other is dropped. The thumbnail wants pictures only.
    enum class Dispatch { All, PicturesOnly };
    void dispatchPacket(AVPacket* packet, Dispatch what);
    void paraseSPSPPS(AVPacket* packet);
    void decodeVideo(AVPacket* packet);
    void decodeAudio(AVPacket* packet);
    // At the end of the input the decoders give up the pictures and sound they still hold.
    void drainDecoders();
    // The key-frame rule starts counting again.
    void resetErrorCount();

    // The video is planar 4:2:0 (YUV frames can be made without conversion).
    bool isPlanar420Video();
    // Seeks the chosen streams to `seconds` and flushes their decoders; whether any moved.
    bool seek(double seconds);
    // The most recently decoded picture in RGB, or nothing.
    std::optional<platform::Image> currentPicture();
    // The H.264 (and AAC) description for the recorder; false without H.264 video.
    bool fillMediaInfo(MediaInfo_t* info);
    // The position of the current decoded picture (or sound block) in whole seconds, and the
    // duration of `packet` when it is sound.
    void placeRecordPacket(const AVPacket& packet, bool audio, double* position, double* duration);

private:
    static void frameRateAndTimeBase(const AVStream* st, const AVCodecContext* ctx, double defaultTimeBase,
                                     double* pFps, double* pTimeBase);
    AVCodecContext* openCodec(int index);
    int openVideoStream(int index);
    void onPicture(AVFrame* pic);
    std::shared_ptr<KSVideoFrame> paraseYUVFrame(AVFrame* pic);
    std::shared_ptr<KSVideoFrame> paraseRGBFrame(AVFrame* pic);
    std::shared_ptr<KSVideoFrame> handleVideoFrame(AVFrame* pic);
    std::shared_ptr<KSAudioFrame> handleAudioFrame(AVFrame* f);

    KSDecoderInput& input_;
    KSFrameQueue& frames_;
    KSPlaybackClock& clock_;
    KSStreamInfo& facts_;
    const Log log_;
    const std::function<void()> keyFramesFailing_;

    std::recursive_mutex codecsLock_;
    AVCodecContext* videoCodecCtx = nullptr;
    AVCodecContext* audioCodecCtx = nullptr;
    AVFrame* videoFrame = nullptr;  // the most recently decoded picture
    AVFrame* audioFrame = nullptr;
    AVFrame* receiveFrame = nullptr;
    KSAudioConverter audioConverter;      // sound to 16-bit
    KSPictureConverter pictureConverter;  // other layouts to 4:2:0, pictures to RGB
    bool isParaseSPSPPS = false;
    std::int64_t serialDecoderErrorCounts = 0;
    bool isKeyFrameError = false;
    bool waitForFirstKey = false;    // a live stream joined between key frames starts at the next one
    double nextVideoPosition = 0.0;  // where a picture without time stamp is placed
    double nextAudioPosition = 0.0;
};
