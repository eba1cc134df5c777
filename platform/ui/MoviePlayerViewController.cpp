/*
 * Makes a player for an address, holds a play request made too early until that player reports
 * ready, and pauses it on destruction.
 */
#include "platform/ui/MoviePlayerViewController.h"

namespace platform {

MoviePlayerViewController::MoviePlayerViewController(const std::string& contentURL) : contentURL_(contentURL) {
    setPlayer(MediaPlayer::create(contentURL));
}

MoviePlayerViewController::~MoviePlayerViewController() {
    if (auto& p = player()) {
        p->pause();
        p->removeObserver(statusObserver_);
    }
}

void MoviePlayerViewController::play() {
    auto& p = player();
    if (!p) return;
    if (p->status() == MediaPlayer::Status::ReadyToPlay) {
        p->play();
        return;
    }
    // A repeated early call adds no second observer, so one token is all the destructor has to
    // remove.
    if (wantsPlay_) return;
    wantsPlay_ = true;
    std::weak_ptr<MediaPlayer> weak = p;
    statusObserver_ = p->addStatusObserver([weak](MediaPlayer::Status status) {
        if (auto player = weak.lock(); player && status == MediaPlayer::Status::ReadyToPlay) player->play();
    });
}

}  // namespace platform
