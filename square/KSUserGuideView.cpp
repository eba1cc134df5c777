/*
 * Lays a dark strip with a text and a downward arrow along the bottom 100 points of a control's
 * frame.
 */
#include "square/KSUserGuideView.h"

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSUserGuideView::KSUserGuideView(const Rect& frame) : Control(frame) {
    const double w = Screen::bounds().width;
    setAccessibilityIdentifier("square-hint");
    auto strip = make<View>(Rect(0, frame.size.height - 100, w, 100));
    strip->setBackgroundColor(Color::white(0, 0.8));
    // The strip takes no touches, so a tap on it reaches the control itself.
    strip->setUserInteractionEnabled(false);
    auto label = make<Label>(Rect(0, 5, w, 50));
    label->setText(Localization::string("square_touch_key_connect_recorder"));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFont(15));
    label->setNumberOfLines(0);
    strip->addSubview(label);
    auto arrow = make<ImageView>(Picture::named("icon_arrow_downward"));
    // Centred: at a width of 375 it runs from 176.5 to 198.5, starting where the label ends (5 +
    // 50).
    arrow->setFrame(Rect(w / 2 - 11, 55, 22, 22));
    strip->addSubview(arrow);
    addSubview(strip);
}
