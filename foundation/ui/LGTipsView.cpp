/*
 * Builds a modal tip from two layers, a translucent black control that fills the view and a
 * centred card above it holding the icon and label. Everything is created once, in initView, which
 * both constructors reach. Nothing here removes the overlay: doubleTap hides it and notifies the
 * delegate, while miss only notifies, leaving the rest to the delegate.
 */
#include "foundation/ui/LGTipsView.h"

#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

using platform::Rect;

LGTipsView::LGTipsView() : LGTipsView(Rect()) {}

LGTipsView::LGTipsView(const Rect& frame) : View(frame) { initView(); }

void LGTipsView::initView() {
    double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    setBackgroundColor(platform::Color::clearColor());
    // A control with no actions: it takes every touch.
    auto dim = std::make_shared<platform::Control>(bounds());
    dim->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    dim->setBackgroundColor(platform::Color::blackColor());
    // The alpha is on the dimming control alone; the card is its sibling, not its child, and so
    // stays opaque.
    dim->setAlpha(0.4);
    addSubview(dim);

    // A sixth of the screen width is left on each side. On a 414 x 736 screen the card is 276 x
    // 120, the icon is centred at (138, 30) and the label fills (0, 50, 276, 60).
    double cw = W - 2 * (W / 6), ch = H * 120 / 736;
    Rect b = bounds();
    card_ = std::make_shared<View>(Rect(b.midX() - cw / 2, b.midY() - ch / 2, cw, ch));
    // All four margins flex while the size stays fixed, so the card keeps its size when the
    // overlay is resized.
    card_->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                               platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
    card_->setBackgroundColor(platform::Color::rgb255(250, 250, 250));
    card_->layer().setCornerRadius(5);
    card_->setClipsToBounds(true);
    addSubview(card_);

    auto icon = std::make_shared<platform::ImageView>(platform::Picture::named("icon_tishi"));
    icon->sizeToFit();
    icon->setCenter({cw * 0.5, ch * 0.25});
    card_->addSubview(icon);

    labelTip_ = std::make_shared<platform::Label>(Rect(0, ch * 0.5 - 10, cw, ch * 0.5));
    labelTip_->setTextColor(platform::Color::rgb255(28, 28, 28));
    labelTip_->setBackgroundColor(platform::Color::clearColor());
    labelTip_->setNumberOfLines(2);
    labelTip_->setTextAlignment(platform::TextAlignment::Center);
    // Falls back to the system font at the same size when the named font is not available.
    labelTip_->setFont(platform::Font::named("DINCond-Regular", 18).value_or(platform::Font::systemFont(18)));
    card_->addSubview(labelTip_);
}

void LGTipsView::doubleTap() {
    // Holds the view alive until the delegate has been told, even if a callback drops the last
    // other reference. The overlay must therefore be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto* d = platform::Application::shared().delegate())
        if (auto w = d->window())
            for (auto& v : std::vector<std::shared_ptr<View>>(w->subviews()))
                if (dynamic_cast<LGTipsView*>(v.get())) v->setHidden(true);
    if (auto d = delegate.lock()) d->tipsView(*this);
}

void LGTipsView::miss() {
    if (auto d = delegate.lock()) d->tipsView(*this);
}
