/*
 * Puts a watch-video button and a tap recogniser on the last of the pager's cards. The button, and
 * a tap close enough to the play point, both go through clickPlayVideoButton, which passes the
 * request to the delegate.
 */
#include "settings/KSInstallGuidingView.h"

#include <cmath>

#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ViewController.h"

using namespace platform;

namespace {
std::vector<std::string> installPictures() {
    return {Localization::string("install_guiding1_pic"), Localization::string("install_guiding2_pic"),
            Localization::string("install_guiding3_pic"), "install_guiding4_pic"};
}
}  // namespace

KSInstallGuidingView::KSInstallGuidingView(const Rect&)
    : KSGuideCardPagerView(installPictures(), "setting_install_guiding") {
    auto& card = *cards().back();
    const double cw = cardWidth(), ch = cardHeight();
    playVideoButton_ = std::make_shared<Button>(ButtonType::Custom, Rect((cw - 250) / 2, ch - 70, 250, 35));
    playVideoButton_->setBackgroundImage(Picture::named("btn_nor"));
    playVideoButton_->setBackgroundImage(Picture::named("btn_pre"), StateHighlighted);
    playVideoButton_->setTitle(Localization::string("setting_install_watch_video"));
    playVideoButton_->titleLabel().setFont(Font::systemFont(15));
    playVideoButton_->setAccessibilityIdentifier("install-guide-watch-video");
    playVideoButton_->addAction(TouchUpInside, [this](Control&) { clickPlayVideoButton(); }, this);
    card.addSubview(playVideoButton_);
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { tapImageToPlayVideo(g); });
    card.addGestureRecognizer(tap);
}

// Null once the father controller is gone, as the overlay holds it only weakly.
View* KSInstallGuidingView::hostView() {
    auto father = fatherController.lock();
    return father ? &father->view() : nullptr;
}

void KSInstallGuidingView::clickPlayVideoButton() {
    // Without a live delegate the request is dropped.
    if (auto d = delegate.lock()) d->playView(*this);
}

void KSInstallGuidingView::tapImageToPlayVideo(GestureRecognizer& tap) {
    const Point p = tap.locationInView(tap.view());
    const double cw = cardWidth();
    // The play point lies halfway across the card, and 10 more than that same distance down. With
    // cw = 300 it is (150, 160), so x must lie between 90 and 210 and y between 100 and 220, ends
    // excluded.
    if (std::fabs(p.x - cw / 2) < kPlayTapRadius && std::fabs(p.y - (cw / 2 + 10)) < kPlayTapRadius)
        clickPlayVideoButton();
}
