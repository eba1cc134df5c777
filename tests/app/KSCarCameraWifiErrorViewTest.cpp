/*
 * Builds the Wi-Fi error view at the size of a simulated screen and checks where its parts land
 * and how its look changes with the link error type. The layout test fixes the screen size first,
 * then builds a view and compares frames with values worked out from that size, the picture and
 * the measured hint text. The type test keeps one view and sends it a run of types, so what one
 * type sets can be seen to be undone by the next.
 */
#include "app/live/KSCarCameraWifiErrorView.h"

#include <gtest/gtest.h>

#include "LiveViewsFixture.h"
#include "foundation/KSFileUtilPlus.h"
#include "platform/Bundle.h"

using platform::Picture;
using platform::Rect;

namespace {

using platform::L;

class KSCarCameraWifiErrorViewTest : public LiveViewsFixture {
protected:
    // Takes the frame from the current screen bounds, so a test calls setScreen before this to get
    // another size.
    std::shared_ptr<KSCarCameraWifiErrorView> make() {
        auto s = platform::Screen::bounds();
        return std::make_shared<KSCarCameraWifiErrorView>(Rect(0, 0, s.width, s.height));
    }
    // Texts are compared through L() at the time of the call, so the language must still be the
    // one the view took its text in.
    static void expectLook(const KSCarCameraWifiErrorView& v, const char* key, int lines, bool hint, bool retry) {
        EXPECT_EQ(v.titleLabel().text(), L(key));
        EXPECT_EQ(v.titleLabel().numberOfLines(), lines);
        EXPECT_EQ(v.detailLabel().isHidden(), !hint);
        // The retry flag only changes the name's stem: with it the normal picture is
        // icon_wifilink_try_nor, without it icon_wifilink_nor.
        const std::string base = retry ? "icon_wifilink_try_" : "icon_wifilink_";
        EXPECT_EQ(v.switchWiFiButton().backgroundImage(platform::StateNormal), Picture::named(base + "nor"));
        EXPECT_EQ(v.switchWiFiButton().backgroundImage(platform::StateHighlighted), Picture::named(base + "pre"));
    }
};

}  // namespace

// On a 414 x 736 screen: the message at y 100, 80 high; the Wi-Fi button centred at
// (207, 380); the tutorial button at (207, 536).
TEST_F(KSCarCameraWifiErrorViewTest, LaysItsPartsOutOnTheScreen) {
    setScreen(414, 736);
    auto v = make();
    EXPECT_EQ(v->backgroundColor(), platform::Color::white(250.0 / 255));
    EXPECT_RECT_NEAR(v->titleLabel().frame(), 0, 100, 414, 80);
    EXPECT_EQ(v->titleLabel().textColor(), platform::Color::rgb255(230, 20, 80));
    EXPECT_EQ(v->titleLabel().font().pointSize, 18);
    // The hint starts where its line centred would; a hint too long for one line keeps to the
    // screen and wraps (the English one; the Chinese one fits).
    for (const char* language : {"zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        // Set before make(), so that the new view and the width measured below use the same
        // language.
        platform::Localization::setPreferredLanguages({language});
        auto hinted = make();
        const double tw = KSFileUtilPlus::sizeWithFont(platform::Font::systemFont(16),
                                                       L("camera_connect_recorder_click_wifi_remind"))
                              .width;
        const Rect f = hinted->detailLabel().frame();
        if (std::string(language) == "en") {
            ASSERT_GT(tw, 414 - 30);
            // The width is capped at 384, and x is (30 + 30) / 2 = 30, so the label ends exactly
            // at the screen's right edge, 414.
            EXPECT_RECT_NEAR(f, (30 + 414 * 30 / 414.0) / 2, 165, 414 - 30, 80);
        } else {
            ASSERT_LE(tw, 414 - 30);
            EXPECT_RECT_NEAR(f, (414 - tw + 30) / 2, 165, tw, 80);
        }
    }
    // The loop leaves its last language set; v was built before it, and its button title is
    // compared with L() below.
    platform::Localization::setPreferredLanguages({"en"});
    EXPECT_EQ(v->switchWiFiButton().center(), (platform::Point{207, 380}));
    EXPECT_RECT_NEAR(v->switchWiFiButton().frame(), 132, 305, 150, 150);  // the 150-point picture at H / 736 = 1
    EXPECT_RECT_NEAR(v->connectButton().frame(), 147, 514, 120, 44);
    EXPECT_EQ(v->connectButton().titleForState(platform::StateNormal), L("camera_connect_tutorial"));
    EXPECT_EQ(v->connectButton().titleColorForState(platform::StateNormal), platform::Color::rgb255(29, 73, 123));
    EXPECT_EQ(v->connectButton().titleColorForState(platform::StateHighlighted),
              platform::Color::rgb255(29, 73, 123, 0.6));
    EXPECT_EQ(v->connectButton().image(platform::StateNormal), Picture::named("guide_ic_wenhao_nor_"));
    EXPECT_EQ(v->connectButton().image(platform::StateHighlighted), Picture::named("guide_ic_wenhao_pre_"));

    // The button scales with the screen's height.
    setScreen(375, 667);
    auto small = make();
    EXPECT_NEAR(small->switchWiFiButton().frame().width(), 150 * 667 / 736.0, 1e-6);
    // The centre's height scales too: 667 * 380 / 736 is about 344.4, while x stays at half the
    // width.
    EXPECT_EQ(small->switchWiFiButton().center(), (platform::Point{187.5, 667 * 380 / 736.0}));
}

// Each type's message, its lines, the hint and the Wi-Fi button's pictures; every call
// starts from two lines and no hint.
TEST_F(KSCarCameraWifiErrorViewTest, LinkErrorTypeChoosesTheLook) {
    auto v = make();
    EXPECT_EQ(v->linkErrorType(), 0);
    // A new view reports type 0 but lacks the look that setting 0 gives, which is one line with
    // the hint shown.
    expectLook(*v, "camera_connect_recorder_click_network", 2, false, false);  // as made

    struct Case {
        std::int64_t type;
        const char* key;
        int lines;
        bool hint, retry;
    };
    // Type 0 comes before both 2 and 5, so its single line and visible hint must be reset by the
    // next call. Type 5 shows the network message with the plain pictures, but without the hint.
    for (Case c : {Case{1, "camera_connect_recorder_click_to_connect", 2, false, true},
                   Case{0, "camera_connect_recorder_click_network", 1, true, false},
                   Case{2, "camera_connect_failed_restart", 2, false, true},
                   Case{0, "camera_connect_recorder_click_network", 1, true, false},
                   Case{5, "camera_connect_recorder_click_network", 2, false, false}}) {
        SCOPED_TRACE(c.type);
        v->setLinkErrorType(c.type);
        EXPECT_EQ(v->linkErrorType(), c.type);
        expectLook(*v, c.key, c.lines, c.hint, c.retry);
    }
}
