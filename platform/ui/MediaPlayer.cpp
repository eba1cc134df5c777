#include "platform/ui/MediaPlayer.h"

#include <algorithm>
#include <chrono>

#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace platform {

namespace {

MediaPlayer::Factory& factory() {
    static MediaPlayer::Factory f;
    return f;
}

// What plays without a media engine: nothing. It fails once, from the loop.
class UnavailablePlayer : public MediaPlayer, public std::enable_shared_from_this<UnavailablePlayer> {
public:
    explicit UnavailablePlayer(std::string url) : url_(std::move(url)) {}
    void start() {
        std::weak_ptr<UnavailablePlayer> weak = shared_from_this();
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->notifyStatus(Status::Failed);
        });
    }
    void play() override {}
    void pause() override {}
    void seek(double) override {}
    double currentTime() const override { return 0; }
    double duration() const override { return 0; }
    bool isPlaying() const override { return false; }
    Status status() const override { return Status::Failed; }
    std::optional<Error> error() const override { return Error{"MediaPlayer", -1, "No media engine plays " + url_}; }
    std::string url() const override { return url_; }
    std::shared_ptr<const Image> currentFrame() const override { return nullptr; }

private:
    std::string url_;
};

}  // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::create(const std::string& url) {
    if (factory())
        if (auto p = factory()(url)) return p;
    auto p = std::make_shared<UnavailablePlayer>(url);
    p->start();
    return p;
}

void MediaPlayer::setFactory(Factory f) { factory() = std::move(f); }

MediaPlayer::Token MediaPlayer::addStatusObserver(std::function<void(Status)> fn) {
    observers_.push_back({next_, std::move(fn), nullptr, nullptr, 0});
    return next_++;
}

MediaPlayer::Token MediaPlayer::addEndObserver(std::function<void()> fn) {
    observers_.push_back({next_, nullptr, std::move(fn), nullptr, 0});
    return next_++;
}

MediaPlayer::Token MediaPlayer::addPropertyObserver(std::function<void(const std::string&)> fn) {
    observers_.push_back({next_, nullptr, nullptr, std::move(fn), 0});
    return next_++;
}

MediaPlayer::Token MediaPlayer::addPeriodicTimeObserver(double interval, std::function<void(double)> fn) {
    std::weak_ptr<int> alive = alive_;
    auto id = std::make_shared<std::uint64_t>(0);
    auto interval_ = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(interval > 0 ? interval : 1));
    *id = RunLoop::main().every(interval_, [this, alive, id, fn = std::move(fn)] {
        if (alive.expired()) {
            RunLoop::main().cancel(*id);
            return;
        }
        fn(currentTime());
    });
    observers_.push_back({next_, nullptr, nullptr, nullptr, *id});
    return next_++;
}

void MediaPlayer::notifyProperty(const std::string& key) {
    for (auto& o : std::vector<Observer>(observers_))
        if (o.property) o.property(key);
}

void MediaPlayer::removeObserver(Token t) {
    for (const auto& o : observers_)
        if (o.token == t && o.timer) RunLoop::main().cancel(o.timer);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [&](auto& o) { return o.token == t; }),
                     observers_.end());
}

void MediaPlayer::notifyStatus(Status s) {
    for (auto& o : std::vector<Observer>(observers_))
        if (o.status) o.status(s);
}

void MediaPlayer::notifyEnd() {
    for (auto& o : std::vector<Observer>(observers_))
        if (o.end) o.end();
}

void PlayerLayer::drawContent(GraphicsContext& ctx, const LayerState& state) const {
    if (!player) return;
    auto frame = player->currentFrame();
    if (!frame || frame->isEmpty()) return;
    Rect b(0, 0, state.bounds.width(), state.bounds.height());
    ContentMode mode = videoGravity == VideoGravity::Resize         ? ContentMode::ScaleToFill
                       : videoGravity == VideoGravity::ResizeAspectFill ? ContentMode::ScaleAspectFill
                                                                        : ContentMode::ScaleAspectFit;
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawImage(*frame, contentRect(mode, frame->size(), b));
    ctx.restore();
}

}  // namespace platform
