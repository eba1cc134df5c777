// The share kits' sending: what each kit takes and what it refuses (as the real kits refuse
// it), the journal line of every request, and the outbox copy of what was handed over.
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/Home.h"
#include "platform/Image.h"
#include "platform/services/Journal.h"
#include "platform/services/QQService.h"
#include "platform/services/ShareOutbox.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"

using namespace platform;

namespace {

// Leaves all three kits registered with well-formed identifiers, so a test can send at once. The
// table tests still reset and register again for each row.
class ShareKitsTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // A value inherited from the calling shell would otherwise decide which apps count as
        // installed; with the variable unset, all of them do.
        unsetenv("DASHCAM_SHARE_APPS");
        WeChatService::registerApp("wx0123456789abcdef");
        // Sharing needs only the registration, so no session delegate is given.
        QQService::makeAuthorization("1000002550", {});
        WeiboService::registerApp("1234567890");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value set by the last row of a test
        // would carry over into later tests.
        unsetenv("DASHCAM_SHARE_APPS");
        ServicesFixture::TearDown();
    }
    // Drops the registration and any setAppInstalled choice, and lets each kit take its installed
    // state from the environment again. After it, a send is refused as not registered until the
    // kit is registered anew.
    static void resetKits() {
        WeChatService::resetShared();
        QQService::resetShared();
        WeiboService::resetShared();
    }
    // Encodes a real picture, 40 by 30 in one colour, because the WeChat test expects the journal
    // to report its width.
    static Data jpeg() {
        Image image(40, 30);
        image.fill({200, 40, 40, 255});
        return image.jpegData(1.0);
    }
    // Filler for the size limit rows, where only the length counts; it is not a decodable picture.
    static Data bytes(std::size_t n) { return Data(n, 0x5a); }
    // The outbox file a journal entry names holds exactly the bytes given.
    static void expectKept(const nlohmann::json& fields, const Data& sent, const std::string& service) {
        // An ASSERT here leaves only this helper, not the calling test. It must come before the
        // lookup below, since operator[] on a const json object requires the key to exist.
        ASSERT_TRUE(fields.contains("file")) << fields.dump();
        const std::string file = fields["file"];
        EXPECT_EQ(std::filesystem::path(file).parent_path(),
                  std::filesystem::path(Home::root()) / "Media" / "ShareOutbox" / service);
        auto onDisk = readFile(file);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(*onDisk, sent);
        // Digest and size are compared with what was sent, not with what was read back, so the
        // journal line and the outbox file are each checked against the input.
        EXPECT_EQ(fields["md5"], md5Hex(sent));
        EXPECT_EQ(fields["bytes"], sent.size());
    }
};

// Takes the data by value and moves it into the request, so the large buffers are not copied a
// second time here.
WeChatService::SendMessageToWXReq weChatImage(Data data) {
    WeChatService::SendMessageToWXReq r;
    r.message.title = "t";
    r.message.mediaObject = WeChatService::ImageObject{std::move(data)};
    return r;
}

WeChatService::SendMessageToWXReq weChatFile(Data data) {
    WeChatService::SendMessageToWXReq r;
    // The extension goes in without a dot and must come back unchanged in the journal's
    // "extension" field.
    r.message.mediaObject = WeChatService::FileObject{"MP4", std::move(data)};
    return r;
}

// Each row starts from a registered, installed kit and changes at most one thing. The return
// value, the journal line and the outbox must then all agree on whether the request was handed
// over.
TEST_F(ShareKitsTest, WeChatTakesOrRefusesAsTheKitDoes) {
    struct Case {
        const char* name;
        // Runs after the reset and the registration, so a row can undo either of them.
        std::function<void()> setUp;
        WeChatService::SendMessageToWXReq request;
        const char* reason;  // nullptr: handed over
    };
    // The two file rows pin the limit as inclusive: kMaxDataLength bytes are handed over, one byte
    // more is refused as data-too-large.
    const Case cases[] = {
        {"image", [] {}, weChatImage(jpeg()), nullptr},
        {"not registered", [] { WeChatService::resetShared(); }, weChatImage(jpeg()), "not-registered"},
        {"not installed", [] { WeChatService::setAppInstalled(false); }, weChatImage(jpeg()), "not-installed"},
        {"empty image", [] {}, weChatImage({}), "no-media-data"},
        {"file at the limit", [] {}, weChatFile(bytes(WeChatService::kMaxDataLength)), nullptr},
        {"file above the limit", [] {}, weChatFile(bytes(WeChatService::kMaxDataLength + 1)), "data-too-large"},
        {"forced", [] { WeChatService::failNextSend(); }, weChatImage(jpeg()), "forced"},
        {"web page", [] {}, [] {
             // A lambda called on the spot, because this request needs several assignments inside
             // an initializer. It also names its scene, which the loop compares with the
             // journal's.
             WeChatService::SendMessageToWXReq r;
             r.scene = WeChatService::SceneTimeline;
             r.message.mediaObject = WeChatService::WebpageObject{"https://example.com/v/1"};
             return r;
         }(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset clears what the previous row left, such as an app marked as
        // not installed, the registration restores the normal state, and only then does the row's
        // own change apply. A reset after setUp would wipe that change.
        resetKits();
        WeChatService::registerApp("wx0123456789abcdef");
        c.setUp();
        // The journal is not emptied by resetKits, so the test counts growth: exactly one new line
        // per request, refused ones included.
        const auto before = Journal::read("wechat", "send-req").size();
        EXPECT_EQ(WeChatService::sendReq(c.request), c.reason == nullptr);
        auto lines = Journal::read("wechat", "send-req");
        ASSERT_EQ(lines.size(), before + 1);
        // A reference into lines, which therefore has to be a named variable that outlives it.
        const auto& line = lines.back();
        EXPECT_EQ(line["handedOver"], c.reason == nullptr);
        EXPECT_EQ(line["scene"], c.request.scene);
        if (c.reason) {
            EXPECT_EQ(line["reason"], c.reason);
            EXPECT_FALSE(line["media"].contains("file"));  // nothing reaches the outbox
        } else if (auto* image = std::get_if<WeChatService::ImageObject>(&c.request.message.mediaObject)) {
            expectKept(line["media"], image->imageData, "wechat");
            // The request carries only encoded bytes, so the 40 drawn by jpeg() has to be found
            // from the picture itself.
            EXPECT_EQ(line["media"]["width"], 40);
        } else if (auto* file = std::get_if<WeChatService::FileObject>(&c.request.message.mediaObject)) {
            expectKept(line["media"], file->fileData, "wechat");
            EXPECT_EQ(line["media"]["extension"], "MP4");
        } else {
            // With refusals, images and files handled above, only the web page row gets here. It
            // has no bytes of its own to keep, so its address is checked instead.
            EXPECT_EQ(line["media"]["kind"], "webpage");
            EXPECT_EQ(line["media"]["url"], "https://example.com/v/1");
        }
    }
    // A forced refusal holds for one request only.
    EXPECT_TRUE(WeChatService::sendReq(weChatImage(jpeg())));
}

// Unlike the other two kits, this one answers with a result code. The journal must show that code
// together with the target and the kind of object, also when the request is refused.
TEST_F(ShareKitsTest, QQSendsToChatOrQZoneAndAnswersItsCodes) {
    QQService::NewsObject news{"https://example.com/v/1", "title", "", jpeg(), 0};
    // A copy that differs in cflag alone, so the change of target from "qq" to "qzone" in the
    // table can only come from the flag.
    QQService::NewsObject qzoneNews = news;
    qzoneNews.cflag = QQService::kCtrlFlagQZoneShareOnStart;
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QQService::Content content;
        int result;
        const char* target;
        const char* kind;
    };
    // Videos and image arrays go to QZone without any flag, while the other kinds go to chat
    // unless flagged. Missing content and oversized content have separate codes:
    // MessageContentNull for the empty image, MessageContentInvalid for one byte over the limit.
    const Case cases[] = {
        {"news to chat", [] {}, news, QQService::SendSuccess, "qq", "news"},
        {"news flagged for QZone", [] {}, qzoneNews, QQService::SendSuccess, "qzone", "news"},
        {"library video", [] {}, QQService::QZoneVideoObject{"assets-library://asset/asset.MP4?id=1&ext=MP4", "v"},
         QQService::SendSuccess, "qzone", "qzone-video"},
        {"image array", [] {}, QQService::ImageArrayForQZoneObject{{jpeg()}, "t", 0}, QQService::SendSuccess, "qzone",
         "qzone-images"},
        {"image", [] {}, QQService::ImageObject{jpeg(), {}, "t", ""}, QQService::SendSuccess, "qq", "image"},
        {"empty image", [] {}, QQService::ImageObject{{}, {}, "t", ""}, QQService::MessageContentNull, "qq", "image"},
        {"too large data", [] {}, QQService::DataObject{bytes(QQService::kMaxDataLength + 1), {}, "t", ""},
         QQService::MessageContentInvalid, "qq", "data"},
        {"not installed", [] { QQService::setAppInstalled(false); }, news, QQService::QQNotInstalled, "qq", "news"},
        {"not registered", [] { QQService::resetShared(); }, news, QQService::AppNotRegistered, "qq", "news"},
        {"forced", [] { QQService::failNextSend(); }, news, QQService::SendFailed, "qq", "news"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetKits();
        // The returned authorization is dropped at once and sending must still succeed, so the
        // registration does not depend on that object staying alive.
        QQService::makeAuthorization("1000002550", {});
        c.setUp();
        auto request = QQService::reqWithContent(c.content);
        // Even an empty or oversized object yields a request; the refusal comes from sendReq.
        ASSERT_TRUE(request);
        EXPECT_EQ(QQService::sendReq(*request), c.result);
        // Copied, not bound by reference to the element, because the list it comes from is gone at
        // the end of this statement.
        const auto line = Journal::read("qq", "send-req").back();
        EXPECT_EQ(line["result"], c.result);
        EXPECT_EQ(line["target"], c.target);
        EXPECT_EQ(line["object"]["kind"], c.kind);
        if (c.result == QQService::SendSuccess) {
            // A single image has its file fields directly on the object, whereas an array has one
            // such entry per picture under "images".
            if (auto* image = std::get_if<QQService::ImageObject>(&c.content)) expectKept(line["object"], image->data, "qq");
            if (auto* images = std::get_if<QQService::ImageArrayForQZoneObject>(&c.content))
                expectKept(line["object"]["images"][0], images->imageDataArray[0], "qq");
        } else {
            EXPECT_FALSE(line["object"].contains("file"));
        }
    }
    // Without any content there is no request to send at all.
    EXPECT_FALSE(QQService::reqWithContent(std::nullopt));
}

TEST_F(ShareKitsTest, WeiboTakesPicturesAndPagesWithTheirAuthorization) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::optional<Data> image;  // else a web page
        const char* reason;
    };
    // Data{} is a present but empty picture, so it takes the image path and is refused with
    // no-media-data; only nullopt turns a row into a web page.
    const Case cases[] = {
        {"image", [] {}, jpeg(), nullptr},
        {"web page", [] {}, std::nullopt, nullptr},
        {"empty image", [] {}, Data{}, "no-media-data"},
        {"not installed", [] { WeiboService::setAppInstalled(false); }, jpeg(), "not-installed"},
        {"not registered", [] { WeiboService::resetShared(); }, jpeg(), "not-registered"},
        {"forced", [] { WeiboService::failNextSend(); }, jpeg(), "forced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetKits();
        WeiboService::registerApp("1234567890");
        c.setUp();
        WeiboService::SendMessageToWeiboRequest r;
        r.message.text = "hello";
        if (c.image)
            r.message.imageObject = WeiboService::ImageObject{*c.image};
        else
            r.message.mediaObject = WeiboService::WebpageObject{"https://e.com/1", "https://e.com/1", "hello", jpeg()};
        r.authRequest = {"https://apps.dashcam.invalid/x", "all"};
        r.accessToken = "T";
        EXPECT_EQ(WeiboService::sendRequest(r), c.reason == nullptr);
        const auto line = Journal::read("weibo", "send-req").back();
        // Checked before the outcome is looked at: text, scope and token are journaled for refused
        // requests as well.
        EXPECT_EQ(line["text"], "hello");
        EXPECT_EQ(line["authorize"]["scope"], "all");
        EXPECT_EQ(line["accessToken"], "T");
        if (c.reason) {
            EXPECT_EQ(line["reason"], c.reason);
        } else if (c.image) {
            expectKept(line["image"], *c.image, "weibo");
        } else {
            EXPECT_EQ(line["media"]["objectID"], "https://e.com/1");
            // A page's thumbnail is kept in the outbox like a picture. It is compared with the
            // request's own copy, as it was encoded while the request was built.
            expectKept(line["media"]["thumb"], r.message.mediaObject->thumbnailData, "weibo");
        }
    }
}

TEST_F(ShareKitsTest, InstalledAppsComeFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        bool wechat, qq, weibo, facebook;
    };
    // One list has a space after its comma and the other has none; both must be read, so "wechat,
    // weibo" still finds weibo.
    const Case cases[] = {
        {nullptr, true, true, true, true},
        {"", false, false, false, false},
        {"wechat, weibo", true, false, true, false},
        {"qq,facebook", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("DASHCAM_SHARE_APPS", c.value, 1);
        else
            unsetenv("DASHCAM_SHARE_APPS");
        // Must follow the change of the variable, since the kits take their installed state anew
        // on a reset.
        resetKits();
        EXPECT_EQ(WeChatService::isWXAppInstalled(), c.wechat);
        EXPECT_EQ(QQService::isQQInstalled(), c.qq);
        EXPECT_EQ(WeiboService::isWeiboAppInstalled(), c.weibo);
        // Facebook has no kit among those reset here, so the list is asked directly.
        EXPECT_EQ(ShareApps::installedAtStart("facebook"), c.facebook);
    }
    // A test's setter wins over the environment until the next reset.
    WeChatService::setAppInstalled(true);
    // The last row, "qq,facebook", left WeChat out, so a true here can only come from the setter.
    EXPECT_TRUE(WeChatService::isWXAppInstalled());
    EXPECT_FALSE(WeChatService::isWXAppSupportApi());  // not registered after the reset
}

}  // namespace
