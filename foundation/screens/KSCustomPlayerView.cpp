/*
 * Shows video through the view's own layer and runs the show-and-hide cycle of the control bar.
 * Layout and the end of a fade-in both restart one countdown on the main loop, whose end hides the
 * bar. Callbacks that may run late check the alive_ token before they touch the view.
 */
#include "foundation/screens/KSCustomPlayerView.h"

#include <chrono>

#include "foundation/screens/KSPlayerControlView.h"
#include "platform/RunLoop.h"
#include "platform/ui/MediaPlayer.h"

namespace {
constexpr const char* kHideKey = "hidenControlView";
}

// The view is built on a PlayerLayer, which is what makes the static_cast in playerLayer valid.
KSCustomPlayerView::KSCustomPlayerView(const platform::Rect& frame)
    : View(frame, std::make_shared<platform::PlayerLayer>()) {
    playerControl_ = std::make_shared<KSPlayerControlView>();
    addSubview(playerControl_);
}

KSCustomPlayerView::~KSCustomPlayerView() { platform::RunLoop::main().cancelPerforms(this); }

platform::PlayerLayer& KSCustomPlayerView::playerLayer() const { return static_cast<platform::PlayerLayer&>(layer()); }

std::shared_ptr<platform::MediaPlayer> KSCustomPlayerView::player() const { return playerLayer().player; }

void KSCustomPlayerView::setPlayer(std::shared_ptr<platform::MediaPlayer> player) {
    playerLayer().player = std::move(player);
    setNeedsDisplay();
}

void KSCustomPlayerView::layoutSubviews() {
    View::layoutSubviews();
    const platform::Rect b = bounds();
    // The bar keeps its fixed height at the bottom: a view 320 wide and 180 high puts it at y 136,
    // 44 high.
    playerControl_->setFrame(platform::Rect(0, b.height() - KSPlayerControlView::kHeight, b.width(),
                                            KSPlayerControlView::kHeight));
    playerControl_->setHidden(false);
    hideControlViewAfterDelay();
}

void KSCustomPlayerView::hideControlViewAfterDelay() {
    auto& loop = platform::RunLoop::main();
    // Dropping the earlier countdown first means the bar hides a full delay after the latest call,
    // not after the first.
    loop.cancelPerforms(this);
    std::weak_ptr<bool> token = alive_;
    loop.performAfter(this, kHideKey,
                      std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(kHideDelay)),
                      [this, token] {
                          if (token.lock()) hidenControlView();
                      });
}

void KSCustomPlayerView::hidenControlView() { playerControl_->setHidden(true); }

void KSCustomPlayerView::touchesBegan(const platform::Touches&) {
    // The touches stop here: the view takes them for its bar.
    if (playerControl_->isHidden()) {
        // Made transparent before it is unhidden, so the bar fades in instead of appearing at full
        // strength.
        playerControl_->setAlpha(0);
        playerControl_->setHidden(false);
        std::weak_ptr<bool> token = alive_;
        // The fade holds the bar itself, so it does not depend on the view or on playerControl_
        // staying the same.
        auto bar = playerControl_;
        platform::View::animate(
            kShowDuration, [bar] { bar->setAlpha(1); },
            [this, token](bool) {
                // With a 1 s fade and a 5 s delay, the bar hides about 6 s after the touch that
                // showed it.
                if (token.lock()) hideControlViewAfterDelay();
            });
    } else {
        // A hide cannot be seen in steps: the bar goes at once, and a pending hide stays.
        playerControl_->setHidden(true);
    }
}
