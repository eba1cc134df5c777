/*
 * Builds a modal card entirely in its constructor, scaled from a 375 by 667 layout. The cover is
 * itself a control, so a tap on it and both buttons end in miss(), which takes the view off its
 * parent. The buttons differ only in that actionRemind first stores a flag in the user defaults.
 */
#include "settings/KSAdasTipsView.h"

#include "foundation/UIDeviceDeviceInfo.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextView.h"

using namespace platform;

KSAdasTipsView::KSAdasTipsView() : Control(Rect(0, 0, Screen::bounds().width, Screen::bounds().height)) {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    // Card sizes use the height factor k in both directions, which keeps the card's proportions;
    // fonts use the width factor f. At 375 by 667 both are 1 and the card is 300 by 380 at (37.5,
    // 143.5).
    const double k = H / 667, f = W / 375;
    const double c = 300 * k, h = 380 * k;
    setBackgroundColor(Color::blackColor().withAlpha(0.3));
    setAccessibilityIdentifier("adas.card");
    addAction(TouchUpInside, [this](Control&) { miss(); }, this);

    auto card = std::make_shared<View>(Rect(W / 2 - c / 2, H / 2 - h / 2, c, h));
    card->setBackgroundColor(Color::whiteColor());
    card->layer().setCornerRadius(10);
    card->setClipsToBounds(true);
    addSubview(card);

    // Each language names its own picture.
    auto picture = std::make_shared<ImageView>(Rect(0, 0, c, 150 * k));
    picture->setImage(Picture::named(Localization::string("adas_tips")));
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    card->addSubview(picture);

    const bool small = UIDeviceDeviceInfo::isIphone4Size();
    // The text starts below the picture, which is 150 * k high, with 35 * k free on either side.
    auto text = std::make_shared<TextView>(Rect(35 * k, 150 * k + (small ? 20 : 25) * k, c - 70 * k,
                                                125 * k + (small ? 10 : 0)));
    text->setUserInteractionEnabled(false);
    text->setText(Localization::string("setting_adas_tips"));
    text->textColor = Color::blackColor().withAlpha(0.8);
    text->setFont(Font::systemFont((small ? 13 : 14) * f));
    card->addSubview(text);

    auto line = [&](const Rect& r) {
        auto v = std::make_shared<View>(r);
        v->setBackgroundColor(Color::blackColor().withAlpha(0.1));
        card->addSubview(v);
    };
    // The first line is centred, with 27.5 * k on both sides (27.5 + 245 + 27.5 = 300). The second
    // stands between the two buttons.
    line(Rect(27.5 * k, h - 50 * k, 245 * k, 1));
    line(Rect(c / 2, h - 33.5 * k, 1, 16.5 * k));

    auto button = [&](double x, const char* key, Color color, Color highlighted, const char* id,
                      std::function<void()> action) {
        // Each button takes half the card's width and starts just below the line. It reaches 1
        // past the card's bottom edge, where the card clips it.
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect(x, h - 50 * k + 1, c / 2, 50 * k));
        b->setTitle(Localization::string(key));
        b->setTitleColor(color);
        b->setTitleColor(highlighted, StateHighlighted);
        b->titleLabel().setFont(Font::systemFont(14 * f));
        b->setAccessibilityIdentifier(id);
        b->addAction(TouchUpInside, [action](Control&) { action(); }, this);
        card->addSubview(b);
    };
    button(0, "setting_adas_remind_no", Color::blackColor().withAlpha(0.8), Color::blackColor().withAlpha(0.3),
           "adas.remind-no", [this] { actionRemind(); });
    button(c / 2, "setting_adas_remind_again", Color::rgb255(29, 73, 123), Color::rgb255(29, 73, 123, 0.5),
           "adas.remind-again", [this] { actioUse(); });
}

// Removal may release the last owner of this view, so nothing should use its members afterwards.
// actionRemind therefore saves the flag first.
void KSAdasTipsView::miss() { removeFromSuperview(); }

void KSAdasTipsView::actionRemind() {
    auto& defaults = UserDefaults::standard();
    defaults.setBool(kRemindOrNotKey, true);
    defaults.synchronize();
    miss();
}

void KSAdasTipsView::actioUse() { miss(); }
