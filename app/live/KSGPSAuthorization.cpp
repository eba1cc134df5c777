/*
 * Places the picture and the label side by side, once, from the frame given to the constructor;
 * nothing here lays them out again if that frame changes.
 */
#include "app/live/KSGPSAuthorization.h"

#include "platform/Bundle.h"
#include "platform/Device.h"

using platform::Rect;

KSGPSAuthorization::KSGPSAuthorization(const Rect& frame) : View(frame) {
    setBackgroundColor(platform::Color::white(178.0 / 255));
    initUI();
}

void KSGPSAuthorization::initUI() {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    const double w = frame().width(), h = frame().height();
    imageView_ = std::make_shared<platform::ImageView>(platform::Picture::named("gps"));
    const platform::Size s = imageView_->frame().size;
    imageView_->setFrame(Rect(W * 50 / 414, (h - s.height) / 2 + H * 2 / 736, s.width, s.height));
    addSubview(imageView_);

    // The label takes what the picture leaves, less a right margin equal to the picture's left
    // one: with screen and strip 414 wide, a 20-point picture would end at 70 and leave the label
    // 414 - 70 - 50 = 294.
    const double left = imageView_->frame().maxX();
    label_ = std::make_shared<platform::Label>(Rect(left, 0, w - left - W * 50 / 414, h));
    label_->setText(platform::Localization::string("camera_open_gps_adas_better"));
    label_->setTextColor(platform::Color::whiteColor());
    label_->setTextAlignment(platform::TextAlignment::Center);
    label_->setNumberOfLines(1);
    label_->setAdjustsFontSizeToFitWidth(true);
    addSubview(label_);
}
