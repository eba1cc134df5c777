// The share targets: each target with each share type builds the request the service expects
// (read back from the kit's journal line and its outbox copy), or sends nothing; and what it logs.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "share/ShareFixture.h"
#include "share/KSShareToFacebook.h"
#include "share/KSShareToQQ.h"
#include "share/KSShareToSinaWeibo.h"
#include "share/KSShareToTwitter.h"
#include "share/KSShareToWeiChat.h"
#include "app/AppDelegate.h"
#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/Bundle.h"
#include "platform/PercentEncoding.h"
#include "foundation/JJLogFile.h"
#include "platform/services/WeChatService.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewController.h"

using platform::Data;

namespace {

// Checks for each share target what leaves for its service and what is written to the log. A test
// builds a target with target(), sets its platform or video address where the case needs it, calls
// doShare(), and reads the request back with last() or count(). The journal and the log are
// separate: JJLogFile::reCreate() starts the log afresh, while journal entries are told apart by
// counting before and after. Installed or refusing services are simulated through static switches,
// which a loop has to set back before its next case.
class KSShareTargetsTest : public ShareFixture {
protected:
    // A target filled as the share sheet fills it.
    template <class T>
    std::unique_ptr<T> target(std::uint64_t type) {
        // The platform keeps its default here; cases that depend on it set it afterwards.
        auto t = std::make_unique<T>();
        t->shareType = type;
        t->shareImage = photo;
        t->shareURL = "https://example.com/video/42?from=app";
        t->title = "My drive";
        return t;
    }
    // Counts lines that contain the text, not occurrences, so a line holding it twice counts once.
    // A short text matches more: the bare service name finds both its success and its failure
    // lines.
    static std::size_t logCount(const std::string& text) {
        auto lines = logLines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // Fills the file with a fixed pattern, so the same size gives the same bytes: byte 37 is 259
    // cut to eight bits, which is 3. Returns a plain path, to which callers add the file scheme.
    std::string writeFile(const std::string& name, std::size_t size) {
        const std::string path = platform::Home::tmp() + "/" + name;
        Data bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        platform::writeFileAtomically(path, bytes);
        return path;
    }

    // Wherever a picture is sent, the expected width and JPEG bytes come from this one.
    platform::PicturePtr photo = picture(120, 90, 30, 160, 60);
};

// Platform 0 puts the app's name in the title and the target's title in the description; the
// others use the target's title and no description. The scene equals the platform up to 2, and the
// row with platform 7 shows that a larger value also ends at 2.
TEST_F(KSShareTargetsTest, WeChatSceneTitleAndMediaFollowPlatformAndType) {
    struct Case {
        std::uint64_t platform, type;
        int scene;
        const char* title;
        nlohmann::json description;
        nlohmann::json mediaKind;
    };
    const Case cases[] = {
        {0, 0, 0, "DashCam", "My drive", "image"},
        {1, 0, 1, "My drive", nullptr, "image"},
        {0, 2, 0, "DashCam", "My drive", "webpage"},
        {1, 2, 1, "My drive", nullptr, "webpage"},
        {2, 2, 2, "My drive", nullptr, "webpage"},
        {7, 2, 2, "My drive", nullptr, "webpage"},
        {0, 3, 0, "DashCam", "My drive", nullptr},  // an unknown type: a message without media
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << " type " << c.type);
        auto t = target<KSShareToWeiChat>(c.type);
        t->platform = c.platform;
        t->doShare();
        auto line = last("wechat", "send-req");
        EXPECT_EQ(line["handedOver"], true);
        EXPECT_EQ(line["scene"], c.scene);
        EXPECT_EQ(line["title"], c.title);
        EXPECT_EQ(line["description"], c.description);
        EXPECT_EQ(line["thumbBytes"], 0);
        // A null kind expects a request that is handed over but has no media, which differs from
        // nothing being sent.
        if (c.mediaKind.is_null()) {
            EXPECT_TRUE(line["media"].is_null());
        } else {
            EXPECT_EQ(line["media"]["kind"], c.mediaKind);
        }
        // Comparing a null JSON value with a string is simply false, so the case without media
        // passes by this check and the next.
        if (c.mediaKind == "webpage") {
            EXPECT_EQ(line["media"]["url"], "https://example.com/video/42?from=app");
        }
        if (c.mediaKind == "image") {
            // The outbox holds the picture as JPEG at full quality.
            auto kept = platform::readFile(line["media"]["file"].get<std::string>());
            ASSERT_TRUE(kept);
            EXPECT_EQ(*kept, photo->jpegData(1.0));
            EXPECT_EQ(line["media"]["width"], 120);
        }
    }
    // The log is not restarted inside the loop, so this is the sum over the cases: seven shares,
    // seven success lines, including the one without media.
    EXPECT_EQ(logCount("微信分享成功"), std::size(cases));
}

TEST_F(KSShareTargetsTest, WeChatSendsAVideoFileWithItsExtension) {
    // The name holds a space and colons, so the path is percent-encoded for the address. The MD5
    // comparison below then shows that the target decoded it and sent this very file.
    const std::string path = writeFile("2016_05_12 10:30:22.MP4", 4096);
    auto t = target<KSShareToWeiChat>(KSShareBase::ShareTypeLocalVideo);
    t->localVideoURL = "file://" + platform::PercentEncoding::escape(path, "-._~/");
    t->doShare();
    auto line = last("wechat", "send-req");
    // For a video the title is the app's name with the file's extension, its capitals kept; the
    // target's own title is not used.
    EXPECT_EQ(line["title"], "DashCam.MP4");
    EXPECT_EQ(line["media"]["extension"], "MP4");
    EXPECT_EQ(line["media"]["md5"], platform::md5Hex(*platform::readFile(path)));
    // The journal gives the extension without a dot, whereas the filesystem library returns it
    // with one.
    EXPECT_EQ(std::filesystem::path(line["media"]["file"].get<std::string>()).extension(), ".MP4");

    // Without an extension the title stays the app's name (no "(null)").
    const std::string bare = writeFile("clip", 16);
    t->localVideoURL = "file://" + bare;
    t->doShare();
    line = last("wechat", "send-req");
    EXPECT_EQ(line["title"], "DashCam");
    EXPECT_TRUE(line["media"]["extension"].is_null());
}

// A video of exactly the limit is not too large, so its refusal has to be forced, and the size
// reason must be missing. One byte more is refused without any forcing and logs the reason once.
TEST_F(KSShareTargetsTest, WeChatRefusalLogsTheSizeReasonOnlyAboveTenMegabytes) {
    struct Case {
        std::size_t size;
        bool forced;
        std::size_t reasonLines;
    };
    for (const auto& c : {Case{platform::WeChatService::kMaxDataLength, true, 0},
                          Case{platform::WeChatService::kMaxDataLength + 1, false, 1}}) {
        SCOPED_TRACE(c.size);
        // Each case counts from an empty log; otherwise the failure line of the first would be
        // counted again in the second.
        JJLogFile::reCreate();
        if (c.forced) platform::WeChatService::failNextSend();
        auto t = target<KSShareToWeiChat>(KSShareBase::ShareTypeLocalVideo);
        t->localVideoURL = "file://" + writeFile("big.MP4", c.size);
        t->doShare();
        EXPECT_EQ(last("wechat", "send-req")["handedOver"], false);
        EXPECT_EQ(logCount("微信分享失败"), 1u);
        EXPECT_EQ(logCount("失败原因：分享的文件大于 10M"), c.reasonLines);
    }
}

TEST_F(KSShareTargetsTest, WeiboSendsPagesAndPicturesWithTheTokenItHas) {
    // Weibo's answer comes back as an incoming URL, so a real delegate has to be registered to
    // take it before the token can reach the second share.
    auto app = std::make_shared<AppDelegate>();
    platform::Application::shared().setDelegate(app);
    auto t = target<KSShareToSinaWeibo>(KSShareBase::ShareTypeWebPage);
    t->doShare();
    auto line = last("weibo", "send-req");
    EXPECT_EQ(line["handedOver"], true);
    EXPECT_EQ(line["text"], "My drive");
    EXPECT_EQ(line["media"]["objectID"], "https://example.com/video/42?from=app");
    EXPECT_EQ(line["media"]["url"], "https://example.com/video/42?from=app");
    EXPECT_EQ(line["authorize"]["scope"], "all");
    EXPECT_EQ(line["authorize"]["redirectURI"], platform::Bundle::infoString("KSStoreURL"));
    // No answer has come in yet, so the first request goes out without a token.
    EXPECT_TRUE(line["accessToken"].is_null());
    // The preview is the PNG of the default "videoShare" picture.
    auto thumb = platform::Image::decodeFile(line["media"]["thumb"]["file"].get<std::string>());
    ASSERT_TRUE(thumb);
    // Only the pixel size of the preview is compared with the bundled picture, not its contents.
    const auto& videoShare = platform::Picture::named("videoShare")->bitmap();
    EXPECT_EQ(thumb->pixelWidth(), videoShare.pixelWidth());
    EXPECT_EQ(thumb->pixelHeight(), videoShare.pixelHeight());

    // Weibo's answer brings a token; the next share carries it.
    platform::Application::shared().openIncomingURL(std::string("wb") + AppDelegate::kWeiboAppKey +
                                                    "://response?type=send_message&status=0&access_token=T1");
    t = target<KSShareToSinaWeibo>(KSShareBase::ShareTypeImage);
    t->doShare();
    line = last("weibo", "send-req");
    EXPECT_EQ(line["accessToken"], "T1");
    // The picture goes out as JPEG at quality 1.0, so the digest of the same encoding must match.
    EXPECT_EQ(line["image"]["md5"], platform::md5Hex(photo->jpegData(1.0)));
    EXPECT_EQ(logCount("新浪微博分享成功"), 2u);

    // A local video is not Weibo's: nothing sent, nothing logged.
    t = target<KSShareToSinaWeibo>(KSShareBase::ShareTypeLocalVideo);
    t->doShare();
    // Still the two requests from before, the page and the picture.
    EXPECT_EQ(count("weibo", "send-req"), 2u);
    // Searched by the service's name alone, so a failure line would raise the count as well as a
    // success line.
    EXPECT_EQ(logCount("新浪微博"), 2u);
    // Puts the fixture's delegate back in place of the one registered for this test.
    platform::Application::shared().setDelegate(delegate);
}

// The platform picks the target, 0 for qq and 1 for qzone, and the type picks the object. Type 1
// is the odd one: qzone takes it as a video, while on qq nothing is sent and nothing is logged.
TEST_F(KSShareTargetsTest, QQObjectFollowsPlatformAndType) {
    struct Case {
        std::uint64_t platform, type;
        const char* target;  // nullptr: nothing sent
        const char* kind;
        // Null means that the flag is not checked for this case, not that it must be absent.
        nlohmann::json cflag;
    };
    const Case cases[] = {
        {0, 2, "qq", "news", 0},
        {1, 2, "qzone", "news", 1},
        {0, 1, nullptr, nullptr, nullptr},
        {1, 1, "qzone", "qzone-video", nullptr},
        {0, 0, "qq", "image", nullptr},
        {1, 0, "qzone", "qzone-images", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << " type " << c.type);
        JJLogFile::reCreate();
        // Restarting the log does not empty the journal, so a case that sends nothing is
        // recognised by an unchanged count.
        const auto before = count("qq", "send-req");
        auto t = target<KSShareToQQ>(c.type);
        t->platform = c.platform;
        // Set for all cases, so the rows of other types also show that a video address does not
        // change the kind of object.
        t->localVideoURL = "assets-library://asset/asset.MP4?id=ABC&ext=MP4";
        t->doShare();
        if (!c.target) {
            EXPECT_EQ(count("qq", "send-req"), before);
            EXPECT_EQ(logCount("QQ分享"), 0u);
            continue;
        }
        auto line = last("qq", "send-req");
        EXPECT_EQ(line["result"], 0);
        EXPECT_EQ(line["target"], c.target);
        EXPECT_EQ(line["object"]["kind"], c.kind);
        if (!c.cflag.is_null()) {
            EXPECT_EQ(line["object"]["cflag"], c.cflag);
        }
        if (std::string(c.kind) == "qzone-video") {
            EXPECT_EQ(line["object"]["assetURL"], "assets-library://asset/asset.MP4?id=ABC&ext=MP4");
        }
        if (std::string(c.kind) == "news") {
            EXPECT_GT(line["object"]["previewBytes"].get<int>(), 0);
        }
        // The 0 in this line is the result code that was logged, and its wording says that 0 is
        // success and other values failure. The trailing space is part of the searched text.
        EXPECT_EQ(logCount("QQ分享: 0成功 ,其他失败 "), 1u);
        EXPECT_EQ(logCount("分享结果: 0"), 1u);
    }
}

TEST_F(KSShareTargetsTest, ComposeSheetsShowTheTitleAndTheContentOfTheType) {
    struct Case {
        // A function rather than a finished target, so each case makes its own when its turn
        // comes, and targets of different classes fit in one table.
        std::function<std::unique_ptr<KSShareBase>()> make;
        const char* service;
        // Compared as a whole array: type 2 gives one address and no image, type 0 one image and
        // no address, and type 1 neither, leaving just the title.
        nlohmann::json urls;
        int images;
    };
    const Case cases[] = {
        {[this] { return target<KSShareToFacebook>(0); }, "facebook", nlohmann::json::array(), 1},
        {[this] { return target<KSShareToTwitter>(2); }, "twitter", {"https://example.com/video/42?from=app"}, 0},
        {[this] { return target<KSShareToFacebook>(1); }, "facebook", nlohmann::json::array(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        // The target is a temporary and is destroyed at the end of this statement, so the sheet
        // checked below has to live on without it.
        c.make()->doShare();
        advance(1);
        auto* sheet = dynamic_cast<platform::ComposeViewController*>(root->presentedViewController());
        ASSERT_TRUE(sheet);
        auto line = last("compose", "present");
        EXPECT_EQ(line["serviceType"], c.service);
        EXPECT_EQ(line["text"], "My drive");
        EXPECT_EQ(line["urls"], c.urls);
        EXPECT_EQ(line["imageCount"], c.images);
        // The sheet must be gone before the next round, which expects its own sheet to be
        // presented on the same root.
        sheet->cancel();
        advance(1);
        EXPECT_FALSE(root->presentedViewController());
    }
}

// Covers both ways to fail: the service's app is not installed, or the service turns the request
// down. Either way the attempt is journalled and logged as a failure, but no copy of the picture
// is kept.
TEST_F(KSShareTargetsTest, ARefusalIsLoggedAsAFailureAndNothingReachesTheOutbox) {
    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<std::unique_ptr<KSShareBase>()> make;
        const char* service;
        const char* failureLog;
    };
    const Case cases[] = {
        {"WeChat gone", [] { platform::WeChatService::setAppInstalled(false); },
         [this] { return target<KSShareToWeiChat>(0); }, "wechat", "微信分享失败"},
        {"Weibo gone", [] { platform::WeiboService::setAppInstalled(false); },
         [this] { return target<KSShareToSinaWeibo>(0); }, "weibo", "新浪微博分享失败"},
        {"Weibo refuses", [] { platform::WeiboService::failNextSend(); },
         [this] { return target<KSShareToSinaWeibo>(2); }, "weibo", "新浪微博分享失败"},
        {"QQ gone", [] { platform::QQService::setAppInstalled(false); },
         [this] { return target<KSShareToQQ>(0); }, "qq", "分享结果: 1"},
        {"QZone refuses", [] { platform::QQService::failNextSend(); },
         [this] {
             auto t = target<KSShareToQQ>(0);
             t->platform = 1;
             return t;
         },
         "qq", "分享结果: -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JJLogFile::reCreate();
        // The switch is thrown just before the share, so it affects this case alone.
        c.refuse();
        c.make()->doShare();
        auto line = last(c.service, "send-req");
        ASSERT_FALSE(line.is_null());
        // QQ's entries carry a numeric result, where anything but 0 is a failure; WeChat's and
        // Weibo's carry a yes or no. The failure texts in the table show QQ's two codes, 1 for a
        // missing app and -1 for a refusal.
        if (line.contains("result")) {
            EXPECT_NE(line["result"], 0);
        } else {
            EXPECT_EQ(line["handedOver"], false);
        }
        EXPECT_FALSE(line.dump().find("ShareOutbox") != std::string::npos) << line.dump();
        EXPECT_EQ(logCount(c.failureLog), 1u);
        // This text is the common ending of WeChat's and Weibo's success lines, so one search
        // covers both.
        EXPECT_EQ(logCount("分享成功"), 0u);
        // All three are switched on again whichever was off, so the next case fails for its own
        // reason and not for this one's.
        platform::WeChatService::setAppInstalled(true);
        platform::WeiboService::setAppInstalled(true);
        platform::QQService::setAppInstalled(true);
    }
    // Checked once after the loop: since no request in this test goes through, the folder must
    // never have been created.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::Home::root()) / "Media" / "ShareOutbox"));
}

TEST_F(KSShareTargetsTest, AvailabilityFollowsTheServices) {
    // The base class answers no by itself; the targets below give their own answers.
    EXPECT_FALSE(KSShareBase::isAvailable());
    EXPECT_TRUE(KSShareToWeiChat::isAvailable() && KSShareToQQ::isAvailable() && KSShareToSinaWeibo::isAvailable());
    EXPECT_TRUE(KSShareToFacebook::isAvailable() && KSShareToTwitter::isAvailable());
    platform::WeChatService::setAppInstalled(false);
    platform::QQService::setAppInstalled(false);
    platform::WeiboService::setAppInstalled(false);
    platform::ComposeViewController::setAvailable(platform::ComposeServiceType::Facebook, false);
    platform::ComposeViewController::setAvailable(platform::ComposeServiceType::Twitter, false);
    // The answers are joined with "or", so a single target that still reports itself available
    // fails the check.
    EXPECT_FALSE(KSShareToWeiChat::isAvailable() || KSShareToQQ::isAvailable() || KSShareToSinaWeibo::isAvailable());
    EXPECT_FALSE(KSShareToFacebook::isAvailable() || KSShareToTwitter::isAvailable());
    // Only what follows the last dot of the file name counts, so "2016_05_12.a.MP4" gives "MP4"
    // and not "a.MP4".
    EXPECT_EQ(KSShareToWeiChat::getExtensionPart("file:///v/2016_05_12.a.MP4"), "MP4");
    // The dot in the folder name "v.d" is not taken for an extension; "clip" has none, and the
    // result is empty rather than an empty string.
    EXPECT_EQ(KSShareToWeiChat::getExtensionPart("file:///v.d/clip"), std::nullopt);
}

}  // namespace
