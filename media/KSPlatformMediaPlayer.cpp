#include "media/KSPlatformMediaPlayer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "media/KSByteSource.h"
#include "media/KSDecoderModule.h"
#include "media/KSHttpByteSource.h"
#include "media/KSMediaPlayer.h"
#include "media/KSVideoRenderView.h"
#include "platform/DispatchQueue.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/PercentEncoding.h"
#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/Shutdown.h"
#include "platform/services/PhotoLibrary.h"

using namespace platform;

namespace {
// The off-screen picture: the engine draws at twice its size in points. Until the file's
// picture size is known it is portrait; then it takes the picture's shape, its longer side as long.
const Rect kPictureFrame(0, 0, 240, 426);

// A length the engine knows: its unknown one is the largest float.
bool knownLength(double seconds) {
    return std::isfinite(seconds) && seconds < KSDecoderModule::kUnknownDuration;
}

Rect pictureFrame(Size picture) {
    const double longest = kPictureFrame.height();
    return picture.width >= picture.height ? Rect(0, 0, longest, std::round(longest * picture.height / picture.width))
                                           : Rect(0, 0, std::round(longest * picture.width / picture.height), longest);
}

// The file a URL names: a file:// URL (escapes undone), an item of the photo library (its
// file; nothing for an unknown item, which then fails to open), or a plain path.
std::string pathOf(const std::string& url) {
    if (url.rfind("file://", 0) == 0) return PercentEncoding::unescapeBytes(url.substr(7)).value_or(url.substr(7));
    if (url.rfind("assets-library://", 0) == 0) {
        auto assets = PhotoLibrary::shared().fetchAssets({url});
        return assets.empty() ? std::string() : assets.front().filePath;
    }
    return url;
}

bool isNetworkUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
}  // namespace

void KSPlatformMediaPlayer::install() {
    MediaPlayer::setFactory([](const std::string& url) -> std::shared_ptr<MediaPlayer> { return create(url); });
}

namespace {
std::mutex& readerOptionsMutex() {
    static std::mutex m;
    return m;
}
HttpStreamReader::Options& readerOptionsSlot() {
    static HttpStreamReader::Options options;
    static const bool enlisted = (SharedState::enlist(&options, [] { KSPlatformMediaPlayer::resetShared(); }), true);
    (void)enlisted;
    return options;
}
}  // namespace

void KSPlatformMediaPlayer::setReaderOptions(const HttpStreamReader::Options& options) {
    std::lock_guard lock(readerOptionsMutex());
    readerOptionsSlot() = options;
}

void KSPlatformMediaPlayer::resetShared() { setReaderOptions({}); }

std::shared_ptr<KSPlatformMediaPlayer> KSPlatformMediaPlayer::create(const std::string& url) {
    auto player = std::make_shared<KSPlatformMediaPlayer>(url);
    player->open();
    return player;
}

namespace {
// The players alive now. One still held at the process's orderly end (by a screen whose
// leaving never finished) ends there, so that its engine's threads stop while everything
// they read (the shared sound output) still exists.
struct LivePlayers {
    std::mutex mutex;
    std::set<KSPlatformMediaPlayer*> players;
};

LivePlayers& livePlayers() {
    // Never destroyed: a player may go during static destruction.
    static auto* live = [] {
        auto* l = new LivePlayers();
        Shutdown::atShutdown("platform players", [l] {
            std::lock_guard lock(l->mutex);
            for (auto* player : l->players) player->end();
        });
        return l;
    }();
    return *live;
}
}  // namespace

KSPlatformMediaPlayer::KSPlatformMediaPlayer(std::string url)
    : url_(std::move(url)), queue_(std::make_unique<SerialQueue>("media-player")) {
    auto& live = livePlayers();
    std::lock_guard lock(live.mutex);
    live.players.insert(this);
}

KSPlatformMediaPlayer::~KSPlatformMediaPlayer() {
    auto& live = livePlayers();
    {
        std::lock_guard lock(live.mutex);
        live.players.erase(this);
    }
    end();
}

void KSPlatformMediaPlayer::end() {
    // The transfer ends and a read waiting for its bytes wakes at once.
    if (reader_) reader_->stop();
    // The engine stops on the queue; the queue's end waits for it, and drops what comes later.
    if (auto engine = engine_) queue_->async([engine] { engine->stop(); });
    queue_->stop();
}

void KSPlatformMediaPlayer::open() {
    if (!isNetworkUrl(url_)) {
        openFile(pathOf(url_));
        return;
    }
    HttpStreamReader::Options options;
    {
        std::lock_guard lock(readerOptionsMutex());
        options = readerOptionsSlot();
    }
    reader_ = std::make_shared<HttpStreamReader>(url_, options);
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    reader_->setListener([weak, posted = refreshPosted_] {
        if (posted->exchange(true)) return;
        RunLoop::main().post([weak, posted] {
            posted->store(false);
            if (auto self = weak.lock()) self->refreshNetworkState();
        });
    });
    reader_->start();
    openFile(url_);
}

std::int64_t KSPlatformMediaPlayer::receivedBytes() const { return reader_ ? reader_->state().received : 0; }
std::int64_t KSPlatformMediaPlayer::expectedBytes() const { return reader_ ? reader_->state().length : -1; }
bool KSPlatformMediaPlayer::isTransferring() const { return reader_ && reader_->state().transferring; }
bool KSPlatformMediaPlayer::isWaitingForBytes() const { return reader_ && reader_->state().waiting; }
void KSPlatformMediaPlayer::waitForEngine() { queue_->waitIdle(); }

void KSPlatformMediaPlayer::refreshNetworkState() {
    if (!reader_) return;
    const HttpStreamReader::State state = reader_->state();
    const double d = duration_.load();
    const double length = double(state.length);
    const double now = currentTime();
    // The cache keeps what plays now and evicts behind it.
    reader_->setPlayingPosition(d > 0 && length > 0 ? std::int64_t(length * std::clamp(now / d, 0.0, 1.0)) : -1);
    // The cached bytes on the timeline; the range that holds the current time comes first.
    std::vector<TimeRange> ranges;
    double leadEnd = -1;
    if (d > 0 && length > 0) {
        for (const auto& r : state.loaded) {
            TimeRange t{d * double(r.start) / length, d * double(r.end - r.start) / length};
            const bool holdsNow = t.start <= now + 1e-6 && now <= t.start + t.duration + 1e-6;
            if (holdsNow && leadEnd < 0) {
                leadEnd = t.start + t.duration;
                ranges.insert(ranges.begin(), t);
            } else {
                ranges.push_back(t);
            }
        }
    }
    // Playing keeps up when the file is whole from the current time, or when the rest arrives,
    // at the rate measured so far, before playing (from the lead's end on) gets to it.
    const bool whole = leadEnd >= 0 && leadEnd >= d - 1e-6;
    bool keepUp = whole;
    if (!keepUp && !state.error && leadEnd >= 0 && state.bytesPerSecond > 0) {
        const double restBytes = length * (d - leadEnd) / d;
        keepUp = restBytes / state.bytesPerSecond <= d - now;
    }
    if (ranges.size() != loaded_.size() ||
        !std::equal(ranges.begin(), ranges.end(), loaded_.begin(), [](const TimeRange& a, const TimeRange& b) {
            return a.start == b.start && a.duration == b.duration;
        })) {
        loaded_ = std::move(ranges);
        notifyProperty(kLoadedTimeRangesKey);
    }
    // While stalled the spinner's report stands; keeping up is told once playing goes on.
    if (keepUp != keepUp_ && !(keepUp && stalled_)) {
        keepUp_ = keepUp;
        if (keepUp) notifyProperty(kPlaybackLikelyToKeepUpKey);
    }
}

void KSPlatformMediaPlayer::playerStallChange(KSMediaPlayer&, bool stalled) {
    // The engine's own state, whatever was asked of the player meanwhile: a stall holds through
    // a pause (the data it waits for may come while paused) and is told as the engine tells it.
    if (stalled == stalled_) return;
    stalled_ = stalled;
    if (!reader_) return;  // a file's stall is the decoder's, too short to tell
    if (stalled) {
        // The time the picture reached is told to the periodic observers first: from here it stands.
        updatePeriodicObservers();
        if (!bufferEmpty_) {
            bufferEmpty_ = true;
            keepUp_ = false;
            notifyProperty(kPlaybackBufferEmptyKey);
        }
    } else if (bufferEmpty_) {
        bufferEmpty_ = false;
        // Playing goes on: told to the periodic observers at once, as a start of playing is, so
        // that the spinner goes with the first moving picture, not at the next whole second. A
        // stall that ends while paused starts nothing (the time stands until play), but for the
        // picture of a seek made while paused: the seek's time is told again, with its picture.
        if (playing_ || pausedSeek_) callPeriodicObserversNow();
        refreshNetworkState();
    }
}

void KSPlatformMediaPlayer::timelineChanged() {
    notifyTimeline();
    if (!reader_) return;
    // Playing that waits for data after the periodic observers' call (a play or a seek during
    // a stall) is told again: their call may have stopped what shows the stall.
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (self && self->stalled_ && (self->playing_ || self->pausedSeek_) && self->bufferEmpty_)
            self->notifyProperty(kPlaybackBufferEmptyKey);
    });
}

void KSPlatformMediaPlayer::openFile(const std::string& path) {
    const bool network = reader_ != nullptr;
    std::shared_ptr<KSByteSource> source = network ? std::make_shared<KSHttpByteSource>(reader_) : nullptr;
    renderView_ = KSVideoRenderView::initWithFrame(kPictureFrame);
    if (renderView_) {
        engine_ = KSMediaPlayer::initWithRenderView(renderView_);
        // A file goes by the library's file: protocol, so the engine treats it as a file (it
        // pauses and seeks in place) and takes its name as it is.
        engine_->setUrl(network ? path : "file:" + path);
        engine_->setByteSource(source);
        engine_->setDelegate(weak_from_this());
    }
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    auto view = renderView_;
    auto reader = reader_;
    queue_->async([weak, engine, view, path, reader] {
        Error error{"MediaPlayer", -1, "No OpenGL ES to draw " + path};
        bool opened = false;
        double duration = 0;
        Size picture{};
        if (engine && view) {
            // The engine opens the file once: its open answers the duration and picture size,
            // and playing starts on the same decoder.
            opened = engine->open();
            if (opened) {
                duration = engine->valueForProperty(KSMediaPropertyDuration).get<double>();
                if (!knownLength(duration)) duration = 0;
                picture = {engine->valueForProperty(KSMediaPropertyVideoWidth).get<double>(),
                           engine->valueForProperty(KSMediaPropertyVideoHeight).get<double>()};
                // Drawing is allowed from the start, as for a view on screen.
                view->moving2Foreground();
            } else if (reader) {
                // The transfer's own failure (or why a read failed) says more than the decoder's.
                error = reader->state().failure().value_or(Error{"MediaPlayer", -1, "The video could not be read: " + path});
            } else {
                error = Error{"decoder", 1, ""};
            }
        }
        RunLoop::main().post([weak, opened, error, duration, picture] {
            auto self = weak.lock();
            if (!self) return;
            self->duration_ = duration;
            if (!opened) {
                std::lock_guard lock(self->mutex_);
                self->error_ = error;
            } else if (picture.width > 0 && picture.height > 0 && self->renderView_) {
                // The view draws stretched over its size: it takes the picture's shape.
                self->renderView_->setFrame(pictureFrame(picture));
                self->renderView_->setLayerScale(self->renderView_->layerScale());
            }
            self->status_ = opened ? Status::ReadyToPlay : Status::Failed;
            self->notifyStatus(self->status_);
            if (opened && self->reader_) self->refreshNetworkState();
        });
    });
}

double KSPlatformMediaPlayer::pictureTime() const {
    const double t = engine_ ? engine_->shownPosition() : position_.load();
    const double d = duration_.load();
    return d > 0 ? std::clamp(t, 0.0, d) : std::max(0.0, t);
}

double KSPlatformMediaPlayer::currentTime() const {
    // While playing the time is the picture's: the engine's last drawn one. It holds while the
    // engine stalls; paused, after the end and until a seek is made it is the player's own.
    if (!playing_ || seeksPending_ > 0 || !engine_) return position_.load();
    return pictureTime();
}

void KSPlatformMediaPlayer::EngineHold::follow(KSMediaPlayer& engine) {
    std::lock_guard lock(mutex);
    if (playing == held) {
        engine.setPaused(!playing);
        held = !playing;
    }
}

void KSPlatformMediaPlayer::play() {
    if (status_ != Status::ReadyToPlay || playing_) return;
    // Played to the end and not moved since: it plays again from the start.
    if (ended_) seek(0);
    playing_ = true;
    pausedSeek_ = false;
    {
        std::lock_guard lock(hold_->mutex);
        hold_->playing = true;
    }
    auto engine = engine_;
    auto started = engineStarted_;
    auto hold = hold_;
    // After what was asked before it (a seek lands first): then the engine plays, unless a pause
    // came meanwhile.
    queue_->async([engine, started, hold] {
        if (!engine) return;
        // The first play starts the engine on the decoder the open made; later ones go on in place.
        if (!started->exchange(true)) engine->play();
        hold->follow(*engine);
    });
    timelineChanged();
}

void KSPlatformMediaPlayer::pause() {
    if (!playing_) return;
    holdEngine();
    // The picture it held at, unless a seek on its way has moved the time on.
    if (seeksPending_ == 0) position_ = pictureTime();
    playing_ = false;
    timelineChanged();
}

void KSPlatformMediaPlayer::holdEngine() {
    // At once, not behind the queue: a hold queued there lets pictures come until its turn (the
    // one a pass was drawing as the pause came, and on a busy machine more). The picture being
    // drawn now is the last: the engine waits for its pass.
    std::lock_guard lock(hold_->mutex);
    hold_->playing = false;
    if (engine_ && !hold_->held) {
        engine_->setPaused(true);
        hold_->held = true;
    }
}

void KSPlatformMediaPlayer::seek(double seconds) {
    const double d = duration_.load();
    if (!(seconds >= 0)) seconds = 0;
    if (d > 0) seconds = std::min(seconds, d);
    position_ = seconds;
    ended_ = false;
    if (!playing_) pausedSeek_ = true;
    timelineChanged();
    if (!engine_) return;
    // Until the engine has moved, what it reports is from before the seek.
    ++seeksPending_;
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    queue_->async([weak, engine, seconds] {
        engine->setPosition(seconds);
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) {
                --self->seeksPending_;
                self->settleRefusedSeek();
            }
        });
    });
}

void KSPlatformMediaPlayer::playerSeekRefused(KSMediaPlayer&, double) {
    seekRefused_ = true;
    settleRefusedSeek();
}

void KSPlatformMediaPlayer::settleRefusedSeek() {
    // Once no seek of ours is on its way to the engine, the time is where the engine stands: the
    // refused seek's origin, or the target of a later seek.
    if (!seekRefused_ || seeksPending_ > 0) return;
    seekRefused_ = false;
    if (!engine_ || ended_) return;
    position_ = engine_->shownPosition();
    timelineChanged();
}

std::optional<Error> KSPlatformMediaPlayer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::shared_ptr<const Image> KSPlatformMediaPlayer::currentFrame() const {
    return renderView_ ? renderView_->currentFrame() : nullptr;
}

void KSPlatformMediaPlayer::playerTimeChange(KSMediaPlayer&, double readTime, double totalTime) {
    // The engine's length may change as it reads (a file whose fragments are listed as they come,
    // exact at its end): the time shown and the loaded ranges follow it. An unknown one is none.
    if (knownLength(totalTime) && totalTime > 0 && std::abs(totalTime - duration_.load()) > 0.001) {
        duration_ = totalTime;
        refreshNetworkState();
    }
    // A report from before a seek, or after the end (where a seek put the time), is stale.
    if (seeksPending_ > 0 || ended_) return;
    if (reader_) {
        const double d = duration_.load();
        const double length = double(reader_->state().length);
        reader_->setPlayingPosition(d > 0 && length > 0 ? std::int64_t(length * std::clamp(readTime / d, 0.0, 1.0)) : -1);
    }
}

bool KSPlatformMediaPlayer::engineStopped() {
    // The engine reports its stop on every pass until it holds: it is taken once a playback, and
    // not from before a seek. The time holds on the last picture shown.
    if (seeksPending_ > 0 || !playing_.exchange(false)) return false;
    holdEngine();
    position_ = engine_ ? engine_->shownPosition() : position_.load();
    timelineChanged();
    return true;
}

void KSPlatformMediaPlayer::playerModuleEndOfStream(KSMediaPlayer&) {
    if (!engineStopped()) return;
    ended_ = true;
    if (const double d = duration_.load(); d > 0) position_ = d;
    notifyEnd();
}

void KSPlatformMediaPlayer::playerInputLost(KSMediaPlayer&) {
    // Playing reached bytes that will never come: it stops on the last picture it showed, which
    // is no end, and the item fails with the reader's text.
    if (!engineStopped()) return;
    {
        std::lock_guard lock(mutex_);
        const auto why = reader_ ? reader_->state().failure() : std::nullopt;
        error_ = why.value_or(Error{"MediaPlayer", -1, "The rest of the video could not be read: " + url_});
    }
    if (status_ == Status::ReadyToPlay) {
        status_ = Status::Failed;
        notifyStatus(Status::Failed);
    }
}
