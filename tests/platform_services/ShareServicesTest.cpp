// The share stand-ins: callback URL parsing, registration by the identifiers' form, which
// callback URLs each kit takes, and what reaches the delegates; all recorded in the journal.
#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"

using namespace platform;

namespace {

// Registers nothing, unlike the fixture of the sending tests; WeChatTakesItsOwnScheme relies on
// starting with no registered app.
class ShareServicesTest : public ServicesFixture {};

TEST_F(ShareServicesTest, CallbackUrlParts) {
    auto url = CallbackUrl::parse("WX0123456789ABCDEF://pay/?ret=0&token=a%20b&flag#frag");
    ASSERT_TRUE(url);
    // The scheme is lower-cased in parsing, which is why a callback may arrive in capitals and
    // still match its app.
    EXPECT_EQ(url->scheme(), "wx0123456789abcdef");
    EXPECT_EQ(url->host(), "pay");
    EXPECT_EQ(url->value("ret"), "0");
    EXPECT_EQ(url->value("token"), "a b");
    EXPECT_EQ(url->value("flag"), "");
    // The fragment is cut off before the query is split; otherwise the last parameter would be
    // named "flag#frag".
    EXPECT_FALSE(url->value("frag"));
    // A bad escape keeps its text; no scheme is no URL.
    EXPECT_EQ(CallbackUrl::parse("wb1://response?x=%zz")->value("x"), "%zz");
    for (const char* bad : {"", ":x", "no scheme here", "a b://x", "//host/path"}) EXPECT_FALSE(CallbackUrl::parse(bad)) << bad;
}

// WeChat takes "wx" and sixteen hex digits in lower case only, Weibo refuses letters, and QQ
// refuses an identifier that is too short.
TEST_F(ShareServicesTest, RegistrationChecksTheIdentifiersForm) {
    struct Case {
        std::function<bool()> registerIt;
        // Asked apart from the call's own result, so a kit that reports failure but keeps the
        // identifier is caught.
        std::function<bool()> registered;
        bool valid;
    };
    const Case cases[] = {
        {[] { return WeChatService::registerApp("wx0123456789abcdef"); }, WeChatService::isRegistered, true},
        {[] { return WeChatService::registerApp("wx0123456789ABCDEF"); }, WeChatService::isRegistered, false},
        {[] { return WeChatService::registerApp("wx0123"); }, WeChatService::isRegistered, false},
        {[] { return WeiboService::registerApp("1234567890"); }, WeiboService::isRegistered, true},
        {[] { return WeiboService::registerApp("12345abcde"); }, WeiboService::isRegistered, false},
        {[] { return QQService::makeAuthorization("1234567890", {})->isValid(); }, QQService::isRegistered, true},
        {[] { return QQService::makeAuthorization("123", {})->isValid(); }, QQService::isRegistered, false},
    };
    for (const auto& c : cases) {
        // Without these resets the valid first row would still count as registered when the
        // malformed second one is tried.
        QQService::resetShared();
        WeChatService::resetShared();
        WeiboService::resetShared();
        EXPECT_EQ(c.registerIt(), c.valid);
        EXPECT_EQ(c.registered(), c.valid);
    }
    // Refused registrations are journaled too, and the resets leave the journal alone: three
    // WeChat rows give three lines though only one was valid.
    EXPECT_EQ(Journal::read("wechat", "register").size(), 3u);
    EXPECT_EQ(Journal::read("qq", "register").size(), 2u);
}

// Keeps a copy of each message, so the test can examine them after handleOpenURL has returned.
struct WeChatDelegate : WeChatService::Delegate {
    std::vector<nlohmann::json> requests, responses;
    void onReq(const nlohmann::json& r) override { requests.push_back(r); }
    void onResp(const nlohmann::json& r) override { responses.push_back(r); }
};

// The host decides the callback: "request" goes to onReq, while "pay" goes to onResp and is passed
// on as the "action".
TEST_F(ShareServicesTest, WeChatTakesItsOwnScheme) {
    WeChatDelegate d;
    EXPECT_FALSE(WeChatService::handleOpenURL("wx0123456789abcdef://pay/?ret=0", &d));  // nothing registered
    ASSERT_TRUE(WeChatService::registerApp("wx0123456789abcdef"));
    EXPECT_TRUE(WeChatService::handleOpenURL("wx0123456789abcdef://pay/?ret=0", &d));
    EXPECT_TRUE(WeChatService::handleOpenURL("wx0123456789abcdef://request?kind=show", &d));
    // Well formed, but another app's identifier, so it is refused and the delegate hears nothing.
    EXPECT_FALSE(WeChatService::handleOpenURL("wxffffffffffffffff://pay/?ret=0", &d));
    ASSERT_EQ(d.responses.size(), 1u);
    EXPECT_EQ(d.responses[0]["action"], "pay");
    EXPECT_EQ(d.responses[0]["ret"], "0");
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0]["kind"], "show");
    // All four URLs are recorded, including the two that were refused.
    EXPECT_EQ(Journal::read("wechat", "open-url").size(), 4u);
}

// Turns each callback into a word, so that a single comparison checks which ones came and in what
// order.
struct Session : QQService::SessionDelegate {
    std::vector<std::string> calls;
    void tencentDidLogin() override { calls.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
    void tencentDidNotNetWork() override { calls.push_back("no network"); }
};

TEST_F(ShareServicesTest, QQSharesAndSignIns) {
    auto session = std::make_shared<Session>();
    auto auth = QQService::makeAuthorization("100000255", session);  // 9 digits: not registered
    EXPECT_FALSE(auth->isValid());
    auth = QQService::makeAuthorization("1000002550", session);
    ASSERT_TRUE(auth->isValid());
    // The share scheme is "qq" and the application number in hexadecimal: 1000002550 is 3b9ad3f6.
    // Sign-in URLs use "tencent" and the decimal number instead.
    EXPECT_EQ(QQService::shareScheme("1000002550"), "qq3b9ad3f6");
    EXPECT_TRUE(QQService::handleOpenURL("QQ3B9AD3F6://response_from_qq?error=0"));
    EXPECT_FALSE(QQService::handleOpenURL("qq00000001://response_from_qq?error=0"));
    // "cancel" and "fail" reach the same callback and differ only in its cancelled argument.
    for (const char* result : {"ok", "cancel", "fail", "nonetwork"})
        EXPECT_TRUE(QQService::handleOpenURL(std::string("tencent1000002550://login?result=") + result));
    // The exact list also shows that the share answer opened earlier did not reach the session
    // delegate.
    EXPECT_EQ(session->calls, (std::vector<std::string>{"login", "cancelled", "failed", "no network"}));
    // A delegate gone is not called.
    session.reset();
    // The URL is still taken as the kit's own, although nobody is left to be told.
    EXPECT_TRUE(QQService::handleOpenURL("tencent1000002550://login?result=ok"));
}

struct WeiboDelegate : WeiboService::Delegate {
    std::vector<WeiboService::Response> responses;
    std::vector<nlohmann::json> requests;
    void didReceiveWeiboRequest(const nlohmann::json& r) override { requests.push_back(r); }
    void didReceiveWeiboResponse(const WeiboService::Response& r) override { responses.push_back(r); }
};

// The type parameter selects the response's kind, and a type the kit does not know is still
// delivered, as Other.
TEST_F(ShareServicesTest, WeiboResponses) {
    WeiboService::enableDebugMode(true);
    EXPECT_TRUE(WeiboService::isDebugMode());
    ASSERT_TRUE(WeiboService::registerApp("1234567890"));
    WeiboDelegate d;
    EXPECT_TRUE(WeiboService::handleOpenURL("wb1234567890://response?type=authorize&access_token=t&uid=42&status=0", &d));
    EXPECT_TRUE(WeiboService::handleOpenURL("wb1234567890://response?type=send_message&status=-1", &d));
    EXPECT_TRUE(WeiboService::handleOpenURL("wb1234567890://response?type=something&access_token=", &d));
    EXPECT_TRUE(WeiboService::handleOpenURL("wb1234567890://request?x=1", &d));
    EXPECT_FALSE(WeiboService::handleOpenURL("wb0000000000://response?type=authorize", &d));
    // Three of the URLs taken have the host "response"; the one with "request" goes to the other
    // callback.
    ASSERT_EQ(d.responses.size(), 3u);
    EXPECT_EQ(d.responses[0].kind, WeiboService::Response::Kind::Authorize);
    EXPECT_EQ(d.responses[0].accessToken, "t");
    EXPECT_EQ(d.responses[0].userID, "42");
    EXPECT_EQ(d.responses[1].kind, WeiboService::Response::Kind::SendMessage);
    // The status is read as a signed number, so the text "-1" arrives as -1.
    EXPECT_EQ(d.responses[1].statusCode, -1);
    EXPECT_FALSE(d.responses[1].accessToken);
    EXPECT_EQ(d.responses[2].kind, WeiboService::Response::Kind::Other);
    EXPECT_FALSE(d.responses[2].accessToken);  // an empty token is none
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0]["x"], "1");
}

}  // namespace
