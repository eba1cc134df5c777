#include "app/live/KSConnectView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LiveViewsFixture.h"
#include "app/live/KSConnectLoadingAnimationImageView.h"
#include "foundation/KSFileUtilPlus.h"
#include "platform/Bundle.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/ui/TestDriver.h"

using platform::Color;
using platform::Picture;
using platform::Rect;
using platform::TestDriver;

namespace {

using platform::L;

class KSConnectViewTest : public LiveViewsFixture {
protected:
    void SetUp() override {
        LiveViewsFixture::SetUp();
        platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_7F3A"),
                                                                   std::string("a4:2b:b0:c1:22:33")));
    }
    std::shared_ptr<KSConnectView> makePanel() {
        auto s = platform::Screen::bounds();
        return std::make_shared<KSConnectView>(Rect(0, 0, s.width, s.height));
    }
    // The guide link's size as the panel measures it.
    static platform::Size guideSize(const std::string& key) {
        return KSFileUtilPlus::truelySizeWithFont(platform::Font::systemFont(18), L(key));
    }
};

}  // namespace

// The view tree as built, on the 375 x 667 screen (R = 1) and the 414 x 736 one (R = 628 / 559).
TEST_F(KSConnectViewTest, BuildsItsAreasToTheScreen) {
    struct Case {
        double W, H;
    };
    for (Case c : {Case{375, 667}, Case{414, 736}}) {
        SCOPED_TRACE(c.W);
        setScreen(c.W, c.H);
        const double R = (c.H - 108) / 559;
        auto panel = makePanel();
        EXPECT_EQ(panel->backgroundColor(), Color::white(250.0 / 255));
        EXPECT_RECT_NEAR(panel->titleImgView().frame(), 0, 0, c.W, 64);
        EXPECT_EQ(panel->titleImgView().image(), Picture::named("root_navbar_bg_red"));
        EXPECT_RECT_NEAR(panel->titleLabel().frame(), 0, 20, c.W, 44);
        EXPECT_EQ(panel->titleLabel().text(), L("camera_connect_title"));
        EXPECT_TRUE(panel->titleLabel().font().bold);
        EXPECT_EQ(panel->titleLabel().font().pointSize, 18);
        EXPECT_RECT_NEAR(panel->connectDisplayView().frame(), 0, 64, c.W, 200 * R);
        EXPECT_RECT_NEAR(panel->displayLabel().frame(), 0, 200 * R - c.H * 60 / 667 - 20 * R, c.W, c.H * 60 / 667);
        EXPECT_EQ(panel->displayLabel().numberOfLines(), 2);
        EXPECT_RECT_NEAR(panel->connectControlView().frame(), 0, 64 + 200 * R, c.W, c.H - 64 - 200 * R);
        // The Wi-Fi settings picture (220 x 120) scaled to the screen, centred, hidden until state 0.
        const double w1 = 220 * c.W / 375;
        EXPECT_RECT_NEAR(panel->wifiRemindImgView().frame(), (c.W - w1) / 2, 20 * R, w1, 120 * c.H / 667);
        EXPECT_TRUE(panel->wifiRemindImgView().isHidden());
        const double labelY = 20 * R + 120 * c.H / 667 + 10 * R;
        EXPECT_NEAR(panel->wifiRemindLabel().frame().y(), labelY, 1e-3);
        EXPECT_NEAR(panel->wifiRemindLabel().frame().midX(), c.W / 2, 1e-3);
        // Nothing of a state yet: zero frames for the picture and the buttons.
        EXPECT_EQ(panel->connectBtn().frame(), Rect());
        EXPECT_EQ(panel->guideBtn().frame(), Rect());
        EXPECT_EQ(panel->animationImgView().frame(), Rect());
        EXPECT_EQ(panel->connectBtn().buttonType(), platform::ButtonType::System);
    }
}

// Each state's text, picture, colours, header, button and guide link (375 x 667, so R = 1
// and no scaling: the go button is its natural 240 x 44).
TEST_F(KSConnectViewTest, EachStateHasItsLook) {
    struct Case {
        std::int64_t state;
        const char* textKey;
        const char* picture;
        std::optional<std::string> buttonKey;  // nothing: the Wi-Fi name
        Color titleColour;
        bool enabled;
        bool settingsShown;
        const char* guideKey;  // null: hidden
        bool dark;
    };
    const Case cases[] = {
        {0, "camera_connect_switch_wifi_remind", "wifi_loading1", "camera_connect_go_right", Color::whiteColor(), true,
         true, "camera_connect_tutorial", false},
        {1, "camera_connect_connecting", "wifi_loading1", std::nullopt, Color::blackColor(), false, false, nullptr,
         false},
        {2, "camera_connect_check_wifi_link", "icon_link_wrong", "camera_connect_try_again", Color::whiteColor(), true,
         false, "camera_connect_tutorial_read", true},
        {3, "camera_connect_cut_off", "icon_linkbreak", "camera_connect_join_again", Color::whiteColor(), true, false,
         nullptr, true},
        {4, "camera_recorder_emergency_recording", "icon_link_wrong", "camera_connect_try_again", Color::whiteColor(),
         true, false, "camera_connect_tutorial_read", true},
    };
    auto panel = makePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        panel->setConnectStatus(c.state);
        EXPECT_EQ(panel->connectStatus(), c.state);
        EXPECT_EQ(panel->displayLabel().text(), L(c.textKey));

        auto picture = Picture::named(c.picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(panel->animationImgView().image(), picture);
        EXPECT_FALSE(panel->animationImgView().isHidden());
        EXPECT_RECT_NEAR(panel->animationImgView().frame(), (375 - picture->size().width) / 2, 20,
                         picture->size().width, picture->size().height);
        EXPECT_EQ(panel->animationImgView().isAnimating(), c.state == 1);

        auto& button = panel->connectBtn();
        EXPECT_FALSE(button.isHidden());
        EXPECT_EQ(button.isEnabled(), c.enabled);
        EXPECT_EQ(button.titleForState(platform::StateNormal), c.buttonKey ? L(*c.buttonKey) : "ZU_CarCam_7F3A");
        EXPECT_EQ(button.titleColorForState(platform::StateNormal), c.titleColour);
        EXPECT_EQ(button.titleColorForState(platform::StateHighlighted), c.titleColour);
        const char* normal = c.state == 1 ? "icon_ssid_bg" : "icon_btn_go_nor";
        const char* pressed = c.state == 1 ? "icon_ssid_bg" : "icon_btn_go_pre";
        EXPECT_EQ(button.backgroundImage(platform::StateNormal), Picture::named(normal));
        EXPECT_EQ(button.backgroundImage(platform::StateHighlighted), Picture::named(pressed));
        if (c.state != 0) EXPECT_RECT_NEAR(button.frame(), 67.5, 60, 240, 44);

        EXPECT_EQ(panel->wifiRemindImgView().isHidden(), !c.settingsShown);
        EXPECT_EQ(panel->wifiRemindLabel().isHidden(), !c.settingsShown);
        EXPECT_EQ(panel->titleImgView().image(), Picture::named(c.dark ? "root_navbar_bg_red2" : "root_navbar_bg_red"));
        EXPECT_EQ(panel->connectDisplayView().backgroundColor(),
                  c.dark ? Color::rgb255(151, 13, 53) : Color::rgb255(230, 20, 80));

        auto& guide = panel->guideBtn();
        EXPECT_EQ(guide.isHidden(), c.guideKey == nullptr);
        if (c.guideKey) {
            auto title = guide.attributedTitleForState(platform::StateNormal);
            ASSERT_TRUE(title);
            EXPECT_EQ(title->string(), L(c.guideKey));
            auto look = title->attributesAt(title->length() - 1);
            EXPECT_TRUE(look.underline);
            EXPECT_EQ(look.color, Color::rgb255(230, 20, 80));
            EXPECT_EQ(guide.attributedTitleForState(platform::StateHighlighted), title);
            const auto s = guideSize(c.guideKey);
            const double gap = c.state == 0 ? 20 : 35;
            EXPECT_RECT_NEAR(guide.frame(), (375 - (s.width + 15)) / 2, button.frame().maxY() + gap, s.width + 15,
                             s.height);
        }
    }
}

// State 0 stacks the settings picture, its hint, the go button and the guide link; on the
// 480-point screen the link sits right under the button.
TEST_F(KSConnectViewTest, NotOnTheCameraWiFiStacksItsPartsDownTheControlArea) {
    for (double H : {667.0, 480.0}) {
        SCOPED_TRACE(H);
        setScreen(H == 480 ? 320 : 375, H);
        const double W = platform::Screen::bounds().width, R = (H - 108) / 559;
        auto panel = makePanel();
        panel->setConnectStatus(KSConnectView::NeedSwitchWiFi);
        const Rect hint = panel->wifiRemindLabel().frame();
        EXPECT_RECT_NEAR(panel->connectBtn().frame(), (W - 240) / 2, hint.maxY() + 20 * R, 240, 44);
        const double below = H > 480 ? 20 * R : 0;
        EXPECT_NEAR(panel->guideBtn().frame().y(), panel->connectBtn().frame().maxY() + below, 1e-3);
        // Nothing runs off the side of the screen.
        EXPECT_GE(hint.x(), 0);
        EXPECT_LE(hint.maxX(), W);
    }
}

// State 3 is the one whose button is scaled to the screen.
TEST_F(KSConnectViewTest, CutOffScalesItsButtonToTheScreen) {
    setScreen(414, 736);
    auto panel = makePanel();
    panel->setConnectStatus(KSConnectView::CutOff);
    const double R = 628.0 / 559, w = 240 * 414 / 375.0, h = 44 * 736 / 667.0;
    EXPECT_RECT_NEAR(panel->connectBtn().frame(), (414 - w) / 2, 60 * R, w, h);
    panel->setConnectStatus(KSConnectView::ConnectFailed);
    EXPECT_RECT_NEAR(panel->connectBtn().frame(), (414 - 240) / 2.0, 60 * R, 240, 44);
    // The picture: x from its natural width, its size scaled.
    EXPECT_RECT_NEAR(panel->animationImgView().frame(), (414 - 110) / 2.0, 20 * R, 110 * 414 / 375.0,
                     90 * 736 / 667.0);
}

// The Wi-Fi animation plays only in state 1, 0.08 s a picture, and stops at the next state.
TEST_F(KSConnectViewTest, ConnectingAnimatesUntilTheNextState) {
    auto panel = makePanel();
    show(panel);
    int taps = 0;
    panel->connectBtn().addAction(platform::TouchUpInside, [&](platform::Control&) { ++taps; });
    panel->setConnectStatus(KSConnectView::Connecting);
    auto& animation = panel->animationImgView();
    EXPECT_EQ(animation.animationImages().size(), 16u);
    EXPECT_DOUBLE_EQ(animation.animationDuration(), 1.28);
    EXPECT_EQ(animation.currentFrameIndex(), 0);
    advance(0.5);
    EXPECT_EQ(animation.currentFrameIndex(), 6);
    // The button only shows the Wi-Fi name.
    EXPECT_TRUE(TestDriver::tap(panel->connectBtn()));
    EXPECT_EQ(taps, 0);

    panel->setConnectStatus(KSConnectView::ConnectFailed);
    EXPECT_FALSE(animation.isAnimating());
    EXPECT_EQ(animation.image(), Picture::named("icon_link_wrong"));
    EXPECT_TRUE(TestDriver::tap(panel->connectBtn()));
    EXPECT_EQ(taps, 1);
}

// Moving between states: what is hidden keeps its last look; a state outside 0-4 keeps only
// the text (and the settings picture) of the one before.
TEST_F(KSConnectViewTest, LaterStatesKeepWhatTheyDoNotSet) {
    auto panel = makePanel();
    panel->setConnectStatus(KSConnectView::NeedSwitchWiFi);
    const Rect guideFrame = panel->guideBtn().frame();
    const Rect buttonFrame = panel->connectBtn().frame();
    panel->setConnectStatus(KSConnectView::NeedSwitchWiFi);  // again: the same layout
    EXPECT_EQ(panel->connectBtn().frame(), buttonFrame);
    EXPECT_EQ(panel->guideBtn().frame(), guideFrame);

    panel->setConnectStatus(KSConnectView::CutOff);
    EXPECT_TRUE(panel->guideBtn().isHidden());
    EXPECT_EQ(panel->guideBtn().frame(), guideFrame);
    EXPECT_EQ(panel->guideBtn().attributedTitleForState(platform::StateNormal)->string(),
              L("camera_connect_tutorial"));

    panel->setConnectStatus(KSConnectView::NeedSwitchWiFi);
    panel->setConnectStatus(7);
    EXPECT_EQ(panel->connectStatus(), 7);
    EXPECT_EQ(panel->displayLabel().text(), L("camera_connect_switch_wifi_remind"));
    EXPECT_FALSE(panel->wifiRemindImgView().isHidden());
    EXPECT_TRUE(panel->wifiRemindLabel().isHidden());
    EXPECT_TRUE(panel->animationImgView().isHidden());
    EXPECT_TRUE(panel->connectBtn().isHidden());
    EXPECT_TRUE(panel->guideBtn().isHidden());
    EXPECT_EQ(panel->titleImgView().image(), nullptr);
    EXPECT_EQ(panel->connectDisplayView().backgroundColor(), std::nullopt);
}

// Screenshots of the five states: the state's text and button are on the screen, and the
// picture shows the header, the coloured area with white text, and more than flat colour.
TEST_F(KSConnectViewTest, ScreenshotsOfTheFiveStates) {
    const char* textKeys[] = {"camera_connect_switch_wifi_remind", "camera_connect_connecting",
                              "camera_connect_check_wifi_link", "camera_connect_cut_off",
                              "camera_recorder_emergency_recording"};
    auto panel = makePanel();
    show(panel);
    for (int state = 0; state <= 4; ++state) {
        SCOPED_TRACE(state);
        panel->setConnectStatus(state);
        TestDriver::settle();
        auto texts = TestDriver::visibleTexts();
        auto shown = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
        EXPECT_TRUE(shown(L("camera_connect_title"))) << TestDriver::dump();
        EXPECT_TRUE(shown(L(textKeys[state]))) << TestDriver::dump();
        EXPECT_TRUE(shown(panel->connectBtn().currentTitle())) << TestDriver::dump();
        EXPECT_EQ(shown(L("camera_connect_recorder_click_wifi_remind")), state == 0);

        auto image = screenshot(*panel, "KSConnectView_state" + std::to_string(state));
        ASSERT_EQ(image.pixelWidth(), 750);
        ASSERT_EQ(image.pixelHeight(), 1334);
        EXPECT_TRUE(hasDetail(image));
        const bool dark = state >= 2;
        const int r = dark ? 151 : 230, g = dark ? 13 : 20, b = dark ? 53 : 80;
        // The header and the coloured area are mostly the state's red.
        EXPECT_GT(countColour(image, Rect(0, 0, 750, 20), r, g, b), 750 * 20 * 9 / 10);
        EXPECT_GT(countColour(image, Rect(0, 128, 750, 400), r, g, b), 750 * 400 / 2);
        // The state's text is drawn in white over it.
        const Rect label = panel->displayLabel().convertRectTo(panel->displayLabel().bounds(), panel.get());
        EXPECT_GT(countColour(image, Rect(label.x() * 2, label.y() * 2, label.width() * 2, label.height() * 2), 255,
                              255, 255),
                  100);
        // The main button's picture is drawn where the button is.
        const Rect button = panel->connectBtn().convertRectTo(panel->connectBtn().bounds(), panel.get());
        auto edge = image.pixel(static_cast<int>((button.x() + 12) * 2), static_cast<int>(button.midY() * 2));
        if (state == 1) {
            EXPECT_EQ(edge, (platform::Image::RGBA{255, 255, 255, 255}));  // the white Wi-Fi name field
        } else {
            EXPECT_NEAR(edge.r, 230, 12);  // the red go button
            EXPECT_NEAR(edge.g, 20, 12);
        }
    }
}
