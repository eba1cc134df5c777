#include "media/KSDecoderModule.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "media/KSAudioFrame.h"
#include "media/KSAudioRender.h"
#include "media/KSDecoderCodecs.h"
#include "media/KSDecoderInput.h"
#include "media/KSDecoderModuleDelegate.h"
#include "media/KSDecoderRelay.h"
#include "media/KSDecoderSeek.h"
#include "media/KSFrameQueue.h"
#include "media/KSLogLine.h"
#include "media/KSMediaPacket.h"
#include "media/KSPacketQueue.h"
#include "media/KSPlaybackClock.h"
#include "media/KSPresentLoop.h"
#include "media/KSReadLoop.h"
#include "media/KSRecordFeed.h"
#include "media/KSStreamInfo.h"
#include "media/KSVideoFrameRGB.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"
#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/Strings.h"
#include "platform/Threads.h"

namespace {

constexpr double kAudioLagLimit = 0.5;   // picture ahead of sound by more than this pulls the sound
constexpr double kShortestPause = 0.01;  // the present thread's shortest pause
constexpr int kFirstFramePackets = 100;
// After a stall, playing goes on once this much is queued ahead (or the queue is full, or the
// input has ended): a stall, then playing at the stream's pace, rather than a crawl.
constexpr double kStallRefill = 1.0;

// The library's log lines go to one decoder at most (none unless one is registered), so the
// library writes no log output of its own.
std::mutex gLogTargetMutex;
std::weak_ptr<KSDecoderModule::Impl> gLogTarget;
void decoderLogCallback(void* avcl, int level, const char* fmt, va_list args);

void initializeLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(decoderLogCallback); });
}

}  // namespace

// The decoder, wired from its parts; each owns its state and its lock and says which threads
// touch it. The read loop's passes read from the input and decode through the codecs into the
// frame queue; the present loop's passes hand the queue's frames to the delegate (through the
// relay) when the playback clock says they are due. What stays here is the wiring, the state of
// the open stream (its address and type, the buffering time) and the closing flags.
//
// Lock order: the present loop's thread lock (a start in progress) and the stream info's
// description lock come before the codecs' condition lock, which a read pass holds from its
// read to the end of its decoding; the condition lock before the input's lock, the frame
// queue's (which also guards the recycled pictures) and the playback clock's. The present
// loop's pass lock comes before the frame queue's and the clock's; the pass hands frames on (to
// the render view's lock and the audio list's) with no lock of the queue held. The relay's, the
// packet queue's, the record feed's and the present loop's sleep lock are taken last and alone.
struct KSDecoderModule::Impl : std::enable_shared_from_this<KSDecoderModule::Impl> {
    // Set at opening, read by every thread afterwards.
    unsigned streamType = KSDecoderModule::kStreamTypeNone;
    std::string url;
    std::atomic<double> maxBufferTime{0.0};

    std::atomic<bool> closeStream{false};

    // Playing held in place (files and HTTP streams): nothing is handed on and the clock is
    // stopped, to start again at the head picture. One picture may still show (after a seek).
    // Written under the present loop's pass lock; the thread reads them between passes.
    std::atomic<bool> paused{false};
    std::atomic<bool> showOne{false};
    // Nothing left to show at the playing time while the input goes on: the clock holds.
    std::atomic<bool> stalled{false};
    // The position of the picture handed on last, or of the last seek's target since.
    std::atomic<double> shownPosition{0.0};
    // The input stopped where its byte source could not give the bytes playing needs, not at its
    // end (set by the read thread as it leaves; cleared when reading starts again).
    std::atomic<bool> inputLost{false};

    KSDecoderRelay relay;
    KSStreamInfo facts;
    KSFrameQueue frames;
    KSDecoderSeek seek{frames};
    KSPlaybackClock playbackClock;
    KSReadLoop readLoop{KSDecoderModule::kReadTimeout};
    KSPresentLoop presentLoop;
    // The demultiplexer; the library's interrupt check asks onBlocked.
    KSDecoderInput input{[this](const std::string& line) { log(line); }, [this] { return onBlocked(); }};
    KSDecoderCodecs codecs{input, frames, playbackClock, facts, [this](const std::string& line) { log(line); },
                           [this] {
                               tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleEndOfStream(m); });
                           }};
    AVPacket* readPacket = nullptr;  // the read thread's
    // The recording path (idle in the app).
    KSPacketQueue packets;
    KSRecordFeed recordFeed{packets};

    ~Impl() {
        readLoop.join();
        presentLoop.join();
        recordFeed.stop();
        recordFeed.join();
        av_packet_free(&readPacket);
        closeLibrary();
    }

    template <class F>
    void tell(F&& f) {
        relay.tell(std::forward<F>(f));
    }
    void log(const std::string& text) { relay.log(text); }

    double clock() { return playbackClock.now(); }
    void resetDateTime(const KSMediaFrame& frame) { playbackClock.reset(frame.position()); }

    // ---- opening -------------------------------------------------------------------------

    // While the library blocks: the delegate hears of it, and a read that has waited past the
    // read time-out gives up (the stall ends the stream).
    bool onBlocked() {
        tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleInterrupt(m); });
        if (closeStream) {
            return true;  // closing: no read is worth waiting for
        }
        bool fired = false;
        if (readLoop.timedOut(clock(), &fired)) {
            if (fired) {
                log("读流数据超时");
            }
            return true;
        }
        return false;
    }

    bool open(const std::string& path, std::shared_ptr<KSByteSource> source) {
        const auto condition = codecs.hold();
        if (input.isOpen() || closeStream) {
            return false;
        }
        url = path;
        if (source) {
            // A wait for network bytes is no dead stream: the source times out a silent server;
            // the read time-out restarts from each wait, and closing gives the wait up.
            input.setByteSource(std::move(source), [this] {
                readLoop.stamp(clock());
                return closeStream.load() || seek.anyWaiting();
            });
        }
        if (!input.open(path, KSDecoderModule::kOpenTimeout)) {
            closeLocked();
            return false;
        }
        const bool video = codecs.openVideoStreams() == 0;
        const bool audio = codecs.openAudioStreams() == 0;
        if ((!video && !audio) || !input.play()) {  // a live camera starts sending now
            closeLocked();
            return false;
        }
        maxBufferTime = 0.5;
        input.readTimes();
        playbackClock.setStartTime(input.startTime());
        streamType = KSDecoderModule::streamType(path);
        codecs.startAt(input.isRtsp());
        if (input.isRtsp()) {
            codecs.primeLiveStream([this] { return closeStream.load(); });
        }
        input.markReady();
        return true;
    }

    // ---- closing -------------------------------------------------------------------------

    void closeLocked() {
        codecs.closeAudioStream();
        codecs.closeVideoStream();
        input.close();
    }
    void closeLibrary() {
        const auto condition = codecs.hold();
        closeLocked();
    }

    void refreahBuffer() { frames.clear(); }

    void stopRecord() { recordFeed.stop(); }

    // The decoder's own threads: a close from one of them (a delegate stopping the playback from
    // a callback) must not wait for the locks the other threads hold.
    bool onOwnThread() const {
        return readLoop.onReadThread() || presentLoop.onPresentThread() || recordFeed.onFeedThread();
    }
    // Closing from an own thread: every thread leaves at its next check, and the last one to
    // leave releases the input and the codecs (~Impl).
    void requestClose() {
        closeStream = true;
        input.abort();
        recordFeed.stop();
        presentLoop.wake();
        frames.wake();
        playbackClock.stop();
    }

    void close() {
        if (onOwnThread()) {
            requestClose();
            return;
        }
        closeStream = true;
        input.abort();
        presentLoop.wake();
        frames.wake();  // a read thread waiting for room and a present thread waiting for frames leave
        codecs.closeAudioStream();  // waits for the read pass in progress (cut short by the interrupt check)
        codecs.closeVideoStream();
        stopRecord();
        packets.clear();
        {
            const auto condition = codecs.hold();
            input.close();
        }
        {
            std::lock_guard lock(gLogTargetMutex);
            gLogTarget.reset();
        }
        playbackClock.stop();
        refreahBuffer();
        // The threads leave at their next check; a thread closing its own decoder goes on alone.
        recordFeed.join();
        readLoop.join();
        presentLoop.join();
    }

    // ---- threads -------------------------------------------------------------------------

    // One pass of the read loop: wait for room in the frame queue, read a packet, decode it.
    KSReadLoop::Pass readPass() {
        const bool live = streamType == KSDecoderModule::kStreamTypeOther && input.isNetwork();
        frames.waitForRoom({KSDecoderModule::queueLimit(streamType), KSDecoderModule::queueBytes(live)},
                           [this] { return closeStream.load(); });
        seek.giveWay(closeStream);
        const auto condition = codecs.hold();
        if (closeStream || !input.isOpen() || !readPacket) {
            return KSReadLoop::Pass::Stopped;
        }
        // The read time-out counts from here: a wait for room in the queue is no stall.
        readLoop.stamp(clock());
        AVPacket* packet = readPacket;
        if (input.read(packet) < 0) {
            // Given up for a seek, or a seek refused: reading goes on where the input now stands.
            if (!closeStream && (seek.anyWaiting() || (input.lastReadLost() && refuseSeek()))) {
                av_packet_unref(packet);
                return KSReadLoop::Pass::Next;
            }
            inputLost = !closeStream && input.lastReadLost();
            if (!closeStream) {
                codecs.drainDecoders();
            }
            log("读取流数据错误了，将停止播放");
            return KSReadLoop::Pass::Ended;
        }
        seek.served();
        codecs.dispatchPacket(packet, KSDecoderCodecs::Dispatch::All);
        av_packet_unref(packet);
        return KSReadLoop::Pass::Next;
    }

    // Under the condition lock, on the read thread: the bytes at a seek's target will not come.
    // Refused, it goes back as a seek there would, and the delegate is told. Whether it did.
    bool refuseSeek() {
        const std::optional<double> back = seek.refuse([this](double to) {
            if (!codecs.seek(to)) {
                return false;
            }
            seekDone(to);
            return true;
        });
        if (back) {
            log(ksLogLine("跳转位置的数据读不到，回到 %.2f 秒继续播放", *back));
            tell([at = *back](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleSeekRefused(m, at); });
        }
        return back.has_value();
    }

    // The live stream's clock follows its newest frame; other streams' clocks their head frame.
    // A picture of the camera's stream (live from the network) is late once the one after it is
    // due as well: passed over, it keeps the picture up with the camera on a device too slow
    // to draw every one.
    KSPlaybackClock::Due pictureDue(const KSVideoFrame& head) {
        const bool live = streamType == KSDecoderModule::kStreamTypeOther;
        const auto next = live && input.isNetwork() ? frames.nextPicturePosition() : std::nullopt;
        const KSPlaybackClock::Due due =
            playbackClock.isDue(head.position(), live ? frames.newestPosition() : std::nullopt, live, next);
        if (due.liveReset) {
            log("直播流时间戳超过本地计时器1秒了，增加计时器的值，否则会延迟过大！！！！！！！！！");
        }
        return due;
    }

    void checkAudioPosition(double position) {
        if (input.audioStream() < 0) {
            return;
        }
        auto audio = KSAudioRender::shareInstance();
        if (position - audio->playPosition() > kAudioLagLimit) {
            log(ksLogLine("音视频不同步超过 %2f 秒钟，调整音频播放进度", kAudioLagLimit));
            audio->setPlayPosition(position);
        }
    }

    void popVideoFrame(const std::shared_ptr<KSVideoFrame>& frame) {
        if (frame->format() == KSVideoFrame::kFormatRGB) {
            const auto& rgb = static_cast<const KSVideoFrameRGB&>(*frame);
            tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleVideoDataRGBFrame(m, rgb); });
        } else {
            const auto& yuv = static_cast<const KSVideoFrameYUV&>(*frame);
            tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleVideoDataYUVFrame(m, yuv); });
        }
    }

    double presentPass() {
        return presentLoop.pass([this](KSPresentLoop::Tally& tally) { return presentPassLocked(tally); });
    }

    // The pause between passes: half a frame interval (a stream without pictures has no frame
    // rate: the shortest pause then).
    double passPause() const {
        const double fps = facts.fps;
        return fps > 0 ? std::max(kShortestPause, 1.0 / (2.0 * fps)) : kShortestPause;
    }

    bool holding() const { return (paused && !showOne) || stalled; }

    // Whether playing stalls now: a file or HTTP stream, after its first picture, whose queue
    // has run dry while the next picture is overdue (or a seek waits for its first) and the
    // input goes on, waiting for its data. A stall holds the clock until kStallRefill is queued
    // ahead; it is told when it begins and when it ends.
    bool updateStall(KSPresentLoop::Tally& tally) {
        if (streamType != KSDecoderModule::kStreamTypeFile && streamType != KSDecoderModule::kStreamTypeHTTP) {
            return false;
        }
        const bool ended = readLoop.hasEnded();
        if (!stalled) {
            // Held bytes still being decoded (a seek's key frame, a busy machine) are no stall.
            if (ended || tally.picturesShown == 0 || frames.count() > 0 || !input.shortOfData()) {
                return false;
            }
            const auto e = playbackClock.elapsed();
            const double interval = facts.fps > 0 ? 1.0 / facts.fps : 0.05;
            if (e && *e < tally.lastShownPosition + 2 * interval) {
                return false;  // the picture on screen still plays (a stopped clock: a seek waits)
            }
            stalled = true;
            playbackClock.stop();
            tellStall();
            return true;
        }
        if (!ended) {
            const std::shared_ptr<KSMediaFrame> head = frames.head();
            const std::shared_ptr<KSMediaFrame> newest = frames.newest();
            const bool queued = head && newest && newest->position() - head->position() >= kStallRefill;
            // A full queue of large pictures holds a fraction of a second: then the lead is the
            // bytes the source holds ahead.
            if (!queued && !(frames.isWaitingForRoom() && input.holdsAhead(kStallRefill))) {
                return true;
            }
        }
        stalled = false;  // the clock starts again at the head picture
        tellStall();
        return false;
    }

    void tellStall() {
        const bool on = stalled;
        tell([on](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleStallChange(m, on); });
    }

    // Paused, a seek waits for its one picture: playing stalls while the queue is dry and the
    // input waits for its data (a seek to bytes held is no stall), until that picture shows or
    // nothing more can come. A stall from before the seek ends the same way.
    void updateSeekStall(bool beforeShowing) {
        const bool ended = readLoop.hasEnded();
        if (beforeShowing) {
            if (!stalled && showOne && !ended && frames.count() == 0 && input.shortOfData()) {
                stalled = true;
                playbackClock.stop();
                tellStall();
            }
        } else if (stalled && (!showOne || ended)) {
            stalled = false;
            tellStall();
        }
    }

    // Hands on nothing while paused (but the one picture after a seek) or stalled. A stall may
    // end while paused, once enough has come.
    double presentPassLocked(KSPresentLoop::Tally& tally) {
        if (closeStream || (paused && !showOne) || (!paused && updateStall(tally))) {
            if (!closeStream && paused && !showOne && stalled) {
                updateStall(tally);
            }
            return passPause();
        }
        const bool seekPicture = paused;  // the one picture of a seek while paused
        const std::uint64_t shownBefore = tally.picturesShown;
        if (seekPicture) {
            updateSeekStall(true);
        }
        // Sound is handed on at once: every audio frame at the head goes in this pass, so a
        // stream with more audio frames than two a picture interval does not fall behind. Then
        // at most one picture, when it is due; a picture that is not due holds back everything
        // behind it. No lock but the pass's is held while a frame is handed on.
        while (std::shared_ptr<KSMediaFrame> head = frames.head()) {
            bool done = false;
            bool picture = false;
            if (seek.passOver(head)) {
                done = true;  // before the seek's target
            } else if (paused) {
                if (head->type() == KSMediaFrame::kTypeAudio) {
                    done = true;  // no sound while paused
                } else {
                    picture = true;
                    showPicture(std::static_pointer_cast<KSVideoFrame>(head), tally);
                    showOne = false;
                    done = true;
                }
            } else if (head->type() == KSMediaFrame::kTypeAudio) {
                auto audio = std::static_pointer_cast<KSAudioFrame>(head);
                tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleAudioData(m, audio); });
                done = true;
            } else if (head->type() == KSMediaFrame::kTypeVideo) {
                auto video = std::static_pointer_cast<KSVideoFrame>(head);
                const KSPlaybackClock::Due due = pictureDue(*video);
                picture = !due.late;  // a late one is passed over: the pass goes on to the next
                if (due.late) {
                    frames.recycle(video);
                } else if (due.due) {
                    checkAudioPosition(video->position());
                    showPicture(video, tally);
                }
                done = due.due;
            } else {
                done = true;  // nothing to hand on
            }
            if (done) {
                frames.popIfHead(head);  // a delegate may have emptied the queue meanwhile
            }
            if (picture || closeStream) {
                break;
            }
        }
        const bool endedDry = frames.count() == 0 && readLoop.hasEnded() && !closeStream;
        if (auto last = seek.takePictureForTheEnd(endedDry && (showOne || !paused))) {
            showPicture(last, tally);
            showOne = false;
        }
        if (seekPicture) {
            updateSeekStall(false);
        }
        if (reportDue(tally, tally.picturesShown != shownBefore, seekPicture)) {
            tellTime(tally.lastShownPosition);
        }
        if (paused) {
            playbackClock.stop();  // the picture after a seek started it
        } else if (readLoop.hasEnded() && !closeStream && frames.count() == 0) {
            // The length is whole once reading has ended (a file whose fragments are listed as
            // read): told before the end, however few pictures came since the last report.
            tellTime(tally.lastShownPosition);
            tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleEndOfStream(m); });
        }
        return passPause();
    }

    // The time is reported at the first picture and every fifth one after, at a seek's picture
    // while paused, and on the first and every fifth pass that shows none.
    static bool reportDue(KSPresentLoop::Tally& tally, bool shown, bool seekPicture) {
        const bool report = shown ? tally.picturesSinceReport >= 5 || seekPicture : tally.passesWithoutPicture++ % 5 == 0;
        if (report) {
            tally.picturesSinceReport = 0;
        }
        return report;
    }

    // The time and length to the delegate, and where the key frame of what plays begins to the
    // byte source.
    void tellTime(double position) {
        input.playing(position);
        const double total = input.duration();
        tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleTimeChange(m, position, total); });
    }

    void showPicture(const std::shared_ptr<KSVideoFrame>& video, KSPresentLoop::Tally& tally) {
        seek.pictureShown();
        tally.lastShownPosition = video->position();
        shownPosition = tally.lastShownPosition;
        popVideoFrame(video);
        frames.recycle(video);
        ++tally.picturesSinceReport;
        ++tally.picturesShown;
    }

    void setPaused(bool on) {
        presentLoop.pass([&](KSPresentLoop::Tally&) {
            paused = on;
            showOne = false;
            if (on) {
                playbackClock.stop();
            }
        });
        presentLoop.wake();
    }

    // Under the codecs' lock, after the input has moved: the queue's frames are from before,
    // and so is the last shown position; a pass in progress has finished.
    void seekDone(double seconds) {
        presentLoop.pass([&](KSPresentLoop::Tally& tally) {
            frames.clear();
            seek.landed(seconds);
            tally.lastShownPosition = seconds;
            shownPosition = seconds;
            showOne = paused.load();
            if (!paused) {
                playbackClock.stop();  // starts again at the first picture from the target
            }
        });
        presentLoop.wake();
    }

    // Starts the read thread, then the present thread: 0, or 2 when the decoder is closed or has
    // no input. Both run under the present loop's thread lock, so a close waits for a start in
    // progress and then joins what it started. The threads hold the decoder's state until they
    // have left.
    int startDecode() {
        auto self = shared_from_this();
        KSPresentLoop::Steps steps{[self] { return self->presentPass(); },
                                   [self] { return self->frames.head(); },
                                   [self] { return self->playbackClock.elapsed(); },
                                   [self] { return self->readLoop.hasEnded(); },
                                   [self] { self->waitForFrames(); },
                                   [self] { return self->closeStream.load(); },
                                   [self](const std::string& line) { self->log(line); },
                                   nullptr};
        if (streamType == KSDecoderModule::kStreamTypeFile || streamType == KSDecoderModule::kStreamTypeHTTP) {
            steps.holding = [self] { return self->holding(); };  // the live stream never holds
        }
        int answer = 2;
        presentLoop.start(std::move(steps), [&] {
            if (closeStream) {
                return false;
            }
            {
                const auto condition = codecs.hold();
                if (!input.isOpen()) {
                    return false;
                }
                answer = 0;
                if (readLoop.isRunning()) {
                    return false;
                }
                codecs.resetErrorCount();
                if (!readPacket) {
                    readPacket = av_packet_alloc();
                }
            }
            readLoop.start({[self] { return self->input.videoStream() >= 0 || self->input.audioStream() >= 0; },
                            [self] { return self->readPass(); }, [self] { return self->closeStream.load(); },
                            [self](const std::string& line) { self->log(line); },
                            [self] { self->frames.wake(); }});  // a present thread waiting for frames sees the end
            return true;
        });
        return answer;
    }

    // With a video stream, sound rides along with the pictures: a waiter for frames wakes for
    // the next picture, or once a tenth of a second of sound has gathered.
    void waitForFrames() {
        frames.waitForFrames([this] { return closeStream || readLoop.hasEnded(); }, input.videoStream() >= 0);
    }

    // A copy of a compressed packet for the recorder, placed at the current decoded picture
    // (or sound block) in whole seconds; the list keeps about the last ten seconds.
    void keepRecordPacket(const AVPacket& packet, unsigned type, bool audio) {
        if (packet.size <= 0) {
            return;
        }
        auto p = std::make_shared<KSMediaPacket>();
        p->setData(platform::Data(packet.data, packet.data + packet.size));
        p->setType(type);
        double position = 0.0;
        double duration = 0.0;
        codecs.placeRecordPacket(packet, audio, &position, &duration);
        if (audio) {
            p->setDuration(duration);
        }
        p->setPosition(position);
        packets.push(std::move(p));
    }

    // ---- snapshots -----------------------------------------------------------------------

    // The head picture when it is RGB; otherwise the most recently decoded picture, also when
    // the queue has just run dry (the present thread takes each picture as it comes, so during
    // playback the queue is often empty while a picture is on the screen).
    std::optional<platform::Image> snapShot() {
        const std::shared_ptr<KSMediaFrame> head = frames.head();
        if (head && head->type() == KSMediaFrame::kTypeVideo &&
            static_cast<const KSVideoFrame&>(*head).format() == KSVideoFrame::kFormatRGB) {
            return static_cast<const KSVideoFrameRGB&>(*head).asImage();
        }
        const auto condition = codecs.hold();
        if (closeStream || !input.isOpen()) {
            return std::nullopt;
        }
        return codecs.currentPicture();
    }
};

namespace {

void decoderLogCallback(void* avcl, int level, const char* fmt, va_list args) {
    (void)avcl;
    (void)level;
    std::shared_ptr<KSDecoderModule::Impl> target;
    {
        std::lock_guard lock(gLogTargetMutex);
        target = gLogTarget.lock();
    }
    if (!target) {
        return;
    }
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    target->tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleLogMessage(m, buf); });
}

}  // namespace

// ---- the public object -------------------------------------------------------------------

unsigned KSDecoderModule::queueLimit(unsigned type) {
    switch (type) {
        case kStreamTypeFile:
            return 48;
        case kStreamTypeHTTP:
            return 80;
        default:
            return 256;
    }
}

KSDecoderModule::KSDecoderModule() : d_(std::make_shared<Impl>()) { initializeLibrary(); }

KSDecoderModule::~KSDecoderModule() {
    if (auto d = delegate()) {
        d->decoderModuleLogMessage(*this, "[Player log]=>结束播放，释放资源");
    }
    close();
    avformat_network_deinit();
}

std::shared_ptr<KSDecoderModule> KSDecoderModule::decoderWithStreamPath(const std::string& path,
                                                                        platform::Error* error,
                                                                        std::shared_ptr<KSByteSource> source) {
    auto decoder = std::make_shared<KSDecoderModule>();
    if (!decoder->open(path, std::move(source))) {
        if (error) {
            *error = platform::Error{"decoder", 1, ""};
        }
        return nullptr;
    }
    return decoder;
}

unsigned KSDecoderModule::streamType(const std::string& path) {
    const std::string lower = platform::Strings::lowercasedAscii(path);
    if (lower.starts_with("file")) {
        return kStreamTypeFile;
    }
    if (lower.starts_with("http")) {
        return kStreamTypeHTTP;
    }
    return kStreamTypeOther;
}

bool KSDecoderModule::open(const std::string& path) { return open(path, nullptr); }

bool KSDecoderModule::open(const std::string& path, std::shared_ptr<KSByteSource> source) {
    d_->relay.bindOwner(weak_from_this());
    return d_->open(path, std::move(source));
}

void KSDecoderModule::close() { d_->close(); }

void KSDecoderModule::interrupt() { d_->requestClose(); }

unsigned KSDecoderModule::frameWidth() const { return validVideo() ? d_->facts.width.load() : 0; }
unsigned KSDecoderModule::frameHeight() const { return validVideo() ? d_->facts.height.load() : 0; }
double KSDecoderModule::sampleRate() const { return validAudio() ? d_->facts.sampleRate.load() : 0.0; }
int KSDecoderModule::channels() const { return validAudio() ? d_->facts.channelCount.load() : 0; }

double KSDecoderModule::duration() const { return d_->input.isReady() ? d_->input.duration() : 0.0; }
double KSDecoderModule::startTime() const { return d_->input.isReady() ? d_->input.startTime() : 0.0; }

bool KSDecoderModule::validVideo() const { return d_->input.videoStream() >= 0; }
bool KSDecoderModule::validAudio() const { return d_->input.audioStream() >= 0; }

bool KSDecoderModule::isH264Stream() const { return d_->facts.videoCodecId == AV_CODEC_ID_H264; }

bool KSDecoderModule::camPuase() const {
    return d_->streamType == kStreamTypeFile || d_->streamType == kStreamTypeHTTP;
}
bool KSDecoderModule::canSeek() const { return camPuase(); }
bool KSDecoderModule::isRecording() const { return d_->recordFeed.isRecording(); }

std::optional<std::string> KSDecoderModule::videoStreamFormatName() const {
    if (!validVideo()) {
        return std::nullopt;
    }
    const auto f = static_cast<AVPixelFormat>(d_->facts.videoPixelFormat.load());
    if (f == AV_PIX_FMT_NONE) {
        return std::string();
    }
    const char* name = av_get_pix_fmt_name(f);
    return std::string(name ? name : "?");
}

int KSDecoderModule::selectedAudioStream() const { return validAudio() ? d_->facts.selectedAudioPosition.load() : -1; }

unsigned KSDecoderModule::currentVideoFormat() const { return d_->facts.videoFrameFormat; }
double KSDecoderModule::fps() const { return d_->facts.fps; }
double KSDecoderModule::maxBufferTime() const { return d_->maxBufferTime; }
const std::string& KSDecoderModule::url() const { return d_->url; }
unsigned KSDecoderModule::type() const { return d_->streamType; }

nlohmann::json KSDecoderModule::info() {
    return d_->facts.describe([this]() -> std::optional<nlohmann::json> {
        const auto condition = d_->codecs.hold();
        if (!d_->input.isOpen()) {
            return std::nullopt;
        }
        return d_->input.describe();
    });
}

void KSDecoderModule::setDelegate(std::weak_ptr<KSDecoderModuleDelegate> delegate) {
    d_->relay.bindOwner(weak_from_this());
    d_->relay.setDelegate(std::move(delegate));
}

std::shared_ptr<KSDecoderModuleDelegate> KSDecoderModule::delegate() const {
    return d_->relay.delegate();
}

void KSDecoderModule::setMaxBufferingTime(double seconds) {
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    if (seconds > 3 && canSeek()) {
        seconds = 3;
    }
    const auto condition = d_->codecs.hold();
    d_->input.setMaxDelay(seconds);
    d_->maxBufferTime = seconds;
}

bool KSDecoderModule::setupVideoFrameFormat(unsigned format) {
    {
        const auto condition = d_->codecs.hold();
        if (format == KSVideoFrame::kFormatYUV && d_->codecs.isPlanar420Video()) {
            d_->facts.videoFrameFormat = KSVideoFrame::kFormatYUV;
            return true;
        }
        d_->facts.videoFrameFormat = KSVideoFrame::kFormatRGB;
    }
    refreahBuffer();
    return format == KSVideoFrame::kFormatRGB;
}

void KSDecoderModule::setSelectedAudioStream(int position) {
    const auto condition = d_->codecs.hold();
    const std::vector<int> audioStreams = d_->input.streamsOfType(AVMEDIA_TYPE_AUDIO);
    if (!d_->input.isOpen() || position < 0 || position >= static_cast<int>(audioStreams.size())) {
        return;
    }
    const int index = audioStreams[static_cast<std::size_t>(position)];
    d_->codecs.closeAudioStream();
    if (d_->codecs.openAudioStream(index) != 0) {
        d_->log("选择音频通道失败");
    }
}

void KSDecoderModule::setPosition(double seconds) {
    if (!(seconds >= 0) || !canSeek() || seconds > duration()) {
        return;
    }
    const auto waiting = d_->seek.waitForInput();
    // An input read to its end reads again from the target (the new read thread waits for the
    // seek to be done).
    if (d_->readLoop.hasEnded() && !d_->readLoop.isRunning() && !d_->closeStream) {
        d_->inputLost = false;
        d_->startDecode();
    }
    const auto condition = d_->codecs.hold();
    const double from = d_->shownPosition;
    if (d_->input.isOpen() && d_->codecs.seek(seconds)) {
        d_->seek.keepReturnPoint(from);
        d_->seekDone(seconds);
    }
}

void KSDecoderModule::setPaused(bool paused) {
    if (camPuase()) {
        d_->setPaused(paused);
    }
}

bool KSDecoderModule::isPaused() const { return d_->paused; }
bool KSDecoderModule::isStalled() const { return d_->stalled; }
double KSDecoderModule::shownPosition() const { return d_->shownPosition; }
bool KSDecoderModule::inputLost() const { return d_->inputLost; }

bool KSDecoderModule::pasue() { return camPuase(); }

std::optional<platform::Image> KSDecoderModule::snapShot() { return d_->snapShot(); }

void KSDecoderModule::refreahBuffer() { d_->refreahBuffer(); }

int KSDecoderModule::startDecode() {
    d_->relay.bindOwner(weak_from_this());
    return d_->startDecode();
}

void KSDecoderModule::paraseSPSPPS(AVPacket* packet) { d_->codecs.paraseSPSPPS(packet); }
void KSDecoderModule::decodeVideo(AVPacket* packet) { d_->codecs.decodeVideo(packet); }
void KSDecoderModule::decodeAudio(AVPacket* packet) { d_->codecs.decodeAudio(packet); }

void KSDecoderModule::resetDateTime(const KSMediaFrame& frame) { d_->resetDateTime(frame); }
bool KSDecoderModule::canPopframe(const KSVideoFrame& frame) { return d_->pictureDue(frame).due; }
void KSDecoderModule::checkAudioPosition(double position) { d_->checkAudioPosition(position); }
double KSDecoderModule::presentPass() { return d_->presentPass(); }
void KSDecoderModule::waitForFrames() { d_->waitForFrames(); }

void KSDecoderModule::setClock(std::function<double()> now) {
    d_->playbackClock.setTimeSource(std::move(now));
}

void KSDecoderModule::queueFrame(std::shared_ptr<KSMediaFrame> frame) {
    if (frame) {
        d_->frames.push(std::move(frame));
    }
}

std::size_t KSDecoderModule::queuedFrameCount() const { return d_->frames.count(); }
bool KSDecoderModule::isWaitingForRoom() const { return d_->frames.isWaitingForRoom(); }

void KSDecoderModule::getMediaInfo(MediaInfo_t* info) {
    const auto condition = d_->codecs.hold();
    if (info && d_->input.isOpen()) {
        d_->codecs.fillMediaInfo(info);
    }
}

bool KSDecoderModule::startRecord() {
    if (!d_->closeStream) {
        d_->relay.bindOwner(weak_from_this());
        // The feed holds the decoder's state until it has left.
        auto self = d_;
        d_->recordFeed.start(
            [self](const std::shared_ptr<KSMediaPacket>& packet) {
                self->tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleOriginMediaData(m, packet); });
            },
            [self](const std::string& line) { self->log(line); });
        if (d_->closeStream) {
            d_->recordFeed.stop();  // closed meanwhile
        }
    }
    return true;
}

void KSDecoderModule::stopRecord() { d_->stopRecord(); }

void KSDecoderModule::checkRecordBufferDuration(double position) { d_->packets.trimBefore(position); }

void KSDecoderModule::addH264Packet(AVPacket* packet) {
    if (packet) {
        const unsigned type = packet->flags == AV_PKT_FLAG_KEY ? KSMediaPacket::kTypeH264KeyFrame
                                                               : KSMediaPacket::kTypeH264Frame;
        d_->keepRecordPacket(*packet, type, false);
    }
}

void KSDecoderModule::addAACPacket(AVPacket* packet) {
    if (packet) {
        d_->keepRecordPacket(*packet, KSMediaPacket::kTypeAAC, true);
    }
}

void KSDecoderModule::popMessage(const std::string& text) { d_->log(text); }

// ---- first-frame thumbnail ---------------------------------------------------------------

std::optional<platform::Image> KSDecoderModule::getFirstFrame(const std::string& path) {
    auto decoder = std::make_shared<KSDecoderModule>();
    if (!decoder->open(path)) {
        return std::nullopt;
    }
    std::optional<platform::Image> image;
    AVPacket* packet = av_packet_alloc();
    Impl& d = *decoder->d_;
    for (int i = 0; i < kFirstFramePackets && packet && !image; ++i) {
        {
            const auto condition = d.codecs.hold();
            if (d.input.read(packet) < 0) {
                if (decoder->validVideo()) {
                    d.codecs.drainDecoders();
                    image = decoder->snapShot();
                }
                break;
            }
            d.codecs.dispatchPacket(packet, KSDecoderCodecs::Dispatch::PicturesOnly);
            av_packet_unref(packet);
        }
        if (decoder->validVideo()) {
            image = decoder->snapShot();
        }
    }
    av_packet_free(&packet);
    decoder->close();
    return image;
}
