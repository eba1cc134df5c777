/*
 * Lays out a dimmed overlay with a centred card that shows release notes above two buttons. The
 * constructor builds the subviews once, in sizes taken from the screen; a later frame change only
 * moves the card. The later button and the overlay's own touch both end in miss(), which takes the
 * view off its parent. The download button gets no action here, so its owner attaches one and
 * decides when the card goes.
 */
#include "firmware/KSFirmWareUpdateTipsView.h"

#include "foundation/UIDeviceDeviceInfo.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextView.h"

using platform::Rect;

KSFirmWareUpdateTipsView::KSFirmWareUpdateTipsView(const std::string& title) {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    // Lengths scale with the screen's height alone, so the card keeps its 300:410 shape, while the
    // fonts below scale with the width. At a height of 667, k is 1 and the card is 300 by 410; at
    // 568, k is about 0.85 and it is about 255 by 349.
    const double B = 300 * H / 667, A = 410 * H / 667, C = 150 * H / 667, k = H / 667;
    const bool small = UIDeviceDeviceInfo::isIphone4Size();
    setBackgroundColor(platform::Color::rgb(0, 0, 0, 0.3));

    card_ = std::make_shared<platform::View>(Rect(0, 0, B, A));
    card_->setCenter({W / 2, H / 2});
    card_->setBackgroundColor(platform::Color::whiteColor());
    card_->layer().setCornerRadius(10);
    card_->setClipsToBounds(true);
    addSubview(card_);

    auto picture = std::make_shared<platform::ImageView>(Rect(0, 0, B, C));
    picture->setImage(platform::Picture::named("picjiao"));
    card_->addSubview(picture);

    auto heading = std::make_shared<platform::Label>(Rect(35 * k, C + 20 * k, B - 70 * k, 30 * k));
    heading->setText(platform::Localization::string("square_find_new_firmware"));
    heading->setTextAlignment(platform::TextAlignment::Center);
    heading->setFont(platform::Font::named("Helvetica-Bold", 15 * W / 375).value_or(platform::Font::boldSystemFont(15 * W / 375)));
    heading->setTextColor(platform::Color::rgb(0, 0, 0, 0.8));
    card_->addSubview(heading);

    // The small layout starts the notes 5k higher and adds 10 fixed points. At a height of 480 (k
    // about 0.72) they end about 136 points below the picture instead of 130, still above the
    // rule.
    notes_ = std::make_shared<platform::TextView>(small ? Rect(35 * k, C + 50 * k, B - 70 * k, 125 * k + 10)
                                                        : Rect(35 * k, C + 55 * k, B - 70 * k, 125 * k));
    notes_->setFont(platform::Font::systemFont((small ? 13 : 14) * W / 375));
    notes_->editable = false;
    notes_->textColor = platform::Color::rgb(0, 0, 0, 0.8);
    notes_->setText(title);
    notes_->setAccessibilityIdentifier("firmware.tips.notes");
    card_->addSubview(notes_);

    auto rule = std::make_shared<platform::View>(Rect(27.5 * k, A - 50 * k, 245 * k, 1));
    rule->setBackgroundColor(platform::Color::rgb(0, 0, 0, 0.1));
    card_->addSubview(rule);
    auto divider = std::make_shared<platform::View>(Rect(B / 2, A - 33.5 * k, 1, 16.5 * k));
    divider->setBackgroundColor(platform::Color::rgb(0, 0, 0, 0.1));
    card_->addSubview(divider);

    // Both buttons start one point under the rule and are 50k tall, so they reach one point past
    // the card's bottom edge; the card's clipping cuts that off.
    auto later = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, A - 50 * k + 1, B / 2, 50 * k));
    later->setTitle(platform::Localization::string("camera_wait_said"));
    later->setTitleColor(platform::Color::rgb(0, 0, 0, 0.8), platform::StateNormal);
    later->setTitleColor(platform::Color::rgb(0, 0, 0, 0.3), platform::StateHighlighted);
    later->titleLabel().setFont(platform::Font::systemFont(14 * W / 375));
    later->setAccessibilityIdentifier("firmware.tips.later");
    auto* self = this;
    // The view owns this closure through its button, so it captures a plain pointer: a shared one
    // would make the view keep itself alive, and shared_from_this() cannot be used inside a
    // constructor anyway.
    later->addAction(platform::TouchUpInside, [self](platform::Control&) { self->actionRemind(); });
    card_->addSubview(later);

    downloadButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(B / 2, A - 50 * k + 1, B / 2, 50 * k));
    downloadButton_->setTitle(platform::Localization::string("square_download_at_once"));
    downloadButton_->setTitleColor(platform::Color::rgb255(29, 73, 123), platform::StateNormal);
    downloadButton_->setTitleColor(platform::Color::rgb255(29, 73, 123, 0.5), platform::StateHighlighted);
    downloadButton_->titleLabel().setFont(platform::Font::systemFont(14 * W / 375));
    downloadButton_->setAccessibilityIdentifier("firmware.tips.download");
    card_->addSubview(downloadButton_);

    addAction(platform::TouchUpInside, [self](platform::Control&) { self->miss(); });
}

void KSFirmWareUpdateTipsView::setFrame(const Rect& frame) {
    platform::Control::setFrame(frame);
    // The card keeps its size and is only centred again: a 375 by 667 frame puts its centre at
    // (187.5, 333.5).
    if (card_) card_->setCenter({frame.width() / 2, frame.height() / 2});
}

void KSFirmWareUpdateTipsView::miss() {
    // Kept alive until the touch that removes it has finished.
    auto keep = shared_from_this();
    removeFromSuperview();
    // The closure is empty because only its capture matters: it holds a reference until the main
    // loop runs it, after the current handler has returned.
    platform::RunLoop::main().post([keep] {});
}
void KSFirmWareUpdateTipsView::actionRemind() { miss(); }
void KSFirmWareUpdateTipsView::actionDownload() { miss(); }
