// The share activities of the activity sheet: which items they take, the object each sends for
// them (read back from the kits' journal lines), and what they report to the sheet.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "share/ShareFixture.h"
#include "share/QQSessionActivity.h"
#include "share/QQZoneActivity.h"
#include "share/SinaWeiboMessageActivity.h"
#include "share/WeixinActivityBase.h"
#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/PercentEncoding.h"
#include "platform/services/WeiboService.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/TestDriver.h"

using platform::ActivityItem;
using platform::ActivityURL;

namespace {

// This address and the web page below, together with the clip's file address, are the three kinds
// the activities tell apart when they choose what to send.
constexpr const char* kLibraryURL = "assets-library://asset/asset.MP4?id=5E1B&ext=MP4";
constexpr const char* kWebURL = "https://example.com/video/9";

class ShareActivitiesTest : public ShareFixture {
protected:
    // The base goes first because the clip is written into the home folder it prepares.
    void SetUp() override {
        ShareFixture::SetUp();
        clip = platform::Home::documents() + "/videoFile";
        std::filesystem::create_directories(clip);
        // The space and the colons in the name make sure that a file address is unescaped before
        // the file is opened.
        clip += "/2016_05_12 10:30:22.MP4";
        platform::writeFileAtomically(clip, platform::dataFromString("not really a movie, but bytes to send"));
    }
    // Prepares and performs as the sheet does; answers what the activity reported.
    static std::optional<bool> run(platform::Activity& activity, const std::vector<ActivityItem>& items) {
        // Stays empty when the activity reports nothing, which a plain bool could not tell apart
        // from a reported failure.
        std::optional<bool> reported;
        // The handler writes to a local variable, so the report has to arrive while
        // performActivity is still running; nothing here waits for a later one.
        activity.setFinishHandler([&](bool completed) { reported = completed; });
        activity.prepareWithActivityItems(items);
        activity.performActivity();
        return reported;
    }
    // The slash is among the characters kept, so the path keeps its folders while the space and
    // colons of the clip's name are escaped.
    std::string fileURL() const { return "file://" + platform::PercentEncoding::escape(clip, "-._~/"); }

    std::string clip;
    platform::PicturePtr photo = picture(200, 100, 240, 200, 20);
};

TEST_F(ShareActivitiesTest, EachActivitySendsTheObjectItsItemsCallFor) {
    // make and items are functions so that each case builds a fresh activity and its items under
    // its own trace. check receives the journal line which that case's send has added.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::Activity>()> make;
        std::function<std::vector<ActivityItem>()> items;
        const char* service;
        std::function<void(const nlohmann::json&)> check;
    };
    // Each lambda returns its own concrete type; the std::function in Case turns it into a pointer
    // to the common Activity.
    auto qzone = [] { return std::make_shared<QQZoneActivity>(); };
    auto session = [] { return std::make_shared<QQSessionActivity>(); };
    auto weixin = [] { return std::make_shared<WeixinActivityBase>(); };
    auto weibo = [] { return std::make_shared<SinaWeiboMessageActivity>(); };
    // Where a picture and an address come together, QZone, QQ chat and Weibo send the picture,
    // while WeChat sends the address and uses the picture as its thumbnail. The order of the items
    // varies between cases, so the choice must go by kind and not by position.
    const Case cases[] = {
        {"QZone, library video", qzone, [] { return std::vector<ActivityItem>{ActivityURL{kLibraryURL}, std::string("Clip")}; },
         "qq", [](const nlohmann::json& l) {
             EXPECT_EQ(l["target"], "qzone");
             EXPECT_EQ(l["object"]["kind"], "qzone-video");
             EXPECT_EQ(l["object"]["assetURL"], kLibraryURL);
             EXPECT_EQ(l["object"]["title"], "Clip");
         }},
        {"QZone, app folder video", qzone, [this] { return std::vector<ActivityItem>{ActivityURL{fileURL()}}; }, "qq",
         [this](const nlohmann::json& l) {
             EXPECT_EQ(l["object"]["kind"], "qzone-video");
             EXPECT_EQ(l["object"]["assetURL"], fileURL());
         }},
        {"QZone, web page", qzone, [] { return std::vector<ActivityItem>{ActivityURL{kWebURL}}; }, "qq",
         [](const nlohmann::json& l) {
             EXPECT_EQ(l["object"]["kind"], "news");
             // The chat activity sends the same page with 0 here, so the two QQ activities cannot
             // use one news object unchanged.
             EXPECT_EQ(l["object"]["cflag"], 1);
             // The items hold no picture, so the preview comes from the app's own videoShare
             // picture; comparing the byte counts is enough to recognise it.
             EXPECT_EQ(l["object"]["previewBytes"], platform::Picture::named("videoShare")->pngData().size());
         }},
        {"QZone, picture and address", qzone,
         [this] { return std::vector<ActivityItem>{ActivityURL{kWebURL}, photo}; }, "qq",
         [](const nlohmann::json& l) {
             EXPECT_EQ(l["object"]["kind"], "qzone-images");
             // The picture goes out at its full width of 200, not scaled down as for a thumbnail.
             EXPECT_EQ(l["object"]["images"][0]["width"], 200);
         }},
        {"QQ chat, picture and address", session,
         [this] { return std::vector<ActivityItem>{photo, ActivityURL{kWebURL}}; }, "qq",
         [](const nlohmann::json& l) {
             EXPECT_EQ(l["target"], "qq");
             EXPECT_EQ(l["object"]["kind"], "image");
         }},
        {"QQ chat, web page", session, [] { return std::vector<ActivityItem>{ActivityURL{kWebURL}}; }, "qq",
         [](const nlohmann::json& l) {
             EXPECT_EQ(l["target"], "qq");
             EXPECT_EQ(l["object"]["kind"], "news");
             EXPECT_EQ(l["object"]["cflag"], 0);
         }},
        {"QQ chat, app folder video", session, [this] { return std::vector<ActivityItem>{ActivityURL{fileURL()}}; }, "qq",
         [this](const nlohmann::json& l) {
             EXPECT_EQ(l["object"]["kind"], "data");
             // The journal keeps a digest instead of the content, so it is compared with one taken
             // from the clip itself: the file's bytes were sent, not its address.
             EXPECT_EQ(l["object"]["md5"], platform::md5Hex(*platform::readFile(clip)));
         }},
        {"Weibo, picture and address", weibo, [this] { return std::vector<ActivityItem>{photo, ActivityURL{kWebURL}}; },
         "weibo", [](const nlohmann::json& l) {
             // With a picture present the address must not also go along as a web object.
             EXPECT_TRUE(l["media"].is_null());
             EXPECT_EQ(l["image"]["width"], 200);
         }},
        {"Weibo, web page", weibo, [] { return std::vector<ActivityItem>{ActivityURL{kWebURL}, std::string("T")}; },
         "weibo", [](const nlohmann::json& l) {
             EXPECT_EQ(l["media"]["objectID"], kWebURL);
             EXPECT_EQ(l["text"], "T");
         }},
        {"WeChat, picture and address", weixin, [this] { return std::vector<ActivityItem>{photo, ActivityURL{kWebURL}}; },
         "wechat", [](const nlohmann::json& l) {
             EXPECT_EQ(l["media"]["kind"], "webpage");
             EXPECT_EQ(l["media"]["url"], kWebURL);
             EXPECT_EQ(l["thumb"]["width"], 100);  // 100 points wide, the picture's proportions
             // The 200 by 100 picture scaled to a width of 100 gives a height of 100 * 100 / 200 =
             // 50.
             EXPECT_EQ(l["thumb"]["height"], 50);
             // No text is among the items, so the title falls back to this one.
             EXPECT_EQ(l["title"], "DashCam");
         }},
        {"WeChat, library video counts as an address", weixin,
         [] { return std::vector<ActivityItem>{ActivityURL{kLibraryURL}}; }, "wechat",
         [](const nlohmann::json& l) {
             EXPECT_EQ(l["media"]["kind"], "webpage");
             EXPECT_EQ(l["media"]["url"], kLibraryURL);
         }},
        {"WeChat, app folder video", weixin, [this] { return std::vector<ActivityItem>{ActivityURL{fileURL()}}; },
         "wechat", [](const nlohmann::json& l) {
             EXPECT_EQ(l["media"]["kind"], "file");
             EXPECT_EQ(l["media"]["extension"], "MP4");
         }},
        {"WeChat, picture without width", weixin,
         [] { return std::vector<ActivityItem>{platform::Picture::make(platform::Image())}; }, "wechat",
         [](const nlohmann::json& l) {
             // No thumbnail rather than a division by zero; the kit refuses the empty picture.
             EXPECT_EQ(l["thumbBytes"], 0);
             EXPECT_EQ(l["reason"], "no-media-data");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto activity = c.make();
        const auto items = c.items();
        // This holds even for the picture without width: availability goes by the kind of the
        // items, and the refusal comes only when the request is sent.
        EXPECT_TRUE(activity->canPerformWithActivityItems(items));
        // The journal grows over the cases, several of which use the same service. Without this
        // count, a case that sent nothing would be checked against the line of an earlier one.
        const auto before = count(c.service, "send-req");
        auto reported = run(*activity, items);
        ASSERT_EQ(count(c.service, "send-req"), before + 1);
        const auto line = last(c.service, "send-req");
        c.check(line);
        // Must stop the test when nothing was reported, since the value is read below.
        ASSERT_TRUE(reported);
        // The kits log their outcome in two ways: a result code where 0 means taken, or a
        // handedOver flag as in WeChat's lines. The activity has to report the same outcome to the
        // sheet.
        const bool handedOver = line.contains("result") ? line["result"] == 0 : line["handedOver"] == true;
        EXPECT_EQ(*reported, handedOver);
    }
}

TEST_F(ShareActivitiesTest, TextsAloneOrMissingAppsMakeEveryActivityUnavailable) {
    std::vector<std::shared_ptr<platform::Activity>> all = {
        std::make_shared<QQZoneActivity>(), std::make_shared<QQSessionActivity>(),
        std::make_shared<WeixinActivityBase>(), std::make_shared<SinaWeiboMessageActivity>()};
    // Text only accompanies a picture or an address; by itself it gives these activities nothing
    // to send.
    const std::vector<ActivityItem> texts = {std::string("a"), std::string("b")};
    for (auto& a : all) EXPECT_FALSE(a->canPerformWithActivityItems(texts)) << a->activityType();
    platform::QQService::setAppInstalled(false);
    platform::WeChatService::resetShared();  // installed, not registered: it takes no requests
    platform::WeiboService::setAppInstalled(false);
    // All four activities take an address in the test above, so a refusal here is down to the apps
    // alone.
    const std::vector<ActivityItem> page = {ActivityURL{kWebURL}};
    for (auto& a : all) EXPECT_FALSE(a->canPerformWithActivityItems(page)) << a->activityType();
    EXPECT_EQ(QQZoneActivity::activityCategory(), platform::ActivityCategory::Share);
    EXPECT_EQ(QQZoneActivity().activityType(), "QQZoneActivity");
    EXPECT_EQ(QQZoneActivity().activityTitle(), "QZone");
    EXPECT_TRUE(QQZoneActivity().activityImage());
}

TEST_F(ShareActivitiesTest, TheSheetHearsWhetherQZoneTookTheVideo) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        auto sheet = std::make_shared<platform::ActivityViewController>(
            std::vector<ActivityItem>{ActivityURL{kLibraryURL}},
            std::vector<std::shared_ptr<platform::Activity>>{std::make_shared<QQZoneActivity>()});
        sheet->excludedActivityTypes = {platform::ActivityType::PostToWeibo};
        // The outer optional tells whether the handler was called at all; the inner one is the
        // activity type as the handler received it.
        std::optional<std::pair<std::optional<std::string>, bool>> heard;
        sheet->completionHandler = [&](std::optional<std::string> type, bool completed) { heard.emplace(type, completed); };
        root->presentViewController(sheet, true);
        // Lets the sheet finish appearing before its button is tapped.
        advance(1);
        if (!refused) screenshot("activity_sheet_qzone");
        // Set just before the tap, so the request that fails is the one this tap sends.
        if (refused) platform::QQService::failNextSend();
        ASSERT_TRUE(platform::TestDriver::tapIdentifier("activity.QQZoneActivity"));
        advance(1);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->first, "QQZoneActivity");
        EXPECT_EQ(heard->second, !refused);  // a refusal is never reported as a share
        // A refused request is journalled too, so both passes can check that the video was really
        // offered to QZone.
        EXPECT_EQ(last("qq", "send-req")["object"]["kind"], "qzone-video");
    }
}

}  // namespace
