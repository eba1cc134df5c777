#include "media/KSPlatformMediaPlayer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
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
#include "platform/Shutdown.h"
#include "platform/services/PhotoLibrary.h"

using namespace platform;

namespace {
// The off-screen picture: the engine draws at twice its size in points. Until the file's
// picture size is known it is portrait; then it takes the picture's shape, its longer side as long.
const Rect kPictureFrame(0, 0, 240, 426);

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
    reader_ = std::make_shared<HttpStreamReader>(url_);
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

void KSPlatformMediaPlayer::refreshNetworkState() {
    if (!reader_) return;
    const HttpStreamReader::State state = reader_->state();
    if (state.error && status_ != Status::Failed) {
        // What is cached still plays; the item tells why no more comes.
        {
            std::lock_guard lock(mutex_);
            error_ = state.error;
        }
        if (status_ == Status::ReadyToPlay) {
            status_ = Status::Failed;
            notifyStatus(Status::Failed);
        }
    }
    const double d = duration_.load();
    const double length = double(state.length);
    const double now = currentTime();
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
    const bool whole = leadEnd >= 0 && leadEnd >= d - 1e-6;
    bool keepUp = whole;
    if (!keepUp && !state.waiting && !state.error && leadEnd >= 0 && state.bytesPerSecond > 0) {
        // The rest arrives, at the rate measured so far, before playing gets to the end.
        const double restBytes = length * (d - leadEnd) / d;
        keepUp = restBytes / state.bytesPerSecond <= d - now;
    }
    const bool empty = state.waiting && !whole && status_ == Status::ReadyToPlay;
    if (ranges.size() != loaded_.size() ||
        !std::equal(ranges.begin(), ranges.end(), loaded_.begin(), [](const TimeRange& a, const TimeRange& b) {
            return a.start == b.start && a.duration == b.duration;
        })) {
        loaded_ = std::move(ranges);
        notifyProperty(kLoadedTimeRangesKey);
    }
    if (empty != bufferEmpty_) {
        bufferEmpty_ = empty;
        if (empty) {
            keepUp_ = false;
            notifyProperty(kPlaybackBufferEmptyKey);
        }
    }
    if (keepUp != keepUp_ && !(keepUp && empty)) {
        keepUp_ = keepUp;
        if (keepUp) notifyProperty(kPlaybackLikelyToKeepUpKey);
    }
}

void KSPlatformMediaPlayer::openFile(const std::string& path) {
    const bool network = reader_ != nullptr;
    std::shared_ptr<KSByteSource> source = network ? std::make_shared<KSHttpByteSource>(reader_) : nullptr;
    renderView_ = KSVideoRenderView::initWithFrame(kPictureFrame);
    if (renderView_) {
        engine_ = KSMediaPlayer::initWithRenderView(renderView_);
        engine_->setUrl(path);
        engine_->setByteSource(source);
        engine_->setDelegate(weak_from_this());
    }
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    auto view = renderView_;
    auto reader = reader_;
    queue_->async([weak, engine, view, path, source, reader] {
        Error error{"MediaPlayer", -1, "No OpenGL ES to draw " + path};
        bool opened = false;
        double duration = 0;
        Size picture{};
        if (engine && view) {
            // A probe of the file for its duration and picture size; playing opens it again with
            // the player's decoder, which reports its pictures and its end.
            if (auto probe = KSDecoderModule::decoderWithStreamPath(path, &error, source)) {
                opened = true;
                duration = probe->duration();
                if (duration >= KSDecoderModule::kUnknownDuration) duration = 0;
                picture = {static_cast<double>(probe->frameWidth()), static_cast<double>(probe->frameHeight())};
                probe->close();
            } else if (reader) {
                // The transfer's own failure says more than the decoder's.
                if (auto failure = reader->state().error) error = *failure;
                else error = Error{"MediaPlayer", -1, "The video could not be read: " + path};
            }
            // Drawing is allowed from the start, as for a view on screen.
            if (opened) view->moving2Foreground();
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

double KSPlatformMediaPlayer::currentTime() const {
    if (!playing_) return position_.load();
    // The engine reports its position now and then; between reports the position moves with the clock.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() -
                           anchorClock_.load();
    const double t = anchorPosition_.load() + std::max(0.0, elapsed);
    const double d = duration_.load();
    return d > 0 ? std::min(t, d) : t;
}

void KSPlatformMediaPlayer::anchor(double position) {
    position_ = position;
    anchorPosition_ = position;
    anchorClock_ = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KSPlatformMediaPlayer::play() {
    if (status_ != Status::ReadyToPlay || playing_) return;
    const bool restart = ended_.exchange(false);
    anchor(restart ? 0 : position_.load());
    playing_ = true;
    auto engine = engine_;
    queue_->async([engine, restart] {
        if (restart) engine->stop();
        engine->play();
    });
}

void KSPlatformMediaPlayer::pause() {
    if (!playing_) return;
    position_ = currentTime();
    playing_ = false;
    auto engine = engine_;
    queue_->async([engine] { engine->pause(); });
}

void KSPlatformMediaPlayer::seek(double seconds) {
    anchor(seconds);
    if (ended_ || !engine_) return;
    auto engine = engine_;
    queue_->async([engine, seconds] { engine->setPosition(seconds); });
}

std::optional<Error> KSPlatformMediaPlayer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::shared_ptr<const Image> KSPlatformMediaPlayer::currentFrame() const {
    return renderView_ ? renderView_->currentFrame() : nullptr;
}

void KSPlatformMediaPlayer::playerTimeChange(KSMediaPlayer&, double readTime, double) {
    // After the end the position is where a seek put it; a late report must not move it back.
    if (ended_) return;
    if (playing_)
        anchor(readTime);
    else
        position_ = readTime;
}

void KSPlatformMediaPlayer::playerModuleEndOfStream(KSMediaPlayer&) {
    // The engine may report the end more than once; the observers hear it once a playback.
    if (!playing_.exchange(false)) return;
    ended_ = true;
    if (duration_ > 0) position_ = duration_.load();
    notifyEnd();
}
