/*
 * Shows a media player's picture in a layer filling a black view, under a button that pauses the
 * player and dismisses the screen. The player may be set before or after the view loads: setPlayer
 * stores it and updates the layer if there is one, and viewDidLoad hands the stored one to the new
 * layer.
 */
#include "platform/ui/PlayerViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace platform {

void PlayerViewController::setPlayer(std::shared_ptr<MediaPlayer> player) {
    player_ = std::move(player);
    if (playerLayer_) playerLayer_->player = player_;
}

void PlayerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view().setBackgroundColor(Color::blackColor());
    playerLayer_ = std::make_shared<PlayerLayer>();
    playerLayer_->player = player_;
    playerLayer_->videoGravity = VideoGravity::ResizeAspect;
    playerLayer_->setFrame(view().bounds());
    view().layer().addSublayer(playerLayer_);

    doneButton_ = std::make_shared<Button>(ButtonType::System, Rect(8, 24, 64, 32));
    doneButton_->setTitle("Done");
    doneButton_->setTitleColor(Color::whiteColor());
    doneButton_->setAccessibilityIdentifier("player-done");
    // The controller owns the button and the button holds this action, so a strong pointer here
    // would keep the controller alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    doneButton_->addAction(TouchUpInside, [weak](Control&) {
        auto self = std::static_pointer_cast<PlayerViewController>(weak.lock());
        if (!self) return;
        if (self->player_) self->player_->pause();
        self->dismissViewController(true);
    });
    view().addSubview(doneButton_);
}

void PlayerViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (playerLayer_) playerLayer_->setFrame(view().bounds());
}

}  // namespace platform
