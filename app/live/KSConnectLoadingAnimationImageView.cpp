/*
 * Plays the loading pictures: show() goes through initView(), which loads them unless they are
 * already running.
 */
#include "app/live/KSConnectLoadingAnimationImageView.h"

#include <string>
#include <vector>

void KSConnectLoadingAnimationImageView::initView() {
    if (isAnimating()) return;
    std::vector<platform::PicturePtr> frames;
    for (int i = 1; i <= kFrameCount; ++i)
        if (auto picture = platform::Picture::named("wifi_loading" + std::to_string(i))) frames.push_back(picture);
    setAnimationImages(frames);
    // Counts only the pictures found, so the pace holds: 16 pictures last 1.28 s, 15 last 1.2 s.
    setAnimationDuration(static_cast<double>(frames.size()) * kFrameDuration);
    startAnimating();
}

void KSConnectLoadingAnimationImageView::show() {
    setHidden(false);
    initView();
    if (!isAnimating()) startAnimating();
}

void KSConnectLoadingAnimationImageView::hide() {
    setHidden(true);
    stopAnimating();
}
