#include "app/live/KSLiveStreamPlayer.h"

#include "foundation/JJLogFile.h"
#include "link/KSCarCameraCommand.h"
#include "media/KSMediaPlayer.h"
#include "platform/OrderedWork.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"

namespace {

platform::OrderedWork& liveStreamQueue() {
    static auto* queue = [] {
        auto* q = new platform::OrderedWork("live view player");
        platform::Shutdown::atShutdown("live view player", [q] { q->stop(); });
        return q;
    }();
    return *queue;
}

}  // namespace

KSLiveStreamPlayer::Recovery KSLiveStreamPlayer::recoveryAfterProbe(const std::optional<platform::Error>& error) {
    if (!error) return Recovery::PlayAgain;
    if (error->code == -1002 || error->code == -1000) return Recovery::CutOff;
    if (error->code == -256) return Recovery::Nothing;
    return Recovery::PlayAgain;
}

namespace {

// A job's end with a player it let go: the player goes on the queue (its close may wait for the
// stream), but its render view, a view of the screen, is let go on the main thread, where views
// live: the job may hold its last reference once the live view is gone.
void releaseOnQueue(std::shared_ptr<KSMediaPlayer>& player) {
    auto view = player->renderView();
    player.reset();
    if (view) platform::onMain([view = std::move(view)] {});
}

}  // namespace

KSLiveStreamPlayer::~KSLiveStreamPlayer() {
    if (!player_) return;
    player_->cancelOpening();
    liveStreamQueue().async([player = std::move(player_)]() mutable {
        player->pause();
        releaseOnQueue(player);
    });
}

void KSLiveStreamPlayer::attach(std::shared_ptr<KSRenderViewInterface> renderView,
                                std::weak_ptr<KSMediaPlayerDelegate> delegate) {
    renderView_ = std::move(renderView);
    delegate_ = std::move(delegate);
}

std::shared_ptr<KSMediaPlayer> KSLiveStreamPlayer::player() {
    if (!player_) {
        player_ = KSMediaPlayer::initWithRenderView(renderView_);
        player_->setUrl(kRtspUrl);
        player_->setDelegate(delegate_);
    }
    return player_;
}

void KSLiveStreamPlayer::play(std::function<void()> played) {
    auto player = this->player();
    std::weak_ptr<KSLiveStreamPlayer> weak = weak_from_this();
    liveStreamQueue().async([weak, player, played = std::move(played)] {
        player->stop();
        const bool ok = player->play();
        if (ok) {
            platform::onMain([weak, player, played] {
                auto self = weak.lock();
                if (self && self->player_ == player) played();
            });
            JJLOG("play rtsp succeed!!!!!!!");
        } else {
            JJLOG("play rtsp failed???????");
        }
    });
}

void KSLiveStreamPlayer::stop() {
    if (!player_) return;
    // The reference is dropped here, on the main thread: the next play makes a new player,
    // whatever the stop job is doing with this one.
    auto player = std::move(player_);
    player_.reset();
    player->cancelOpening();  // its play job, running or waiting, opens nothing more
    liveStreamQueue().async([playStatus = playStatus_, player]() mutable {
        *playStatus = 1;
        player->pause();
        releaseOnQueue(player);
    });
}

bool KSLiveStreamPlayer::isCurrentEnd(const KSMediaPlayer& player) const {
    if (&player == player_.get()) return true;
    JJLOG("end of stream of a stopped or replaced player: ignored");
    return false;
}

void KSLiveStreamPlayer::probeCamera(std::function<void(Recovery)> then) {
    KSCarCameraCommand::commandCheckConnect([then](const nlohmann::json&) { then(recoveryAfterProbe(std::nullopt)); },
                                            [then](const platform::Error& e) { then(recoveryAfterProbe(e)); });
}

bool KSLiveStreamPlayer::jobsIdle() { return liveStreamQueue().idle(); }

void KSLiveStreamPlayer::runInTurn(std::function<void()> job) { liveStreamQueue().async(std::move(job)); }
