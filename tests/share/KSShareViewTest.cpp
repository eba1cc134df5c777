// The share sheet: which buttons it offers for the type, the installed apps and the first
// language, its layout, and what a tap does; driven by tapping through the test driver.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/ui/DrawingHelpers.h"
#include "platform/Bundle.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComposeViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "share/KSShareView.h"
#include "share/ShareFixture.h"

using platform::TestDriver;

namespace {

// Counts the two callbacks, so a test can tell that a tap reached the delegate exactly once, or
// that a share button did not reach it at all.
struct Delegate : KSShareViewDelegate {
    int more = 0, cancels = 0;
    void shareViewMoreButtonClicked(KSShareView&) override { ++more; }
    void shareViewCancelShare(KSShareView&) override { ++cancels; }
};

class KSShareViewTest : public ShareFixture {
protected:
    // One shared sheet serves a whole test, so type, picture, titles and delegate stay set until
    // they are changed; a test that shows it twice sees the earlier settings again.
    static KSShareView& sheet() { return KSShareView::shareInstance(); }
    // A sheet that is sliding away still has its window, so this turns false only once the hiding
    // animation has ended; tests move the clock on before they expect false.
    static bool onScreen() { return sheet().window() != nullptr; }
};

TEST_F(KSShareViewTest, OffersTheTargetsThatFitTypeAppsAndLanguage) {
    struct Case {
        const char* name;
        std::vector<std::string> languages;
        bool wechat, weibo, qq, facebook, twitter;
        std::uint64_t type;
        std::vector<int> tags;
    };
    // Only the first language counts: French with English second still loses 297 and 298, although
    // Facebook and Twitter are available. Type 1 keeps just 291, 296 and 299, and 296 goes when QQ
    // is missing. 299 needs no app, so it is there for types 0, 1 and 2, while type 3 gives no
    // buttons at all.
    const Case cases[] = {
        {"everything, English", {"en-US"}, true, true, true, true, true, 0, {291, 292, 293, 294, 295, 296, 297, 298, 299}},
        {"everything, Chinese", {"zh-Hans-CN", "en-US"}, true, true, true, true, true, 0, {291, 292, 293, 294, 295, 296, 299}},
        {"British English counts", {"en-GB"}, false, false, false, true, true, 2, {297, 298, 299}},
        {"French does not", {"fr-FR", "en-US"}, false, false, false, true, true, 0, {299}},
        {"Korean, Weibo only", {"ko-KR"}, false, true, false, true, false, 2, {294, 299}},
        {"nothing installed", {"en-US"}, false, false, false, false, false, 0, {299}},
        {"local video", {"en-US"}, true, true, true, true, true, 1, {291, 296, 299}},
        {"local video, no QQ", {"en-US"}, true, true, false, true, true, 1, {291, 299}},
        {"unknown type", {"en-US"}, true, true, true, true, true, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Localization::setPreferredLanguages(c.languages);
        platform::WeChatService::setAppInstalled(c.wechat);
        platform::WeiboService::setAppInstalled(c.weibo);
        platform::QQService::setAppInstalled(c.qq);
        platform::ComposeViewController::setAvailable(platform::ComposeServiceType::Facebook, c.facebook);
        platform::ComposeViewController::setAvailable(platform::ComposeServiceType::Twitter, c.twitter);
        // Set last, because the tags read next must reflect the language and apps chosen above.
        // Neighbouring cases repeat a type (0 then 0, 1 then 1), so setting the same value again
        // must still bring the buttons up to date.
        sheet().setShareType(c.type);
        EXPECT_EQ(sheet().tagList(), c.tags);
        // The panel holds labels besides the buttons, and the tag limit leaves them out. Comparing
        // the whole vector also proves that the buttons stand in list order and that none is left
        // from the case before.
        std::vector<int> shown;
        for (auto& v : sheet().panel().subviews())
            if (v->tag() >= 291) shown.push_back(v->tag());
        EXPECT_EQ(shown, c.tags);
    }
}

TEST_F(KSShareViewTest, ChineseSheetShowsItsOwnTitles) {
    platform::Localization::setPreferredLanguages({"zh-Hans-CN"});
    sheet().setShareType(0);
    sheet().setLabelTitle(platform::Localization::string("album_share_photo"));
    sheet().show();
    advance(0.3);
    EXPECT_EQ(sheet().tagList(), (std::vector<int>{291, 292, 293, 294, 295, 296, 299}));
    EXPECT_TRUE(TestDriver::findByText("朋友圈"));
    EXPECT_TRUE(TestDriver::findByText("分享照片到"));
    // Seven buttons at four a row need two rows. Each row after the first adds 60 points of
    // picture and 50 of space: 211 for one row, 321 for two, 431 for three.
    EXPECT_EQ(sheet().panel().frame().height(), 61 + 60 + 200);  // two rows
    screenshot("share_sheet_chinese");
}

TEST_F(KSShareViewTest, LayoutFollowsTheButtonPicture) {
    const platform::Size button = platform::Picture::named("share_bar_wechat")->size();
    // Every number below is worked out from a 60 by 60 picture, so a different size ends the test
    // here instead of failing each frame in turn.
    ASSERT_EQ(button, (platform::Size{60, 60}));
    sheet().setShareType(0);  // nine buttons: three rows
    // Four buttons a row leave five equal gaps: 375 - 240 = 135, and 135 / 5 = 27 points each.
    const double gap = (375 - 4 * 60) / 5.0;
    // Until it is shown the panel waits just below the 667 point screen, already at its full
    // height of 431.
    EXPECT_EQ(sheet().panel().frame(), (platform::Rect{0, 667, 375, 61 + 2 * 60 + 250}));
    EXPECT_EQ(sheet().dismissArea().frame(), (platform::Rect{0, 0, 375, 667 - 431}));
    EXPECT_EQ(sheet().panel().viewWithTag(291)->frame(), (platform::Rect{gap, 61 + 50, 60, 60}));
    // 296 is the sixth button, so it takes the second place of the second row: x = 60 + 2 * 27 =
    // 114, y = 221. Rows start 110 points apart, at 111, 221 and 331.
    EXPECT_EQ(sheet().panel().viewWithTag(296)->frame(), (platform::Rect{60 + 2 * gap, 61 + 60 + 100, 60, 60}));
    EXPECT_EQ(sheet().panel().viewWithTag(299)->frame(), (platform::Rect{gap, 61 + 120 + 150, 60, 60}));
    platform::WeChatService::setAppInstalled(false);
    platform::QQService::setAppInstalled(false);
    // Exactly four buttons must still fit one row; a row count that rounded wrongly would open an
    // empty second one and give 321 instead of 211.
    sheet().setShareType(2);  // Weibo, Facebook, Twitter, more: one row
    EXPECT_EQ(sheet().panel().frame().height(), 61 + 150);
}

TEST_F(KSShareViewTest, ALongTitleWrapsWithinAQuarterOfTheWidth) {
    // A bundle whose English favourites title is long; its pictures are the app's.
    namespace fs = std::filesystem;
    const std::string dir = testing_support::makeTempDir("share-strings");
    const fs::path real = platform::Bundle::resourcesPath();
    // Linked rather than copied, since the layout still needs the button pictures while only the
    // strings differ.
    fs::create_directory_symlink(real / "images", fs::path(dir) / "images");
    fs::copy_file(real / "Info.json", fs::path(dir) / "Info.json");
    fs::create_directories(fs::path(dir) / "strings" / "en");
    std::ofstream(fs::path(dir) / "strings" / "en" / "share.json")
        << R"({"share_favorites": "Keep it among the favourites of your chats for later"})";
    platform::Bundle::setResourcesPath(dir);
    // The strings have to be read again from the new folder before setShareType builds the labels
    // from them.
    platform::Localization::reload();
    sheet().setShareType(0);
    platform::Label* favourites = nullptr;
    // The label is looked up by the start of its text, which only the long title has.
    for (auto& v : sheet().panel().subviews())
        if (auto* l = dynamic_cast<platform::Label*>(v.get()); l && l->text().rfind("Keep it", 0) == 0) favourites = l;
    ASSERT_TRUE(favourites);
    const platform::Rect button = sheet().panel().viewWithTag(293)->frame();
    EXPECT_EQ(favourites->frame().width(), 375 / 4.0);
    EXPECT_EQ(favourites->frame().height(), 50);  // cut to 50, the font shrinks to fit
    EXPECT_EQ(favourites->numberOfLines(), 0);
    EXPECT_TRUE(favourites->adjustsFontSizeToFitWidth());
    // The label is wider than its button, 93.75 against 60 points, so it has to be centred on the
    // button rather than share its left edge.
    EXPECT_DOUBLE_EQ(favourites->frame().midX(), button.midX());
    EXPECT_GT(favourites->frame().y(), button.maxY() - 1);
    // Keys this bundle lacks show no text at all (not the key).
    int empty = 0;
    for (auto& v : sheet().panel().subviews())
        if (auto* l = dynamic_cast<platform::Label*>(v.get()); l && l != &sheet().titleLabel() && l->text().empty()) ++empty;
    // Nine buttons have nine labels and only the favourites one has a string here, which leaves
    // eight empty. The sheet's own title is left out of the count.
    EXPECT_EQ(empty, 8);
    sheet().show();
    advance(0.3);
    screenshot("share_sheet_long_title");
    // The resources path outlasts this test, so it is changed and the strings are read again
    // before the folder is deleted.
    platform::Bundle::setResourcesPath("");
    platform::Localization::reload();
    fs::remove_all(dir);
}

TEST_F(KSShareViewTest, TappingWeChatSharesThePictureAndHides) {
    auto d = std::make_shared<Delegate>();
    auto& s = sheet();
    s.setShareType(0);
    s.setShareImage(picture(80, 60, 200, 40, 40));
    s.setTitle(platform::Localization::string("album_kestro_recorder_share"));
    s.setLabelTitle(platform::Localization::string("album_share_photo"));
    s.setDelegate(d);
    s.show();
    advance(0.3);
    // Shown, the panel has slid up by its own height, to 667 - 431 = 236.
    EXPECT_EQ(s.panel().frame().y(), 667 - 431);
    EXPECT_EQ(TestDriver::text(*TestDriver::find("share.title")), "Share photo to");
    screenshot("share_sheet_english");
    ASSERT_TRUE(TestDriver::tap(*TestDriver::findByTag(291)));
    auto line = last("wechat", "send-req");
    EXPECT_EQ(line["handedOver"], true);
    EXPECT_EQ(line["media"]["width"], 80);
    // The sheet carries two texts: setLabelTitle gives the heading above the buttons, setTitle the
    // text that travels with the request.
    EXPECT_EQ(line["description"], "Shared from my dash camera");
    EXPECT_TRUE(onScreen());  // sliding away
    advance(0.3);
    EXPECT_FALSE(onScreen());
    // A share button deals with the kit by itself; the delegate hears only of "more" and of
    // cancelling.
    EXPECT_EQ(d->more + d->cancels, 0);
}

TEST_F(KSShareViewTest, MoreGoesToTheDelegateAndTheDimmedAreaCancels) {
    auto d = std::make_shared<Delegate>();
    sheet().setShareType(0);
    sheet().setDelegate(d);
    sheet().show();
    advance(0.3);
    ASSERT_TRUE(TestDriver::tap(*TestDriver::findByTag(299)));
    advance(0.3);
    EXPECT_EQ(d->more, 1);
    EXPECT_FALSE(onScreen());

    // Shown again without setting type or delegate, so both must survive a hide.
    sheet().show();
    advance(0.3);
    // The panel's top edge is at 236, so a tap at 100 lands on the dimmed area.
    ASSERT_TRUE(TestDriver::tapAt({187, 100}));  // above the panel
    advance(0.3);
    EXPECT_EQ(d->cancels, 1);
    EXPECT_FALSE(onScreen());

    // Without a delegate "more" only hides; with no buttons at all the dimmed area still cancels.
    sheet().setDelegate({});
    sheet().show();
    advance(0.3);
    ASSERT_TRUE(TestDriver::tap(*TestDriver::findByTag(299)));
    advance(0.3);
    EXPECT_FALSE(onScreen());
    sheet().setDelegate(d);
    sheet().setShareType(3);
    sheet().show();
    advance(0.3);
    EXPECT_FALSE(TestDriver::findByTag(299));
    ASSERT_TRUE(TestDriver::tapAt({187, 100}));
    advance(0.3);
    // The count runs on from the first cancel, so two means this tap was reported once.
    EXPECT_EQ(d->cancels, 2);
    EXPECT_FALSE(onScreen());
}

TEST_F(KSShareViewTest, ShowingAgainWhileHidingKeepsTheSheet) {
    sheet().setShareType(0);
    sheet().show();
    advance(0.3);
    // The hide is cut short after 0.1 seconds. When its animation would have ended, it must not
    // take away the sheet that has been shown again; the 0.5 seconds below run well past that
    // moment.
    sheet().hide();
    advance(0.1);
    sheet().show();  // share tapped again at once
    advance(0.5);
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(sheet().panel().frame().y(), 667 - 431);
    auto* wechat = TestDriver::findByTag(291);
    ASSERT_TRUE(wechat);
    EXPECT_TRUE(TestDriver::isVisible(*wechat));
    // An undisturbed hide must still work after the interrupted one.
    sheet().hide();
    advance(0.3);
    EXPECT_FALSE(onScreen());
}

TEST_F(KSShareViewTest, ARefusedShareIsLoggedAsAFailure) {
    // Makes the next request fail, so it has to be set before the tap that sends one.
    platform::WeChatService::failNextSend();
    sheet().setShareType(0);
    sheet().setShareImage(picture(10, 10, 1, 2, 3));
    sheet().show();
    advance(0.3);
    ASSERT_TRUE(TestDriver::tap(*TestDriver::findByTag(292)));
    EXPECT_EQ(last("wechat", "send-req")["handedOver"], false);
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("微信分享失败"), std::string::npos);
    // The whole log is searched, since a success line written before the failure would be just as
    // wrong as one in its place.
    for (const auto& l : lines) EXPECT_EQ(l.find("微信分享成功"), std::string::npos);
}

}  // namespace
