/*
 * Plays one URL by opening a decoder and routing what it delivers: pictures to the render view,
 * sound to the shared audio output, compressed packets to a recorder. `openDecoder` publishes a
 * decoder in `decoderModule_` once its open has succeeded, `play` starts it, and `stop` takes it
 * out and closes it. `mutex_` guards the pointers and settings that the caller's and the decoder's
 * threads share; methods copy what they need under it and call the decoder after releasing it.
 * Stream events reach the delegate through the main thread, while log messages go to it directly
 * on the calling thread.
 */
#include "media/KSMediaPlayer.h"

#include <nlohmann/json.hpp>

#include "media/KSAudioFrame.h"
#include "media/KSAudioRender.h"
#include "media/KSDecoderModule.h"
#include "media/KSMediaPacket.h"
#include "media/KSMediaPlayerDelegate.h"
#include "media/KSRecorderInterface.h"
#include "media/KSRenderViewInterface.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"
#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"

namespace {
constexpr double kBufferingTime = 0.5;
constexpr float kLayerScale = 2.0f;
}  // namespace

KSMediaPlayer::KSMediaPlayer(std::shared_ptr<KSRenderViewInterface> renderView) : renderView_(std::move(renderView)) {}

std::shared_ptr<KSMediaPlayer> KSMediaPlayer::initWithRenderView(std::shared_ptr<KSRenderViewInterface> renderView) {
    return std::make_shared<KSMediaPlayer>(std::move(renderView));
}

// `weak_from_this` can no longer be locked here, so reports to the delegate that are still queued,
// or raised by this stop, are dropped.
KSMediaPlayer::~KSMediaPlayer() { stop(); }

std::optional<platform::Image> KSMediaPlayer::getFirstFrame(const std::string& path) {
    return KSDecoderModule::getFirstFrame(path);
}

// Hands out a strong reference, so a caller can go on using the decoder without the lock even when
// `stop` swaps it out meanwhile.
std::shared_ptr<KSDecoderModule> KSMediaPlayer::decoder() const {
    std::lock_guard lock(mutex_);
    return decoderModule_;
}

// Setting the same URL again leaves playback running. A different one stops it, since
// `openDecoder` returns a decoder that is already there and would otherwise go on with the old
// URL.
void KSMediaPlayer::setUrl(const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        if (url == url_) {
            return;
        }
        url_ = url;
    }
    stop();
}

std::string KSMediaPlayer::url() const {
    std::lock_guard lock(mutex_);
    return url_;
}

void KSMediaPlayer::setDelegate(std::weak_ptr<KSMediaPlayerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Read when `openDecoder` makes a new decoder; one that is already open keeps the source it was
// opened with. The source stays stored, so a later open gets the same one.
void KSMediaPlayer::setByteSource(std::shared_ptr<KSByteSource> source) {
    std::lock_guard lock(mutex_);
    byteSource_ = std::move(source);
}

void KSMediaPlayer::setClock(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(now);
}

std::shared_ptr<KSMediaPlayerDelegate> KSMediaPlayer::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

bool KSMediaPlayer::open() {
    bool cancelled = false;
    return openDecoder(&cancelled) != nullptr;
}

// Returns the published decoder if there is one, otherwise opens a new one. Null with `*cancelled`
// false means the open failed; null with it true means a stop or cancel came first, which `play`
// does not report as an error.
std::shared_ptr<KSDecoderModule> KSMediaPlayer::openDecoder(bool* cancelled) {
    if (auto d = decoder()) {
        return d;
    }
    // The decoder is known while it opens, so a stop can cut the open short.
    auto opening = std::make_shared<KSDecoderModule>();
    std::shared_ptr<KSByteSource> source;
    std::function<double()> clock;
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock that publishes `opening_`: a cancel either is seen here or
        // finds the decoder in `opening_` and interrupts it.
        if (openingCancelled_) {
            *cancelled = true;  // let go before its open began: the camera sees no connection
            return nullptr;
        }
        opening_ = opening;
        source = byteSource_;
        clock = clock_;
    }
    // Opening may block, so it runs without the lock; otherwise `stop` and `cancelOpening` could
    // not get in to interrupt it.
    const bool opened = opening->open(url(), source);
    {
        std::lock_guard lock(mutex_);
        *cancelled = opening_ != opening;
        // `interruptOpening` empties `opening_`, so finding another value there shows that this
        // open was called off, even if it succeeded. Test and publication share one lock, leaving
        // no gap in which a stop could miss the decoder.
        opening_.reset();
        if (opened && !*cancelled) {
            decoderModule_ = opening;  // from here on a stop closes it
        }
    }
    if (!opened || *cancelled) {
        opening->close();
        return nullptr;
    }
    opening->setDelegate(weak_from_this());
    opening->setMaxBufferingTime(kBufferingTime);
    opening->setupVideoFrameFormat(0);
    if (clock) {
        opening->setClock(std::move(clock));
    }
    return opening;
}

// A call while already playing, or while another `play` is still opening, returns true and does
// nothing more. The flag is set before the open and taken back on failure.
bool KSMediaPlayer::play() {
    if (isPlaying_.exchange(true)) {
        return true;
    }
    bool cancelled = false;
    std::shared_ptr<KSDecoderModule> d = openDecoder(&cancelled);
    if (cancelled) {
        isPlaying_ = false;
        return false;  // stopped while opening: nothing to report
    }
    if (!d) {
        isPlaying_ = false;
        notifyStreamError();
        return false;
    }
    // Output and view are set up before `startDecode`, so they know the stream's format when the
    // first frames arrive.
    if (d->validAudio()) {
        auto audio = KSAudioRender::shareInstance();
        audio->setAudioFormat(static_cast<int>(d->sampleRate()), d->channels());
        audio->startPlay();
    }
    if (d->validVideo() && renderView_) {
        renderView_->setDataSize(static_cast<int>(d->frameWidth()), static_cast<int>(d->frameHeight()));
        renderView_->setLayerScale(kLayerScale);
    }
    // Zero means started. After any other answer the decoder stays published, so the next `play`
    // reuses it without opening again.
    const bool started = d->startDecode() == 0;
    isPlaying_ = started;
    return started;
}

// Sets the flag before interrupting: in the other order, an open beginning between the two steps
// would be missed by both. Unlike `stop`, it leaves a decoder that has finished opening alone.
void KSMediaPlayer::cancelOpening() {
    {
        std::lock_guard lock(mutex_);
        openingCancelled_ = true;
    }
    interruptOpening();
}

// Taking the decoder out of `opening_` is itself the signal that `openDecoder` tests afterwards;
// `interrupt` only makes the blocked open return sooner.
void KSMediaPlayer::interruptOpening() {
    std::shared_ptr<KSDecoderModule> opening;
    {
        std::lock_guard lock(mutex_);
        opening.swap(opening_);
    }
    if (opening) {
        opening->interrupt();
    }
}

void KSMediaPlayer::stop() {
    isPlaying_ = false;
    // Must come before the swap below. In the other order, an open finishing in between would
    // publish its decoder after the swap, and it would survive the stop.
    interruptOpening();
    std::shared_ptr<KSDecoderModule> d;
    {
        std::lock_guard lock(mutex_);
        d.swap(decoderModule_);
    }
    if (d) {
        // Closed outside the lock, because decoder callbacks such as
        // `decoderModuleOriginMediaData` take `mutex_`, and a close waiting for one of them would
        // deadlock.
        d->close();
        d.reset();
    }
    // The decoder is already gone from `decoderModule_`, so this only closes the recorder, after
    // its source of packets has been closed.
    stopRecord();
    KSAudioRender::shareInstance()->close();
}

// Falls back to a full stop when there is no decoder or it declines to pause; `setPaused` changes
// nothing in those cases.
void KSMediaPlayer::pause() {
    auto d = decoder();
    if (d && d->pasue()) {
        return;
    }
    stop();
}

void KSMediaPlayer::setPaused(bool paused) {
    auto d = decoder();
    if (!d || !d->camPuase()) {
        return;
    }
    d->setPaused(paused);
    // The sound already handed to the output holds with the picture.
    if (d->validAudio()) {
        auto audio = KSAudioRender::shareInstance();
        if (paused) {
            audio->stopPlay();
        } else {
            audio->startPlay();
        }
    }
}

// The previous decoder is replaced even when the new path fails, which leaves the player with
// none.
bool KSMediaPlayer::openWithPath(const std::string& path, platform::Error* error) {
    auto d = KSDecoderModule::decoderWithStreamPath(path, error);
    std::shared_ptr<KSDecoderModule> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(decoderModule_);
        decoderModule_ = d;
    }
    old.reset();  // released, which closes it
    return d != nullptr;
}

// Without a decoder, the numeric properties answer zero and the seek property false; an unknown
// key gives JSON null.
nlohmann::json KSMediaPlayer::valueForProperty(const std::string& key) const {
    auto d = decoder();
    if (key == KSMediaPropertyVideoWidth) {
        return d ? d->frameWidth() : 0u;
    }
    if (key == KSMediaPropertyVideoHeight) {
        return d ? d->frameHeight() : 0u;
    }
    if (key == KSMediaPropertyDuration) {
        return d ? static_cast<float>(d->duration()) : 0.0f;
    }
    if (key == KSMediaPropertyFrameRate) {
        return d ? static_cast<float>(d->fps()) : 0.0f;
    }
    if (key == KSMediaPropertySampleRate) {
        return d ? static_cast<float>(d->sampleRate()) : 0.0f;
    }
    if (key == KSMediaPropertyChannels) {
        return d ? d->channels() : 0;
    }
    if (key == KSMediaPropertyCanSeekFile) {
        return canSeek();
    }
    return nullptr;
}

double KSMediaPlayer::position() const {
    auto d = decoder();
    return d ? d->position() : 0.0;
}

double KSMediaPlayer::shownPosition() const {
    auto d = decoder();
    return d ? d->shownPosition() : 0.0;
}

void KSMediaPlayer::setPosition(double seconds) {
    if (auto d = decoder()) {
        d->setPosition(seconds);
    }
}

bool KSMediaPlayer::canPause() const {
    auto d = decoder();
    return d && d->camPuase();
}

bool KSMediaPlayer::canSeek() const {
    auto d = decoder();
    return d && d->canSeek();
}

std::optional<platform::Image> KSMediaPlayer::snapshot() const {
    auto d = decoder();
    return d ? d->snapShot() : std::nullopt;
}

void KSMediaPlayer::refreahBuffer() {
    if (auto d = decoder()) {
        d->refreahBuffer();
    }
}

unsigned KSMediaPlayer::currentVideoFormat() const {
    auto d = decoder();
    return d ? d->currentVideoFormat() : 0u;
}

// Needs a playing stream with valid video and a path the description accepts. The recorder is made
// on first use and kept for later recordings.
bool KSMediaPlayer::startRecord(const std::string& path) {
    auto d = decoder();
    if (!isPlaying_ || !d) {
        return false;
    }
    MediaInfo_t info{};
    d->getMediaInfo(&info);
    if (!info.videoValid || !info.setFilePath(path)) {
        return false;
    }
    std::shared_ptr<KSRecorderInterface> recorder;
    {
        std::lock_guard lock(mutex_);
        if (!recordManage_) {
            recordManage_ = KSRecorderInterface::make();
        }
        recorder = recordManage_;
    }
    if (!recorder || !recorder->createFileWithMediaInfo(info)) {
        return false;
    }
    // The file exists and the recorder runs before the decoder begins to feed packets, so the
    // first ones have somewhere to go.
    recorder->startRecord();
    d->startRecord();
    return true;
}

// Reverses the order of `startRecord`: the feed stops first, then the file is closed. Empty when
// no recorder was ever made.
std::optional<std::string> KSMediaPlayer::stopRecord() {
    if (auto d = decoder()) {
        d->stopRecord();
    }
    std::shared_ptr<KSRecorderInterface> recorder;
    {
        std::lock_guard lock(mutex_);
        recorder = recordManage_;
    }
    return recorder ? recorder->close() : std::nullopt;
}

bool KSMediaPlayer::isRecording() const {
    std::lock_guard lock(mutex_);
    return recordManage_ && recordManage_->isRecording();
}

// Holds the player weakly, so a pending report does not keep it alive. The delegate is looked up
// when the report runs, so one replaced meanwhile gets nothing and its successor does.
template <class F>
void KSMediaPlayer::tellOnMain(F report) {
    platform::onMain([weak = weak_from_this(), report = std::move(report)] {
        if (auto self = weak.lock()) {
            if (auto d = self->delegate()) {
                report(*d, *self);
            }
        }
    });
}

void KSMediaPlayer::notifyStreamError() {
    tellOnMain([](KSMediaPlayerDelegate& d, KSMediaPlayer& p) { d.playerModuleEndOfStream(p); });
}

void KSMediaPlayer::decoderModuleAudioData(KSDecoderModule&, const std::shared_ptr<KSAudioFrame>& frame) {
    KSAudioRender::shareInstance()->addAudioBuffer(frame);
}

void KSMediaPlayer::decoderModuleVideoDataYUVFrame(KSDecoderModule&, const KSVideoFrameYUV& frame) {
    if (!renderView_) {
        return;
    }
    // The decoder's planes go to the view as they are (no packed copy); each picture is drawn at
    // its own size, so a stream that changes its resolution resizes the view.
    const std::uint8_t* const planes[3] = {frame.planeData(0), frame.planeData(1), frame.planeData(2)};
    const int linesizes[3] = {frame.planeLinesize(0), frame.planeLinesize(1), frame.planeLinesize(2)};
    // A picture lacking any of its three planes is skipped, and the view keeps what it had.
    if (!planes[0] || !planes[1] || !planes[2]) {
        return;
    }
    renderView_->drawPlanes(planes, linesizes, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void KSMediaPlayer::decoderModuleVideoDataRGBFrame(KSDecoderModule&, const KSVideoFrameRGB&) {}

void KSMediaPlayer::decoderModuleLogMessage(KSDecoderModule&, const std::string& message) {
    if (auto d = delegate()) {
        d->playerMessageCallback(*this, message);
    }
}

void KSMediaPlayer::decoderModuleTimeChange(KSDecoderModule&, double readTime, double totalTime) {
    tellOnMain([readTime, totalTime](KSMediaPlayerDelegate& d, KSMediaPlayer& p) {
        d.playerTimeChange(p, readTime, totalTime);
    });
}

void KSMediaPlayer::decoderModuleStallChange(KSDecoderModule&, bool stalled) {
    tellOnMain([stalled](KSMediaPlayerDelegate& d, KSMediaPlayer& p) { d.playerStallChange(p, stalled); });
}

// Lost input gets its own report; any other end shares `playerModuleEndOfStream` with an open that
// failed in `play`.
void KSMediaPlayer::decoderModuleEndOfStream(KSDecoderModule& decoder) {
    if (decoder.inputLost())
        tellOnMain([](KSMediaPlayerDelegate& d, KSMediaPlayer& p) { d.playerInputLost(p); });
    else
        notifyStreamError();
}

void KSMediaPlayer::decoderModuleSeekRefused(KSDecoderModule&, double position) {
    tellOnMain([position](KSMediaPlayerDelegate& d, KSMediaPlayer& p) { d.playerSeekRefused(p, position); });
}

void KSMediaPlayer::decoderModuleInterrupt(KSDecoderModule&) {}

void KSMediaPlayer::decoderModuleOriginMediaData(KSDecoderModule&, const std::shared_ptr<KSMediaPacket>& packet) {
    std::shared_ptr<KSRecorderInterface> recorder;
    {
        std::lock_guard lock(mutex_);
        recorder = recordManage_;
    }
    // The recorder stays in `recordManage_` after a recording ends, so its presence alone does not
    // mean that one is running.
    if (recorder) {
        recorder->addMediaPacket(packet);
    }
}
