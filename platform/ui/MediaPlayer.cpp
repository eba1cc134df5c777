/*
 * Supplies the engine-independent half of the media player: choosing an implementation, keeping
 * the observer list, and drawing the current frame into a layer. Creation asks the installed
 * factory first and falls back to a player that reports failure from the main loop.
 * Implementations report changes through the notify methods, which fan out to the callbacks stored
 * in one shared list under tokens. Periodic observers also have a repeating main-loop timer each,
 * which compares the item's time with the step recorded at the last call. Timers and posted calls
 * hold a weak reference to alive_, so they do nothing once the player is gone.
 */
#include "platform/ui/MediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace platform {

namespace {

// A function-local static is built on first use, so a factory can be installed even during static
// initialization.
MediaPlayer::Factory& factory() {
    static MediaPlayer::Factory f;
    return f;
}

// What plays without a media engine: nothing. It fails once, from the loop.
class UnavailablePlayer : public MediaPlayer, public std::enable_shared_from_this<UnavailablePlayer> {
public:
    explicit UnavailablePlayer(std::string url) : url_(std::move(url)) {}
    // Kept apart from the constructor because shared_from_this needs an owning shared_ptr. Posting
    // lets the caller of create() add a status observer before the failure is told, and the weak
    // pointer keeps the queued call from prolonging the player's life.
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
    Observer o;
    // Tokens start at 1, which leaves 0 free to mean "each of them" in callPeriodicObservers.
    o.token = next_;
    o.status = std::move(fn);
    observers_.push_back(std::move(o));
    return next_++;
}

MediaPlayer::Token MediaPlayer::addEndObserver(std::function<void()> fn) {
    Observer o;
    o.token = next_;
    o.end = std::move(fn);
    observers_.push_back(std::move(o));
    return next_++;
}

MediaPlayer::Token MediaPlayer::addPropertyObserver(std::function<void(const std::string&)> fn) {
    Observer o;
    o.token = next_;
    o.property = std::move(fn);
    observers_.push_back(std::move(o));
    return next_++;
}

namespace {
// The whole intervals of the item's time; a time that is not a number counts as the start.
double stepOf(double time, double interval) { return std::isfinite(time) ? std::floor(time / interval) : 0.0; }
}  // namespace

MediaPlayer::Token MediaPlayer::addPeriodicTimeObserver(double interval, std::function<void(double)> fn) {
    // The negated comparison also catches NaN, so the division in stepOf gets a positive, finite
    // interval.
    if (!(interval > 0) || !std::isfinite(interval)) interval = 1;
    const Token token = next_++;
    Observer o;
    o.token = token;
    o.periodic = std::move(fn);
    o.interval = interval;
    // Starting from the present step avoids an immediate call: with interval 0.5 at time 1.3 the
    // step is 2, and the next one begins at 1.5.
    o.step = stepOf(currentTime(), interval);
    o.playing = isPlaying();
    // The item's time is looked at on the main loop's clock; the observer is called by the
    // item's time alone.
    std::weak_ptr<int> alive = alive_;
    // The timer's id is known only after every() returns, so the lambda reads it through a shared
    // cell. The period is a quarter interval within limits: 0.1 gives 0.025 s, while 1 gives 0.05
    // s.
    auto id = std::make_shared<std::uint64_t>(0);
    *id = RunLoop::main().every(RunLoop::seconds(std::clamp(interval / 4, 0.005, kPeriodicLook)),
                                [this, alive, id, token] {
                                    // Checked before anything touches `this`, which may already be
                                    // destroyed.
                                    if (alive.expired()) {
                                        RunLoop::main().cancel(*id);
                                        return;
                                    }
                                    callPeriodicObservers(token, false);
                                });
    o.timer = *id;
    observers_.push_back(std::move(o));
    return token;
}

void MediaPlayer::callPeriodicObservers(Token only, bool all) {
    const double time = currentTime();
    const bool playing = isPlaying();
    // Callbacks are copied out first, as one may add or remove observers and so invalidate
    // iterators into observers_.
    std::vector<std::pair<Token, std::function<void(double)>>> due;
    for (auto& o : observers_) {
        if (!o.periodic || (only && o.token != only)) continue;
        const double step = stepOf(time, o.interval);
        // Inequality also catches a jump backwards. Passing several intervals between two looks
        // gives a single call.
        if (!all && step == o.step && playing == o.playing) continue;
        o.step = step;
        o.playing = playing;
        due.emplace_back(o.token, o.periodic);
    }
    // A call may remove an observer due after it.
    for (const auto& [token, fn] : due) {
        // Copied into the lambda: clang 14 cannot capture a structured binding.
        const bool still = std::any_of(observers_.begin(), observers_.end(),
                                       [token = token](const Observer& o) { return o.token == token; });
        if (still) fn(time);
    }
}

void MediaPlayer::notifyTimeline() {
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive] {
        if (!alive.expired()) callPeriodicObservers(0, true);
    });
}

void MediaPlayer::notifyProperty(const std::string& key) {
    // Iterates over a copy, so callbacks may change the list. One removed during the round is
    // still called in it.
    for (auto& o : std::vector<Observer>(observers_))
        if (o.property) o.property(key);
}

void MediaPlayer::removeObserver(Token t) {
    // The timers are cancelled before the erase, which discards their ids. An unknown token
    // changes nothing.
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
    // An aspect-fill picture can reach beyond the bounds, so the overflow is cut here whatever
    // masksToBounds says.
    ctx.clipToRect(b);
    ctx.drawImage(*frame, contentRect(mode, frame->size(), b));
    ctx.restore();
}

}  // namespace platform
