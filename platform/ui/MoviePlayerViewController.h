#pragma once
#include <memory>
#include <string>

#include "platform/ui/PlayerViewController.h"

namespace platform {

// The older systems' full-screen movie player screen: made for an address, it makes its own
// player, which starts as soon as it is ready once play() was asked for. Main thread only.
class MoviePlayerViewController : public PlayerViewController {
public:
    explicit MoviePlayerViewController(const std::string& contentURL);
    ~MoviePlayerViewController() override;

    const std::string& contentURL() const { return contentURL_; }
    const std::shared_ptr<MediaPlayer>& moviePlayer() const { return player(); }
    // Plays now when ready, else as soon as the player reports ready.
    void play();

private:
    std::string contentURL_;
    bool wantsPlay_ = false;
    MediaPlayer::Token statusObserver_ = 0;
};

}  // namespace platform
