// The settings root's buttons and rows, its answer to leaving the camera's Wi-Fi, and the
// header picture chosen from the phone's photo library.
#include <algorithm>

#include "SettingsFixture.h"
#include "app/live/KSCarCameraViewController.h"
#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "settings/FrequentlyAskedQuestionsViewController.h"
#include "settings/KSCarCameraAboutViewController.h"
#include "settings/KSCarCameraNewInstallGuidingViewController.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSCarCameraWebViewController.h"
#include "settings/KSFeedBackViewController.h"

namespace settings_e2e {
namespace {

// Runs the settings tab through real taps in a launched app and checks what results: the
// navigation stack, the toasts, the visible texts and the stored header picture. Tests that vary
// region or language start a new app for each case, because both are set before launch(). Most of
// the checks lean on the stack size, where 1 means the root alone and 2 means the root with one
// screen pushed. All waiting goes through the fixture's virtual clock, so an action is followed by
// a settling step before its result is read.
class RootE2ETest : public SettingsFixture {
protected:
    // Brings the stack down to the root however deep it is, so the next tap by identifier finds
    // the root's rows again. The pop itself is not animated, but the clock still moves on for
    // whatever the tap before left running.
    void back() {
        settingsNav()->popToRootViewController(false);
        settleAnimations();
    }
};

// The table separates what the address depends on. Both forum cases are in English and differ only
// by region, yet open different sites. The instructions cases in region US differ only by
// language, en against zh-Hant, and open different guides.
TEST_F(RootE2ETest, EveryButtonAndRowOpensItsScreenByRegionAndLanguage) {
    struct Case {
        const char* region;
        const char* language;
        const char* id;
        const char* type;  // what is pushed
        const char* url;   // the web page's address, when one
        const char* titleKey;
    } cases[] = {
        {"US", "en", "setting-button-setting_forum", "web", "http://www.dashcam-cloud.example/en/", "setting_forum"},
        {"CN", "en", "setting-button-setting_forum", "web",
         "http://bbs.dashcam-cloud.example/forum.php?mod=forumdisplay&fid=54", "setting_forum"},
        {"US", "en", "setting-button-setting_common_problem", "faq", nullptr, nullptr},
        {"US", "en", "setting-row-setting_install_guide", "install", nullptr, nullptr},
        {"US", "en", "setting-row-setting_instructions", "web", "http://www.dashcam-cloud.example/vururura/guide_us.html",
         "setting_instructions"},
        {"US", "zh-Hant", "setting-row-setting_instructions", "web",
         "http://www.dashcam-cloud.example/zu_driving_recorder/guide.html", "setting_instructions"},
        {"CN", "ko", "setting-row-setting_instructions", "web", "http://www.dashcam-cloud.example/vururura/guide_kr.html",
         "setting_instructions"},
        {"US", "en", "setting-row-setting_problem_feedback", "feedback", nullptr, nullptr},
        {"US", "en", "setting-row-setting_about", "about", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.region + " " + c.language);
        // Order matters here: the fixture's hold on the previous case's app is dropped, then the
        // shared application is reset, then region and language are written, and only then is the
        // new app launched. The region written here replaces the "US" that SetUp() stored.
        app.reset();
        platform::Application::resetShared();
        KSUserDefaultsUtils::saveValue(c.region, KSRequestManager::kRegionKey);
        platform::Localization::setPreferredLanguages({c.language});
        launch();
        tapTab(3);
        ASSERT_TRUE(TestDriver::tapIdentifier(c.id)) << TestDriver::dump();
        settleAnimations();
        // Root plus exactly one pushed screen. A fatal assertion leaves the whole test, so the
        // cases after a failing one are not run; the trace names the case that stopped it.
        ASSERT_EQ(settingsNav()->viewControllers().size(), 2u);
        const std::string type = c.type;
        // Only web cases carry url and titleKey. Both are null elsewhere, and L() would build a
        // string from a null pointer, so they must be read in this branch alone.
        if (type == "web") {
            auto page = top<KSCarCameraWebViewController>();
            ASSERT_TRUE(page);
            EXPECT_EQ(page->webURL(), c.url);
            EXPECT_EQ(page->title(), L(c.titleKey));
        } else if (type == "faq") {
            EXPECT_TRUE(top<FrequentlyAskedQuestionsViewController>());
        } else if (type == "install") {
            EXPECT_TRUE(top<KSCarCameraNewInstallGuidingViewController>());
            EXPECT_TRUE(top<KSCarCameraNewInstallGuidingViewController>()->hidesBottomBarWhenPushed());
        } else if (type == "feedback") {
            EXPECT_TRUE(top<KSFeedBackViewController>());
            EXPECT_TRUE(top<KSFeedBackViewController>()->hidesBottomBarWhenPushed());
        } else if (type == "about") {
            EXPECT_TRUE(top<KSCarCameraAboutViewController>());
        }
        back();
    }
}

// The about screen in both regions: the service row's logo stays inside its row, and the
// licence and privacy buttons show their whole titles, descenders included.
TEST_F(RootE2ETest, AboutScreensLogoFitsItsRowAndItsTextButtonsShowWholeTitles) {
    for (auto [region, language] : {std::pair{"US", "en"}, std::pair{"CN", "en"}, std::pair{"CN", "ko"}}) {
        SCOPED_TRACE(std::string(region) + " " + language);
        app.reset();
        platform::Application::resetShared();
        KSUserDefaultsUtils::saveValue(region, KSRequestManager::kRegionKey);
        platform::Localization::setPreferredLanguages({language});
        launch();
        tapTab(3);
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_about"));
        settleAnimations();
        ASSERT_TRUE(top<KSCarCameraAboutViewController>());
        screenshot(std::string("about-") + region + "-" + language + ".png");
        auto* row = TestDriver::find("about-row-1");
        ASSERT_TRUE(row);
        platform::ImageView* logo = nullptr;
        // Looks at the direct subviews of the content view only. Image views without a picture are
        // passed over, and if several have one the last wins.
        for (const auto& v : static_cast<platform::TableViewCell*>(row)->contentView().subviews())
            if (auto* image = dynamic_cast<platform::ImageView*>(v.get()); image && image->image()) logo = image;
        ASSERT_TRUE(logo);
        // The logo lies in the content view and the row in the table, so both rectangles are
        // converted to the same outer coordinates before they are compared.
        const auto rowRect = row->convertRectTo(row->bounds(), nullptr);
        const auto logoRect = logo->convertRectTo(logo->bounds(), nullptr);
        EXPECT_GE(logoRect.y(), rowRect.y());
        // For a row from y 100 to 144 the logo may reach down to 143.5 at most.
        EXPECT_LE(logoRect.maxY(), rowRect.maxY() - 0.5);  // above the separator
        // The row's title ends before the logo.
        const auto& rowTitle = static_cast<platform::TableViewCell*>(row)->textLabel();
        // The end of the words is the label's left edge plus the width its text needs, since the
        // label's own frame may be wider than the text. With x 15 and a text 80 wide, the logo
        // must start at 95 or further right.
        EXPECT_LE(rowTitle.convertRectTo(rowTitle.bounds(), nullptr).x() + rowTitle.sizeThatFits({0, 0}).width, logoRect.x())
            << rowTitle.text();
        for (const char* id : {"about-license", "about-privacy"}) {
            // The cast gives null both for a missing view and for one that is not a button, so the
            // assertion below covers the two.
            auto* button = dynamic_cast<platform::Button*>(TestDriver::find(id));
            ASSERT_TRUE(button) << id;
            const auto& title = button->titleLabel();
            // The label must be at least as tall as its text asks for; a shorter frame would cut
            // the descenders.
            EXPECT_GE(title.frame().height(), title.sizeThatFits({0, 0}).height) << id;
        }
        settingsNav()->popToRootViewController(false);
        settleAnimations();
    }
}

// Two entrances that need a camera, tried without one: both must leave the stack at the root and
// explain themselves with different texts. The second is reached by calling the table's selection
// method directly, as a hidden row offers nothing to tap; rows count from zero, so row 4 of
// section 1 is the fifth.
TEST_F(RootE2ETest, CameraSettingsAndTheGpsTestNeedTheCameraAndSayWhyNot) {
    launch();
    tapTab(3);
    // No camera known in this run.
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-button-setting_recorder_setting"));
    settleAnimations();
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
    // The whole list is compared, so a second toast or a repeated one fails as well.
    EXPECT_EQ(toasts(), std::vector<std::string>{L("setting_connect_recorder")});
    platform::RunLoop::main().advance(std::chrono::seconds(3));  // the toast goes
    TestDriver::settle();
    // The hidden fifth row: the GPS test needs the event socket.
    root()->didSelectRow(*root()->tableView(), platform::IndexPath::forRow(4, 1));
    TestDriver::settle();
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
    EXPECT_TRUE(toastShows(L("setting_connect_driving_recorder_first")));
}

TEST_F(RootE2ETest, LeavingTheCamerasWiFiWithCameraSettingsStackedGoesBackWithAToast) {
    launch();
    tapTab(3);
    auto rootScreen = root();
    // The stack is set by hand because, with no camera known, the button on the root would not
    // open this screen.
    settingsNav()->setViewControllers({rootScreen, std::make_shared<KSCarCameraSettingController>()}, false);
    TestDriver::settle();
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("HomeNet"), std::string("10:20:30:40:50:60")));
    // The network change is reported by a direct call on the root screen, after the new Wi-Fi is
    // in place for it to read. rootScreen was taken before the stack changed and keeps the same
    // object alive throughout.
    rootScreen->baseNetworkDidChange();
    settleAnimations();
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
    EXPECT_TRUE(toastShows(L("setting_phone_shut_connect_camera")));

    // Without camera settings in the stack nothing happens.
    platform::RunLoop::main().advance(std::chrono::seconds(10));  // the toasts go
    TestDriver::settle();
    settingsNav()->pushViewController(std::make_shared<KSFeedBackViewController>(), false);
    // The same report again, with the same foreign Wi-Fi; only the stack differs, holding the
    // feedback form where camera settings stood.
    rootScreen->baseNetworkDidChange();
    settleAnimations();
    EXPECT_EQ(settingsNav()->viewControllers().size(), 2u);
    // Proving absence costs the full five virtual seconds of polling. The ten seconds let go by
    // earlier matter here, since a toast left from the first half would be taken for a new one.
    EXPECT_FALSE(toastShows(L("setting_phone_shut_connect_camera")));
}

// Covers the whole path of the picture: written to the library, put in an album, shown by the
// picker, tapped, stored in the app's settings and decoded again.
TEST_F(RootE2ETest, TheHeaderPictureIsChosenFromThePhonesLibraryAndKept) {
    platform::Image blue(200, 100, 1.0);
    blue.fill({0, 0, 255, 255});
    // A picture in an album of the phone's library.
    auto& library = platform::PhotoLibrary::shared();
    library.setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    std::optional<platform::PhotoAlbum> album;
    std::optional<platform::PhotoAsset> asset;
    bool done = false;
    library.addAlbum("Holidays", [&](std::optional<platform::PhotoAlbum> a, auto) { album = a; });
    // The image's address arrives in one callback and the asset for it in a second, nested one, so
    // done is set only when the inner one has run.
    library.writeImage(blue, nullptr, [&](auto url, auto) {
        library.assetForURL(url.value_or(""), [&](std::optional<platform::PhotoAsset> a, auto) {
            asset = a;
            done = true;
        });
    });
    // The album and the asset come from independent callbacks, so the wait asks for both and
    // relies on no order between them.
    ASSERT_TRUE(waitFor([&] { return done && album; }));
    ASSERT_TRUE(asset);
    ASSERT_TRUE(library.addAsset(album->identifier, *asset));
    launch();
    tapTab(3);
    auto* header = root()->headerImageView();
    ASSERT_TRUE(header);
    // Kept from before the choice, to show at the end that a picture of other proportions does not
    // resize the header.
    const auto frame = header->frame();
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-header"));
    settleAnimations();
    auto* picker = dynamic_cast<platform::ImagePickerController*>(root()->presentedViewController());
    ASSERT_TRUE(picker);
    // The picker fills its list after it appears; item 0 can be tapped only once there is at least
    // one asset.
    ASSERT_TRUE(waitFor([&] { return !picker->assets().empty(); }));
    // The picker's bar in the app's blue, its button in the light grey.
    auto* bar = dynamic_cast<platform::ImageView*>(TestDriver::find("image-picker-bar"));
    ASSERT_TRUE(bar && bar->image());
    EXPECT_EQ(bar->image()->bitmap().pixel(0, 0), (platform::Image::RGBA{29, 73, 123, 255}));
    auto* cancel = dynamic_cast<platform::Button*>(TestDriver::find("image-picker-cancel"));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->titleColorForState(platform::StateNormal), platform::Color::white(250.0 / 255.0));
    screenshot("header-picker.png");
    ASSERT_TRUE(TestDriver::tapIdentifier("image-picker-item-0"));
    settleAnimations();
    // Choosing an item must close the picker by itself; the test does not dismiss it.
    EXPECT_FALSE(root()->presentedViewController());
    auto stored = DDUserData::sharedAPPConfig().settingHeaderImage();
    ASSERT_TRUE(stored);
    auto decoded = platform::Image::decode(*stored);
    ASSERT_TRUE(decoded);
    // The blue picture was made 200 by 100 at scale 1, so a stored width of 200 pixels shows that
    // it was not scaled down to the header's size.
    EXPECT_EQ(decoded->pixelWidth(), 200);
    EXPECT_EQ(header->frame(), frame) << "the header keeps the bundle picture's proportions";
    screenshot("header-replaced.png");
}

}  // namespace
}  // namespace settings_e2e

namespace settings_e2e {
namespace {

// The settings tab's new screens in Chinese and Korean: every text of the form and the guide
// comes from the language's table (no key shows through).
TEST_F(RootE2ETest, FeedbackAndGuideSpeakChineseAndKorean) {
    // The region is not written here, so only the language differs between the two launches.
    for (const char* language : {"zh-Hans", "ko"}) {
        SCOPED_TRACE(language);
        app.reset();
        platform::Application::resetShared();
        platform::Localization::setPreferredLanguages({language});
        launch();
        tapTab(3);
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_problem_feedback"));
        settleAnimations();
        for (const char* key : {"setting_feed_back", "setting_your_contact_way", "setting_problem_description", "setting_submit"}) {
            // Two separate checks: the table has a text other than the key, and that exact text is
            // on the screen. The second alone would also pass if the key itself were displayed.
            EXPECT_NE(L(key), key);
            EXPECT_TRUE(shows(L(key))) << key;
        }
        screenshot(std::string("feedback-") + language + ".png");
        back();
        // The guide's steps lie two taps deep, first the root's row and then a row of the guide's
        // own list; back() then drops both screens at once.
        ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_install_guide"));
        settleAnimations();
        ASSERT_TRUE(TestDriver::tapIdentifier("install-guide-row-setting_install_guiding"));
        settleAnimations();
        EXPECT_NE(L("guide_install_step_first"), "guide_install_step_first");
        EXPECT_TRUE(shows(L("guide_install_step_first")));
        screenshot(std::string("guide-") + language + ".png");
        back();
    }
}

}  // namespace
}  // namespace settings_e2e
