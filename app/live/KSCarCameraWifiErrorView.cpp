/*
 * Builds a fixed set of labels and buttons once, in the constructor, and afterwards only changes
 * their text, pictures and visibility. Positions are fractions of the screen's height with 736 as
 * the base, so the layout keeps its proportions on other heights. setLinkErrorType() is the one
 * entry point for a change of look, and it shares setWiFiImages() with the construction. Until its
 * first call the overlay has the look of an unlisted type, so an owner who wants the hint shown
 * has to pass 0 explicitly.
 */
#include "app/live/KSCarCameraWifiErrorView.h"

#include <algorithm>

#include "foundation/KSFileUtilPlus.h"
#include "platform/Bundle.h"
#include "platform/Device.h"

using platform::Color;
using platform::Rect;

namespace {
const Color kMessageRed = Color::rgb255(230, 20, 80);
const Color kLinkBlue = Color::rgb255(29, 73, 123);
}  // namespace

KSCarCameraWifiErrorView::KSCarCameraWifiErrorView(const Rect& frame) : View(frame) {
    initUI();
    setBackgroundColor(Color::white(250.0 / 255));
}

void KSCarCameraWifiErrorView::initUI() {
    // The sizes come from the screen, not from the frame passed in. At H = 736 the title's box
    // runs from y = 100 to 180.
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;

    titleLabel_ = std::make_shared<platform::Label>(Rect(0, H * 100 / 736, W, H * 80 / 736));
    titleLabel_->setTextColor(kMessageRed);
    titleLabel_->setFont(platform::Font::systemFont(18));
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setText(platform::Localization::string("camera_connect_recorder_click_network"));
    addSubview(titleLabel_);

    // Left-aligned, but starting where the same line centred would start.
    const std::string hint = platform::Localization::string("camera_connect_recorder_click_wifi_remind");
    const platform::Font hintFont = platform::Font::systemFont(16);
    // A hint longer than the screen is wide wraps onto its second line instead of running off.
    const double tw = std::min(KSFileUtilPlus::sizeWithFont(hintFont, hint).width, W - 30);
    // At W = 414 a hint 300 wide starts at (414 - 300 + 30) / 2 = 72; one at the limit of 384
    // starts at 30 and ends at the right edge. The box begins 15/736 of the height above the
    // title's bottom, so the two boxes overlap slightly.
    detailLabel_ = std::make_shared<platform::Label>(
        Rect((W - tw + W * 30 / 414) / 2, titleLabel_->frame().maxY() - H * 15 / 736, tw, H * 80 / 736));
    detailLabel_->setTextColor(kMessageRed);
    detailLabel_->setFont(hintFont);
    detailLabel_->setTextAlignment(platform::TextAlignment::Left);
    detailLabel_->setNumberOfLines(2);
    detailLabel_->setText(hint);
    detailLabel_->setHidden(true);
    addSubview(detailLabel_);

    // A missing picture gives a zero size instead of a null access. Width and height are both
    // scaled by H / 736, which keeps the picture's proportions.
    auto wifi = platform::Picture::named("icon_wifilink_nor");
    const platform::Size s = wifi ? wifi->size() : platform::Size{};
    switchWiFiButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                           Rect(0, 0, s.width * H / 736, s.height * H / 736));
    switchWiFiButton_->setCenter({W / 2, H * 380 / 736});
    switchWiFiButton_->setAccessibilityIdentifier("live.wifi_error.wifi");
    // Needs switchWiFiButton_ to exist already, so it comes after the button is made.
    setWiFiImages(false);
    addSubview(switchWiFiButton_);

    connectButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, 120, 44));
    connectButton_->setCenter({W / 2, H - H * 200 / 736});
    connectButton_->setImage(platform::Picture::named("guide_ic_wenhao_nor_"), platform::StateNormal);
    connectButton_->setImage(platform::Picture::named("guide_ic_wenhao_pre_"), platform::StateHighlighted);
    connectButton_->setTitle(platform::Localization::string("camera_connect_tutorial"));
    connectButton_->setTitleColor(kLinkBlue, platform::StateNormal);
    connectButton_->setTitleColor(kLinkBlue.withAlpha(0.6), platform::StateHighlighted);
    connectButton_->setAccessibilityIdentifier("live.wifi_error.tutorial");
    addSubview(connectButton_);
}

void KSCarCameraWifiErrorView::setWiFiImages(bool retry) {
    const std::string base = retry ? "icon_wifilink_try_" : "icon_wifilink_";
    // The pictures fill the button, which is their size scaled to the screen's height.
    switchWiFiButton_->setBackgroundImage(platform::Picture::named(base + "nor"), platform::StateNormal);
    switchWiFiButton_->setBackgroundImage(platform::Picture::named(base + "pre"), platform::StateHighlighted);
}

// First goes back to two lines, no hint and the network message, then applies what the type
// changes. Without that reset, going from 0 to 2 would leave the hint visible and the title on one
// line.
void KSCarCameraWifiErrorView::setLinkErrorType(std::int64_t type) {
    linkErrorType_ = type;
    titleLabel_->setNumberOfLines(2);
    detailLabel_->setHidden(true);
    const char* message = "camera_connect_recorder_click_network";
    bool retry = false;
    switch (type) {
        case 0:
            titleLabel_->setNumberOfLines(1);
            detailLabel_->setHidden(false);
            break;
        case 1:
            message = "camera_connect_recorder_click_to_connect";
            retry = true;
            break;
        case 2:
            message = "camera_connect_failed_restart";
            retry = true;
            break;
        // An unlisted type is still stored and keeps the values set before the switch.
        default: break;
    }
    titleLabel_->setText(platform::Localization::string(message));
    setWiFiImages(retry);
}
