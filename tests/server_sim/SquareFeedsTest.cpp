// The square's side of server-sim: the feeds' shapes, raw answers of the test's choosing, the
// video clips with Range, the stream without a length, and the media faults (a server that
// ignores Range and cuts each answer past the byte asked for among them, one that announces more
// than it sends, answers held past the byte asked for, an answer that begins only when released).
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <tuple>

#include "sim/server/SampleClips.h"
#include "sim/server/ServerSim.h"

namespace {

class SquareFeedsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clips are made before any request asks for them (an encode each, slow on a busy
        // machine, made once a process), so no client's time-out has to cover that.
        ASSERT_FALSE(sim::SampleClips::mp4()->empty());
        ASSERT_FALSE(sim::SampleClips::transportStream()->empty());
        ASSERT_TRUE(server.start());
    }
    void TearDown() override { server.stop(); }
    httplib::Client client() { return httplib::Client("127.0.0.1", server.port()); }
    sim::ServerSim server;
};

TEST_F(SquareFeedsTest, FeedsCarryTheirListsUnderTheJsonLabel) {
    auto c = client();
    auto all = c.Get("/index/allData");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->get_header_value("Content-Type"), "text/html;charset=UTF-8");
    auto j = nlohmann::json::parse(all->body);
    EXPECT_EQ(j["code"], 20000);
    EXPECT_EQ(j["indexCarouselData"].size(), 3u);
    EXPECT_EQ(j["typeInfoData"].size(), 4u);
    auto level = nlohmann::json::parse(c.Get("/video/levelPage?typeId=7")->body);
    EXPECT_EQ(level["videoInfoData"].size(), 0u);  // an unknown type: an empty list
    EXPECT_EQ(nlohmann::json::parse(c.Get("/video/levelPage?typeId=x")->body)["code"], 40001);
}

TEST_F(SquareFeedsTest, RawAnswersAreServedVerbatimByEndpointAndQuery) {
    server.setAnswer("index/latestVideo", R"({"code":20000,"videoInfoData":[null,{"updatedTime":"1"}]})");
    server.setAnswer("video/levelPage?typeId=2", "{\"code\":40001,\"videoInfoData\":[]}");
    auto c = client();
    EXPECT_EQ(c.Get("/index/latestVideo")->body, R"({"code":20000,"videoInfoData":[null,{"updatedTime":"1"}]})");
    EXPECT_EQ(c.Get("/video/levelPage?typeId=2")->body, "{\"code\":40001,\"videoInfoData\":[]}");
    EXPECT_NE(c.Get("/video/levelPage?typeId=1")->body.find("Road clip"), std::string::npos);
    // The control interface sets them as well.
    auto set = c.Post("/__control/answer?endpoint=index/allData", "[1,2]", "text/plain");
    ASSERT_TRUE(set);
    EXPECT_EQ(c.Get("/index/allData")->body, "[1,2]");
    server.clearAnswers();
    EXPECT_NE(c.Get("/index/allData")->body, "[1,2]");
}

TEST_F(SquareFeedsTest, ClipsAreServedWithRangeAndTheStreamWithoutALength) {
    auto c = client();
    auto whole = c.Get("/static/video-1.mp4");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    ASSERT_GT(whole->body.size(), 1000u);
    EXPECT_EQ(whole->body.substr(4, 4), "ftyp");
    auto part = c.Get("/static/video-1.mp4", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, whole->body.substr(100, 100));

    auto stream = c.Get("/static/stream-1.ts");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->status, 200);
    EXPECT_FALSE(stream->has_header("Content-Length"));
    EXPECT_EQ(stream->get_header_value("Transfer-Encoding"), "chunked");
    ASSERT_GT(stream->body.size(), 188u);
    EXPECT_EQ(stream->body[0], 0x47);  // an MPEG-TS sync byte
}

TEST_F(SquareFeedsTest, StallAfterSendsItsBytesThenHoldsUntilReleased) {
    server.injectFault("static/video-2.mp4", sim::ServerSim::Fault::StallAfter, 4096);
    std::promise<std::size_t> firstBytes;
    auto got = std::async(std::launch::async, [&] {
        auto c = client();
        std::size_t total = 0;
        bool told = false;
        auto res = c.Get("/static/video-2.mp4", [&](const char*, std::size_t n) {
            total += n;
            if (!told && total >= 4096) {
                told = true;
                firstBytes.set_value(total);
            }
            return true;
        });
        return res ? total : 0;
    });
    EXPECT_EQ(firstBytes.get_future().get(), 4096u);
    // The rest waits for the release; the server says when the request is held.
    while (server.stalledCount() == 0) std::this_thread::yield();
    server.releaseStalls();
    auto whole = client().Get("/static/video-1.mp4");
    EXPECT_EQ(got.get(), whole->body.size());
}

TEST_F(SquareFeedsTest, AHoldSendsTheBytesPastTheByteAskedThenHoldsUntilReleased) {
    const std::string whole = client().Get("/static/video-1.mp4")->body;
    ASSERT_GT(whole.size(), 100000u);
    using Fault = sim::ServerSim::Fault;
    struct Case {
        const char* name;
        Fault fault;
        const char* range;   // the Range asked for; empty: none
        std::size_t before;  // the bytes from the file's start that come before the hold
        bool endless;        // the body, then filler without a length
        std::size_t overstated = 0;  // the length announced past the body
    };
    const Case cases[] = {
        {"ignore-range", Fault::IgnoreRange, "bytes=50000-", 54096, false},
        {"endless, from the start", Fault::Endless, "", 4096, true},
        {"endless, a Range ignored", Fault::Endless, "bytes=50000-", 54096, true},
        {"overstate, a Range ignored", Fault::Overstate, "bytes=50000-", 54096, false, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        server.injectFault("static/video-1.mp4", k.fault, 0, 1, 4096);
        std::promise<void> held;
        std::atomic<std::size_t> total{0};
        auto got = std::async(std::launch::async, [&] {
            httplib::Headers headers;
            if (*k.range) headers.emplace("Range", k.range);
            std::string body;
            int status = 0;
            std::string length;
            client().Get(
                "/static/video-1.mp4", headers,
                [&](const httplib::Response& r) {
                    status = r.status;
                    length = r.get_header_value("Content-Length");
                    return true;
                },
                [&](const char* data, std::size_t n) {
                    body.append(data, n);
                    total = body.size();
                    if (body.size() >= k.before && total - n < k.before) held.set_value();
                    return body.size() < whole.size() + 4096;  // an endless answer is left there
                });
            return std::make_tuple(status, length, body);
        });
        held.get_future().wait();
        while (server.stalledCount() == 0) std::this_thread::yield();
        EXPECT_EQ(total.load(), k.before) << "nothing past the hold while held";
        server.releaseStalls();
        const auto [status, length, body] = got.get();
        EXPECT_EQ(status, 200);
        EXPECT_EQ(length, k.endless ? "" : std::to_string(whole.size() + k.overstated));
        EXPECT_EQ(body.substr(0, whole.size()), whole);
        if (k.endless) {
            EXPECT_GE(body.size(), whole.size() + 4096);
            EXPECT_EQ(body.find_first_not_of('\x5A', whole.size()), std::string::npos) << "filler after the body";
        } else {
            EXPECT_EQ(body.size(), whole.size());
        }
    }
}

TEST_F(SquareFeedsTest, ALateAnswerSendsNothingUntilReleasedThenTheUsualAnswer) {
    const std::string whole = client().Get("/static/video-1.mp4")->body;
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Late, 0, 1);
    auto late = std::async(std::launch::async, [&] {
        auto c = client();
        c.set_read_timeout(std::chrono::minutes(1));
        return c.Get("/static/video-1.mp4", {{"Range", "bytes=100-199"}});
    });
    while (server.stalledCount() == 0) std::this_thread::yield();
    EXPECT_EQ(late.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "an answer came while held";
    server.releaseStalls();
    const auto res = late.get();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    EXPECT_EQ(res->body, whole.substr(100, 100));
}

// Answers from the file's start whatever Range asked, closed short of the length they announce:
// a little past the byte asked (ignore-range-cut), or after the whole body under a longer length
// (overstate).
TEST_F(SquareFeedsTest, FromTheStartFaultsCloseShortOfTheLengthTheyAnnounce) {
    using Fault = sim::ServerSim::Fault;
    auto c = client();
    const std::string whole = c.Get("/static/video-1.mp4")->body;
    ASSERT_GT(whole.size(), 100000u);
    constexpr int k50MiB = 50 << 20;
    struct Case {
        Fault fault;
        const char* range;  // the Range asked for; empty: none
        int code;
        std::size_t sent;       // bytes from the start before the connection closes
        std::size_t announced;  // the Content-Length
    };
    const Case cases[] = {
        {Fault::IgnoreRangeCut, "bytes=50000-", 4096, 54096, whole.size()},
        {Fault::IgnoreRangeCut, "bytes=0-", 4096, 4096, whole.size()},
        {Fault::IgnoreRangeCut, "", 1000, 1000, whole.size()},
        {Fault::IgnoreRangeCut, "bytes=100-", int(whole.size()), whole.size(), whole.size()},  // past the end: the whole body
        {Fault::Overstate, "", k50MiB, whole.size(), std::size_t(k50MiB)},
        {Fault::Overstate, "bytes=50000-", k50MiB, whole.size(), std::size_t(k50MiB)},
        {Fault::Overstate, "", 10, whole.size(), whole.size() + 1},  // always more than it sends
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.fault == Fault::Overstate ? "overstate " : "ignore-range-cut ") + k.range);
        server.injectFault("static/video-1.mp4", k.fault, k.code, 1);
        httplib::Headers headers;
        if (*k.range) headers.emplace("Range", k.range);
        std::string body;
        int status = 0;
        auto res = client().Get(
            "/static/video-1.mp4", headers,
            [&](const httplib::Response& r) {
                status = r.status;
                EXPECT_EQ(r.get_header_value("Content-Length"), std::to_string(k.announced));
                return true;
            },
            [&](const char* data, std::size_t n) {
                body.append(data, n);
                return true;
            });
        EXPECT_EQ(status, 200);
        EXPECT_EQ(body, whole.substr(0, k.sent));
        EXPECT_EQ(bool(res), k.sent == k.announced) << "a cut answer ends as a broken one";
    }
}

TEST_F(SquareFeedsTest, ThrottleSendsTheWholeBodyInSmallSteps) {
    auto c = client();
    const std::string plain = c.Get("/index/allData")->body;
    ASSERT_GT(plain.size(), 1000u);
    server.injectFault("index/allData", sim::ServerSim::Fault::Throttle, 10000);
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    auto res = c.Get("/index/allData", [&](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
    });
    ASSERT_TRUE(res);
    EXPECT_EQ(body, plain);
    // A tenth of the rate at a time, a tenth of a second apart: the body's second step comes no
    // sooner. (How the steps reach the client in reads is the machine's business: a busy one
    // reads two at once.)
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
