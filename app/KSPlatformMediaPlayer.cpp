#include "app/KSPlatformMediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "media/KSDecoderModule.h"
#include "media/KSMediaPlayer.h"
#include "media/KSVideoRenderView.h"
#include "platform/DispatchQueue.h"
#include "platform/PercentEncoding.h"
#include "platform/RunLoop.h"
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
}  // namespace

void KSPlatformMediaPlayer::install() {
    MediaPlayer::setFactory([](const std::string& url) -> std::shared_ptr<MediaPlayer> { return create(url); });
}

std::shared_ptr<KSPlatformMediaPlayer> KSPlatformMediaPlayer::create(const std::string& url) {
    auto player = std::make_shared<KSPlatformMediaPlayer>(url);
    player->open();
    return player;
}

KSPlatformMediaPlayer::KSPlatformMediaPlayer(std::string url)
    : url_(std::move(url)), queue_(std::make_unique<SerialQueue>("media-player")) {}

KSPlatformMediaPlayer::~KSPlatformMediaPlayer() {
    // The engine stops on the queue; the queue's end waits for it.
    if (auto engine = engine_) queue_->async([engine] { engine->stop(); });
    queue_.reset();
}

void KSPlatformMediaPlayer::open() {
    const std::string path = pathOf(url_);
    renderView_ = KSVideoRenderView::initWithFrame(kPictureFrame);
    if (renderView_) {
        engine_ = KSMediaPlayer::initWithRenderView(renderView_);
        engine_->setUrl(path);
        engine_->setDelegate(weak_from_this());
    }
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    auto view = renderView_;
    queue_->async([weak, engine, view, path] {
        Error error{"MediaPlayer", -1, "No OpenGL ES to draw " + path};
        bool opened = false;
        double duration = 0;
        Size picture{};
        if (engine && view) {
            // A probe of the file for its duration and picture size; playing opens it again with
            // the player's decoder, which reports its pictures and its end.
            if (auto probe = KSDecoderModule::decoderWithStreamPath(path, &error)) {
                opened = true;
                duration = probe->duration();
                if (duration >= KSDecoderModule::kUnknownDuration) duration = 0;
                picture = {static_cast<double>(probe->frameWidth()), static_cast<double>(probe->frameHeight())};
                probe->close();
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
