#include <httplib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/Data.h"
#include "sim/server/ServerSim.h"
#include "sim/server/WebPages.h"

namespace {

class WebPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override { server.stop(); }
    // Host is added to a copy of the extra headers. The header map keeps duplicates, so a Host in
    // extra would be sent as well, not replaced.
    httplib::Result get(const std::string& host, const std::string& target, const httplib::Headers& extra = {}) {
        httplib::Client client("127.0.0.1", server.port());
        httplib::Headers headers = extra;
        headers.emplace("Host", host);
        return client.Get(target, headers);
    }
    sim::ServerSim server;
};

}  // namespace

TEST_F(WebPagesTest, PagesNameTheirAddressAndSetACookieAndCacheHeaders) {
    auto res = get("faq-cn.dashcam-cloud.example", "/faqType/video/list/zh-cn?x=1", {{"Cookie", "sim_visit=7"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "max-age=600");
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // cookie's value open.
    EXPECT_EQ(res->get_header_value("Set-Cookie").rfind("sim_visit=", 0), 0u);
    EXPECT_NE(res->body.find("<title>faq-cn.dashcam-cloud.example/faqType/video/list/zh-cn</title>"), std::string::npos);
    EXPECT_NE(res->body.find("FAQ video zh-cn"), std::string::npos);
    EXPECT_NE(res->body.find("Query: x=1"), std::string::npos);
    EXPECT_NE(res->body.find("Cookie: sim_visit=7"), std::string::npos);
    EXPECT_NE(res->body.find("href=\"/faqType/video/list/zh-cn/more-1\""), std::string::npos);
    EXPECT_NE(res->body.find("href=\"http://elsewhere.invalid/\""), std::string::npos);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "faq-cn.dashcam-cloud.example");
    EXPECT_EQ(requests[0].query, "x=1");
}

TEST_F(WebPagesTest, KnownPagesHaveReadableNames) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (const auto& c : {Case{"/zu_driving_recorder/LicenseAgreement/", "Licence (China)"},
                          Case{"/vururura/PrivacyAgreement_us/", "Privacy"}, Case{"/shopping/index.html", "Shop"},
                          Case{"/faq/154", "FAQ page 154"}, Case{"/faqType/storage/list/ko-kr", "FAQ storage ko-kr"},
                          Case{"/en/", "Forum"}})
        EXPECT_EQ(sim::WebPages::pageName(c.path), c.name) << c.path;
}

TEST_F(WebPagesTest, GuidePagesHoldAVideoWhoseClipHasTheAskedLength) {
    auto page = get("www.dashcam-cloud.example", "/guide/install?duration=1234");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<video id=\"video-0\" preload=\"auto\" src=\"/media/tone-1234.wav\">"), std::string::npos);
    auto clip = get("www.dashcam-cloud.example", "/media/tone-1234.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->get_header_value("Content-Type"), "audio/wav");
    // The number in the clip's name counts hundredths of a second: 1234 gives 12.34 s, times 8000
    // one-byte samples is 98720, after a 44-byte WAV header. A length of 0 is answered with 404.
    EXPECT_EQ(clip->body.size(), 44u + 98720u);  // 12.34 s of 8 kHz, 8-bit mono
    EXPECT_EQ(get("www.dashcam-cloud.example", "/media/tone-0.wav")->status, 404);
}

// Trust through the CA file is checked by the web view's tests, through the real engine.
TEST_F(WebPagesTest, HttpsListenerServesThePagesAndWritesItsCertificate) {
    ASSERT_GT(server.httpsPort(), 0);
    httplib::SSLClient client("127.0.0.1", server.httpsPort());
    client.enable_server_certificate_verification(false);
    auto res = client.Get("/faq/59", {{"Host", "faq-cn.dashcam-cloud.example"}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_NE(res->body.find("<title>faq-cn.dashcam-cloud.example/faq/59</title>"), std::string::npos);
    // A missing file becomes empty data, so the check below fails instead of an empty optional
    // being read.
    std::string ca = platform::stringFromData(platform::readFile(server.caFile()).value_or(platform::Data{}));
    EXPECT_EQ(ca.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
}
