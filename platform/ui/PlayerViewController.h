#pragma once
#include <memory>

#include "platform/ui/MediaPlayer.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Button;

// The system's full-screen player screen: shows a player's picture over black, fitted to the
// screen, with a "Done" button that dismisses it. It does not start or stop the player: its
// owner does (the screen only pauses it when dismissed by its button). Main thread only.
class PlayerViewController : public ViewController {
public:
    const std::shared_ptr<MediaPlayer>& player() const { return player_; }
    void setPlayer(std::shared_ptr<MediaPlayer> player);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    Button* doneButton() const { return doneButton_.get(); }
    const std::shared_ptr<PlayerLayer>& playerLayer() const { return playerLayer_; }

private:
    std::shared_ptr<MediaPlayer> player_;
    std::shared_ptr<PlayerLayer> playerLayer_;
    std::shared_ptr<Button> doneButton_;
};

}  // namespace platform
