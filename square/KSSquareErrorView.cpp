/*
 * Creates a picture and a localized line of text in the constructor and places both around the
 * screen's middle; nothing here lays them out again later.
 */
#include "square/KSSquareErrorView.h"

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSSquareErrorView::KSSquareErrorView(const Rect& frame) : View(frame) {
    const Size screen = Screen::bounds();
    const double w = screen.width, h = screen.height;
    setAccessibilityIdentifier("square-error-view");
    auto picture = make<ImageView>(Picture::named("no_wifi_error"));
    // Half of the width 70 is taken off to centre it. On a screen 568 high it spans 183 to 234 and
    // the text 244 to 274.
    picture->setFrame(Rect(w / 2 - 35, h / 2 - 51 - 50, 70, 51));
    addSubview(picture);
    auto label = make<Label>(Rect(0, h / 2 - 40, w, 30));
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::rgb255(19, 19, 19, 0.4));
    label->setText(Localization::string("square_network_unable_check"));
    addSubview(label);
}
