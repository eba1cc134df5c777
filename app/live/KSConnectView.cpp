/*
 * Builds the connection panel once and rearranges the same views for each state. From top to
 * bottom it has a header, a coloured area with a picture and a message, and a control area with
 * the hint, the main button and the guide link. setConnectStatus() is the way in: it hides the
 * optional parts, shows those the state needs and calls that state's method. That method picks
 * texts, pictures and frames and hands them to setConnectStatusWithDisplayLabelTitle(), which
 * alone writes them into the views. Only the connecting state then starts the animation.
 */
#include "app/live/KSConnectView.h"

#include <algorithm>

#include "app/live/KSConnectLoadingAnimationImageView.h"
#include "foundation/KSFileUtilPlus.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/AttributedString.h"

using platform::Color;
using platform::Picture;
using platform::PicturePtr;
using platform::Rect;
using platform::Size;

namespace {

const Color kRed = Color::rgb255(230, 20, 80);
const Color kDarkRed = Color::rgb255(151, 13, 53);

// The panel's vertical unit: the screen without its bars, in 559ths.
double unitR() { return (platform::Screen::bounds().height - 108) / 559; }

std::string text(const std::string& key) { return platform::Localization::string(key); }
// A picture that can't be found counts as zero-sized, so the layout goes on with an empty frame
// instead of reading a null pointer.
Size naturalSize(const PicturePtr& p) { return p ? p->size() : Size{}; }

}  // namespace

KSConnectView::KSConnectView(const Rect& frame) : View(frame) {
    initConnectUI();
    setBackgroundColor(Color::white(250.0 / 255));
}

KSConnectView::~KSConnectView() = default;

void KSConnectView::initConnectUI() {
    // Sizes follow the screen; the panel's own frame is used only for the control area's height
    // and for centring the settings picture. On a screen 667 high R is (667 - 108) / 559 = 1, at
    // 736 it is about 1.12.
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height, R = unitR();

    auto header = Picture::named("root_navbar_bg_red");
    titleImgView_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, naturalSize(header).height));
    titleImgView_->setImage(header);
    addSubview(titleImgView_);

    // Ends at y = 64, where the coloured area begins. It is added after the header picture so that
    // it is drawn over it.
    titleLabel_ = std::make_shared<platform::Label>(Rect(0, 20, W, 44));
    titleLabel_->setText(text("camera_connect_title"));
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setFont(platform::Font::named("Helvetica-Bold", 18).value_or(platform::Font::boldSystemFont(18)));
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    addSubview(titleLabel_);

    connectDisplayView_ = std::make_shared<platform::View>(Rect(0, 64, W, 200 * R));
    connectDisplayView_->setBackgroundColor(kRed);
    addSubview(connectDisplayView_);

    // Starts with an empty frame because each state brings a picture of its own size; the frame is
    // set together with the picture.
    animationImgView_ = std::make_shared<KSConnectLoadingAnimationImageView>(Rect());
    connectDisplayView_->addSubview(animationImgView_);

    const double displayHeight = connectDisplayView_->frame().height();
    // Leaves 20 * R free below the text. At H = 667 the area is 200 high, so the label runs from
    // 200 - 60 - 20 = 120 to 180.
    displayLabel_ = std::make_shared<platform::Label>(Rect(0, displayHeight - H * 60 / 667 - 20 * R, W, H * 60 / 667));
    displayLabel_->setNumberOfLines(2);
    displayLabel_->setFont(platform::Font::systemFont(15));
    displayLabel_->setTextAlignment(platform::TextAlignment::Center);
    displayLabel_->setTextColor(Color::whiteColor());
    displayLabel_->setAccessibilityIdentifier("live.connect.text");
    connectDisplayView_->addSubview(displayLabel_);

    const double displayBottom = connectDisplayView_->frame().maxY();
    // Takes whatever height the panel has left below the coloured area. The hint and both buttons
    // are its children, so their y values count from its top, not from the panel's.
    connectControlView_ =
        std::make_shared<platform::View>(Rect(0, displayBottom, W, frame().height() - displayBottom));
    addSubview(connectControlView_);

    // Each language names its own picture of the phone's Wi-Fi settings.
    auto settings = Picture::named(text("icon_setting_photo"));
    const Size ss = naturalSize(settings);
    // Width and height are scaled separately, against a base screen of 375 by 667, so the
    // picture's proportions follow the screen's.
    const double w1 = ss.width * W / 375;
    wifiRemindImgView_ =
        std::make_shared<platform::ImageView>(Rect((frame().width() - w1) / 2, 20 * R, w1, ss.height * H / 667));
    wifiRemindImgView_->setImage(settings);
    wifiRemindImgView_->setHidden(true);
    connectControlView_->addSubview(wifiRemindImgView_);

    const std::string remind = text("camera_connect_recorder_click_wifi_remind");
    const platform::Font remindFont = platform::Font::systemFont(12);
    Size ts = KSFileUtilPlus::truelySizeWithFont(remindFont, remind);
    // A hint longer than the screen is wide wraps onto its second line instead of running off.
    ts.width = std::min(ts.width, W - 30);
    // The added 25 * R gives a wrapped second line its room. At W = 375 a long hint is cut to 345
    // wide and starts at x = 15.
    wifiRemindLabel_ = std::make_shared<platform::Label>(
        Rect((W - ts.width) / 2, wifiRemindImgView_->frame().maxY() + 10 * R, ts.width, ts.height + 25 * R));
    wifiRemindLabel_->setText(remind);
    wifiRemindLabel_->setFont(remindFont);
    wifiRemindLabel_->setTextAlignment(platform::TextAlignment::Left);
    wifiRemindLabel_->setNumberOfLines(2);
    wifiRemindLabel_->setTextColor(Color::lightGrayColor());
    connectControlView_->addSubview(wifiRemindLabel_);

    // Neither button gets a frame here, as place and size depend on the state.
    connectBtn_ = std::make_shared<platform::Button>(platform::ButtonType::System);
    connectBtn_->setAccessibilityIdentifier("live.connect.button");
    connectControlView_->addSubview(connectBtn_);

    guideBtn_ = std::make_shared<platform::Button>(platform::ButtonType::Custom);
    // The font has to be set before any state is shown: guideRect() measures the link's title with
    // it.
    guideBtn_->titleLabel().setFont(platform::Font::systemFont(18));
    guideBtn_->setAccessibilityIdentifier("live.connect.guide");
    connectControlView_->addSubview(guideBtn_);
}

// Every change of state starts from the same base, with the animation stopped, the hint and
// buttons hidden and the main button enabled, so nothing of these carries over from the state
// before. Setting Connecting again therefore restarts the animation from its first picture.
void KSConnectView::setConnectStatus(std::int64_t status) {
    connectStatus_ = status;
    animationImgView_->hide();
    wifiRemindLabel_->setHidden(true);
    connectBtn_->setHidden(true);
    guideBtn_->setHidden(true);
    connectBtn_->setEnabled(true);

    // A status outside the known range is stored too, but it gets no buttons, no header picture
    // and no background colour, and no state method runs.
    if (status < NeedSwitchWiFi || status > UrgentRecording) {
        titleImgView_->setImage(nullptr);
        connectDisplayView_->setBackgroundColor(std::nullopt);
        return;
    }
    const bool switchWiFi = status == NeedSwitchWiFi;
    wifiRemindImgView_->setHidden(!switchWiFi);
    wifiRemindLabel_->setHidden(!switchWiFi);
    connectBtn_->setHidden(false);
    // These are the states whose methods pass a guide title. The two have to change together, or
    // the link would appear with the title and frame of an earlier state.
    guideBtn_->setHidden(!(switchWiFi || status == ConnectFailed || status == UrgentRecording));
    connectBtn_->setEnabled(status != Connecting);

    switch (status) {
        case NeedSwitchWiFi: connectNeedSwitchWiFi(); break;
        case Connecting: connecting(); break;
        case ConnectFailed: connectFailed(); break;
        case CutOff: connectCutOff(); break;
        // The range check above has turned other values away, so what arrives here is
        // UrgentRecording.
        default: connectUrgentRecording(); break;
    }
    // Depends on the order of the status values: ConnectFailed and everything above it get the
    // darker header and background. A new state that is not a failure has to be placed below
    // ConnectFailed.
    const bool failed = status >= ConnectFailed;
    titleImgView_->setImage(Picture::named(failed ? "root_navbar_bg_red2" : "root_navbar_bg_red"));
    connectDisplayView_->setBackgroundColor(failed ? kDarkRed : kRed);
}

// Keeps the picture's natural size and centres it across the screen; y is measured inside the
// control area.
Rect KSConnectView::centredButtonRect(const PicturePtr& image, double y) {
    const Size s = naturalSize(image);
    return Rect((platform::Screen::bounds().width - s.width) / 2, y, s.width, s.height);
}

// Adds 15 to the measured width as slack around the title. At a screen width of 375 a title 100
// wide gets a frame 115 wide at x = 130.
Rect KSConnectView::guideRect(const std::string& title, double y) const {
    const Size s = KSFileUtilPlus::truelySizeWithFont(guideBtn_->titleLabel().font(), title);
    return Rect((platform::Screen::bounds().width - (s.width + 15)) / 2, y, s.width + 15, s.height);
}

void KSConnectView::connectNeedSwitchWiFi() {
    const double R = unitR();
    auto go = Picture::named("icon_btn_go_nor");
    // Hangs below the hint, whose frame was fixed at construction, so a taller settings picture or
    // hint pushes the button and the link down with it.
    const Rect button = centredButtonRect(go, wifiRemindLabel_->frame().maxY() + 20 * R);
    const std::string guide = text("camera_connect_tutorial");
    // On the smallest screen the link sits right under the button.
    const double gap = platform::Screen::bounds().height > 480 ? 20 * R : 0;
    connectBtn_->setTitleColor(Color::whiteColor(), platform::StateNormal);
    connectBtn_->setTitleColor(Color::whiteColor(), platform::StateHighlighted);
    setConnectStatusWithDisplayLabelTitle(text("camera_connect_switch_wifi_remind"), Picture::named("wifi_loading1"),
                                          text("camera_connect_go_right"), button, go,
                                          Picture::named("icon_btn_go_pre"), guide,
                                          guideRect(guide, button.maxY() + gap));
}

void KSConnectView::connecting() {
    auto background = Picture::named("icon_ssid_bg");
    // The disabled main button serves as a label with the Wi-Fi name on its picture.
    connectBtn_->setTitleColor(Color::blackColor(), platform::StateNormal);
    connectBtn_->setTitleColor(Color::blackColor(), platform::StateHighlighted);
    setConnectStatusWithDisplayLabelTitle(text("camera_connect_connecting"), Picture::named("wifi_loading1"),
                                          KSCarCameraWiFiUtil::getCurrentWifiSSID(),
                                          centredButtonRect(background, 60 * unitR()), background, background,
                                          std::nullopt, Rect());
    // Has to come after the layout call, which sets the frame and the still first picture that the
    // animation then replaces.
    animationImgView_->show();
}

void KSConnectView::connectFailed() {
    layoutFailure("camera_connect_check_wifi_link", "icon_link_wrong", "camera_connect_try_again", false,
                  "camera_connect_tutorial_read");
}

// The one failure state with a scaled button and without a guide link.
void KSConnectView::connectCutOff() {
    layoutFailure("camera_connect_cut_off", "icon_linkbreak", "camera_connect_join_again", true, std::nullopt);
}

// Differs from connectFailed() only in its message.
void KSConnectView::connectUrgentRecording() {
    layoutFailure("camera_recorder_emergency_recording", "icon_link_wrong", "camera_connect_try_again", false,
                  "camera_connect_tutorial_read");
}

// Shared by the three failure states, which differ in message, picture, button title, button
// scaling and guide link. The button's top is always 60 * R, as the hint and the settings picture
// are hidden in these states.
void KSConnectView::layoutFailure(const std::string& textKey, const std::string& imageName,
                                  const std::string& buttonKey, bool scaled,
                                  const std::optional<std::string>& guideKey) {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height, R = unitR();
    auto go = Picture::named("icon_btn_go_nor");
    Rect button = centredButtonRect(go, 60 * R);
    if (scaled) {
        // Here x is worked out from the scaled width, so the button stays centred. At 414 by 736 a
        // picture of 200 by 50 becomes about 220.8 by 55.2 and starts at x = 96.6.
        const Size s = naturalSize(go);
        button = Rect((W - s.width * W / 375) / 2, 60 * R, s.width * W / 375, s.height * H / 667);
    }
    // Without a key both stay empty, and the empty frame is never applied because the missing
    // title skips that step.
    std::optional<std::string> guide;
    Rect guideFrame;
    if (guideKey) {
        guide = text(*guideKey);
        guideFrame = guideRect(*guide, button.maxY() + 35 * R);
    }
    connectBtn_->setTitleColor(Color::whiteColor(), platform::StateNormal);
    connectBtn_->setTitleColor(Color::whiteColor(), platform::StateHighlighted);
    setConnectStatusWithDisplayLabelTitle(text(textKey), Picture::named(imageName), text(buttonKey), button, go,
                                          Picture::named("icon_btn_go_pre"), guide, guideFrame);
}

// The last step of every state. It does not touch the visibility of the buttons, which
// setConnectStatus() has already decided.
void KSConnectView::setConnectStatusWithDisplayLabelTitle(const std::string& displayText, const PicturePtr& displayImage,
                                                          const std::optional<std::string>& connectBtnTitle,
                                                          const Rect& connectBtnFrame,
                                                          const PicturePtr& connectBtnImageNor,
                                                          const PicturePtr& connectBtnImagePre,
                                                          const std::optional<std::string>& guideBtnTitle,
                                                          const Rect& guideBtnFrame) {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    displayLabel_->setText(displayText);

    // The x position centres the natural width; the size is scaled to the screen.
    const Size d = naturalSize(displayImage);
    // On a screen 375 by 667 the scale is 1 and the picture keeps its natural size.
    animationImgView_->setFrame(Rect((W - d.width) / 2, 20 * unitR(), d.width * W / 375, d.height * H / 667));
    // Undoes the hide() at the start of setConnectStatus(); without it the states that don't
    // animate would show no picture.
    animationImgView_->setHidden(false);
    animationImgView_->setImage(displayImage);

    connectBtn_->setFrame(connectBtnFrame);
    // Title and background are given for the highlighted state as well, so a pressed button keeps
    // its text and gets the pressed picture.
    connectBtn_->setTitle(connectBtnTitle, platform::StateNormal);
    connectBtn_->setTitle(connectBtnTitle, platform::StateHighlighted);
    connectBtn_->setBackgroundImage(connectBtnImageNor, platform::StateNormal);
    connectBtn_->setBackgroundImage(connectBtnImagePre, platform::StateHighlighted);

    // With no title the link keeps its old text and frame, which stays unseen because
    // setConnectStatus() has hidden it for those states.
    if (guideBtnTitle) {
        guideBtn_->setFrame(guideBtnFrame);
        platform::AttributedString link(*guideBtnTitle);
        link.addAttributes(0, link.length(), std::nullopt, kRed, true);
        guideBtn_->setAttributedTitle(link, platform::StateNormal);
        guideBtn_->setAttributedTitle(link, platform::StateHighlighted);
    }
}
