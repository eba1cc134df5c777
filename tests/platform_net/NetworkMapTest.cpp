/*
 * Feeds connect-to strings to a NetworkMap and checks what comes out: resolved endpoints, curl's
 * connect-to strings, rewritten URLs and refusals by the loopback guard. A test that needs a map
 * builds its own, but the guard is set through static calls and outlives any one map, so the
 * fixture clears it after each test. Splitting a URL into parts is checked without a map.
 */
#include <gtest/gtest.h>

#include "platform/net/NetworkMap.h"

using platform::Endpoint;
using platform::NetworkMap;

namespace {

class NetworkMapTest : public ::testing::Test {
protected:
    void TearDown() override { NetworkMap::setLoopbackOnly(std::nullopt); }
};

TEST_F(NetworkMapTest, ParsesConnectToEntries) {
    NetworkMap map;
    EXPECT_TRUE(map.parse("192.168.1.254:80=127.0.0.1:18080, 192.168.1.254:3333=127.0.0.1:18333,"
                          "API.Example.com:443=[::1]:9443"));
    EXPECT_EQ(map.resolve("192.168.1.254", 80), (Endpoint{"127.0.0.1", 18080}));
    EXPECT_EQ(map.resolve("192.168.1.254", 3333), (Endpoint{"127.0.0.1", 18333}));
    EXPECT_EQ(map.resolve("api.example.com", 443), (Endpoint{"::1", 9443}));  // host names ignore case
    EXPECT_EQ(map.resolve("192.168.1.254", 554), (Endpoint{"192.168.1.254", 554}));  // unmapped stays
    // The curl form keeps the brackets around an IPv6 target, which resolve() gives without them,
    // and joins all four parts with colons.
    EXPECT_EQ(map.curlConnectTo(),
              (std::vector<std::string>{"192.168.1.254:80:127.0.0.1:18080", "192.168.1.254:3333:127.0.0.1:18333",
                                        "api.example.com:443:[::1]:9443"}));
}

TEST_F(NetworkMapTest, MalformedEntriesAreReportedAndSkipped) {
    NetworkMap map;
    // Three of the four entries fail: the first has no source port, 70000 is above 65535, and the
    // last target has no port. One bad entry makes the result false but doesn't cost the good one
    // its place.
    EXPECT_FALSE(map.parse("192.168.1.254=127.0.0.1:1,a:70000=b:1,ok:1=127.0.0.1:2,x:1=y"));
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.resolve("ok", 1), (Endpoint{"127.0.0.1", 2}));
}

TEST_F(NetworkMapTest, LoopbackHosts) {
    struct Case {
        const char* host;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},  {"127.5.6.7", true},     {"::1", true},        {"[::1]", true},
                 {"localhost", true},  {"::ffff:127.0.0.1", true}, {"192.168.1.254", false}, {"10.0.0.1", false},
                 {"128.0.0.1", false}, {"example.com", false},   {"", false},          {"::2", false}};
    for (const auto& c : cases) EXPECT_EQ(NetworkMap::isLoopbackHost(c.host), c.loopback) << c.host;
}

TEST_F(NetworkMapTest, GuardRefusesNonLoopbackTargetsOnlyWhenOn) {
    NetworkMap map;
    map.parse("192.168.1.254:80=127.0.0.1:18080");
    NetworkMap::setLoopbackOnly(true);
    EXPECT_FALSE(map.connectTarget("192.168.1.254", 80, "HTTP").error);
    auto refused = map.connectTarget("192.168.1.254", 3333, "socket");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, platform::kNetErrorDomain);
    EXPECT_EQ(refused.error->code, platform::kNetErrorLoopbackOnly);
    EXPECT_NE(refused.error->description.find("192.168.1.254:3333"), std::string::npos);
    EXPECT_NE(refused.error->description.find("DASHCAM_LOOPBACK_ONLY"), std::string::npos);
    NetworkMap::setLoopbackOnly(false);
    EXPECT_FALSE(map.connectTarget("192.168.1.254", 3333, "socket").error);
}

TEST_F(NetworkMapTest, MapsUrlsForOpenersThatTakeAUrl) {
    NetworkMap map;
    map.parse("192.168.1.254:554=127.0.0.1:18554");
    NetworkMap::setLoopbackOnly(true);
    // The URL names no port, so rtsp's default 554 is what finds the entry; the mapped port is
    // then written into the URL.
    auto rtsp = map.mapUrl("rtsp://192.168.1.254/xxxx.mp4");
    EXPECT_FALSE(rtsp.error);
    EXPECT_EQ(rtsp.url, "rtsp://127.0.0.1:18554/xxxx.mp4");
    EXPECT_EQ(rtsp.endpoint, (Endpoint{"127.0.0.1", 18554}));

    auto unmapped = map.mapUrl("rtsp://user:pw@192.168.1.254:8554/live?x=1");
    ASSERT_TRUE(unmapped.error);
    // A refused URL comes back untouched, login and query included, with its endpoint still filled
    // in.
    EXPECT_EQ(unmapped.url, "rtsp://user:pw@192.168.1.254:8554/live?x=1");
    EXPECT_EQ(unmapped.endpoint, (Endpoint{"192.168.1.254", 8554}));

    EXPECT_TRUE(map.mapUrl("not a url").error);
    EXPECT_TRUE(map.mapUrl("http://").error);
}

TEST_F(NetworkMapTest, ParsesUrlParts) {
    auto p = platform::parseUrl("HTTP://[::1]:8080/a?b");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "http");
    EXPECT_EQ(p->host, "::1");
    EXPECT_EQ(p->port, 8080);
    auto q = platform::parseUrl("https://example.com");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->port, 443);
    EXPECT_FALSE(platform::parseUrl("http://host:99999/"));
}

}  // namespace
