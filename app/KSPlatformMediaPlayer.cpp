#include "app/KSPlatformMediaPlayer.h"

#include <nlohmann/json.hpp>

#include "media/KSDecoderModule.h"
#include "media/KSMediaPlayer.h"
#include "media/KSVideoRenderView.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"

using namespace platform;

namespace {
// The off-screen picture: the engine draws at twice its size in points.
const Rect kPictureFrame(0, 0, 240, 426);

std::string pathOf(const std::string& url) {
    constexpr const char* kFile = "file://";
    return url.rfind(kFile, 0) == 0 ? url.substr(7) : url;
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
    renderView_ = KSVideoRenderView::initWithFrame(kPictureFrame);
    if (renderView_) {
        engine_ = KSMediaPlayer::initWithRenderView(renderView_);
        engine_->setUrl(pathOf(url_));
        engine_->setDelegate(weak_from_this());
    }
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    auto view = renderView_;
    queue_->async([weak, engine, view, path = pathOf(url_)] {
        Error error{"MediaPlayer", -1, "No OpenGL ES to draw " + path};
        bool opened = false;
        double duration = 0;
        if (engine && view) {
            // A probe of the file for its duration; playing opens it again with the player's
            // decoder, which reports its pictures and its end.
            if (auto probe = KSDecoderModule::decoderWithStreamPath(path, &error)) {
                opened = true;
                duration = probe->duration();
                if (duration >= KSDecoderModule::kUnknownDuration) duration = 0;
                probe->close();
            }
            // Drawing is allowed from the start, as for a view on screen.
            if (opened) view->moving2Foreground();
        }
        RunLoop::main().post([weak, opened, error, duration] {
            auto self = weak.lock();
            if (!self) return;
            self->duration_ = duration;
            if (!opened) {
                std::lock_guard lock(self->mutex_);
                self->error_ = error;
            }
            self->status_ = opened ? Status::ReadyToPlay : Status::Failed;
            self->notifyStatus(self->status_);
        });
    });
}

void KSPlatformMediaPlayer::play() {
    if (status_ != Status::ReadyToPlay || playing_.exchange(true)) return;
    const bool restart = ended_.exchange(false);
    auto engine = engine_;
    queue_->async([engine, restart] {
        if (restart) engine->stop();
        engine->play();
    });
}

void KSPlatformMediaPlayer::pause() {
    if (!playing_.exchange(false)) return;
    auto engine = engine_;
    queue_->async([engine] { engine->pause(); });
}

void KSPlatformMediaPlayer::seek(double seconds) {
    position_ = seconds;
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

void KSPlatformMediaPlayer::playerTimeChange(KSMediaPlayer&, double readTime, double) { position_ = readTime; }

void KSPlatformMediaPlayer::playerModuleEndOfStream(KSMediaPlayer&) {
    // The engine may report the end more than once; the observers hear it once a playback.
    if (!playing_.exchange(false)) return;
    ended_ = true;
    notifyEnd();
}
