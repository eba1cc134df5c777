#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Data.h"
#include "platform/Image.h"
#include "sim/server/ServerSim.h"

using sim::ServerSim;
using Fault = ServerSim::Fault;

namespace {

platform::Data gunzip(const std::string& gz) {
    z_stream zs{};
    platform::Data out;
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    std::uint8_t buf[16384];
    int rc;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : platform::Data{};
}

nlohmann::json parse(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

class ServerSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(std::chrono::seconds(5));
    }
    httplib::Result get(const std::string& target, httplib::Headers headers = {}) { return client->Get(target, headers); }

    ServerSim server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(ServerSimTest, EveryEndpointAnswersWithItsContentTypeAndCode20000) {
    struct Case {
        std::string method, target, contentType, payloadKey;
    };
    const Case cases[] = {
        {"GET", "/index/latestVideo", "text/html;charset=UTF-8", "videoInfoData"},
        {"GET", "/index/allData", "text/html;charset=UTF-8", "typeInfoData"},
        {"GET", "/video/levelPage?typeId=2", "text/html;charset=UTF-8", "videoInfoData"},
        {"GET", "/splash/screen?local=en", "text/html;charset=UTF-8", "data"},
        {"GET", "/splash/screen?local=cn", "text/html;charset=UTF-8", "linkUrl"},
        {"GET", "/firmware/download?serialNumber=K27AB1CN0123456789AB&fileType=gzip", "text/html;charset=UTF-8",
         "firmwareUrl"},
        {"POST", "/ipresolve", "application/json", "country"},
        {"GET", "/info.gif?a=1&b=2", "application/json", "data"},
        {"GET", "/log/getUploadUrl?serialNumber=K27AB1CN0123456789AB", "application/json", "uploadUrl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = c.method == "POST" ? client->Post(c.target, "", "application/x-www-form-urlencoded") : get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
        auto j = parse(res->body);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["code"], 20000);
        EXPECT_TRUE(j.contains(c.payloadKey));
    }
    auto splash = parse(get("/splash/screen?local=cn")->body);
    EXPECT_EQ(splash["data"][0]["splashItem"], server.publicBaseUrl() + "static/splash-cn.jpg");
    auto pixel = parse(get("/info.gif?a=1&b=%7B%0A%20%20%22x%22%3A%201%0A%7D")->body);
    EXPECT_EQ(pixel["data"]["received"]["b"], "{\n  \"x\": 1\n}");
    auto level = parse(get("/video/levelPage?typeId=abc")->body);
    EXPECT_NE(level["code"], 20000);
    auto picture = get("/static/thumb-1.jpg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(get("/no/such/thing")->status, 404);

    auto seen = server.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].path, "/index/latestVideo");
    EXPECT_EQ(seen[2].query, "typeId=2");
    EXPECT_EQ(seen[0].host.rfind("127.0.0.1", 0), 0u);
}

// The feed's pictures stand in for photographs: graded and detailed, nothing flat or white in
// the middle where the square writes its white titles, and each name its own picture.
TEST_F(ServerSimTest, FeedPicturesLookLikePhotographs) {
    std::vector<platform::Image> seen;
    for (const char* path : {"/static/thumb-1.jpg", "/static/banner-2.jpg", "/static/cover-3.jpg", "/static/type-4.jpg"}) {
        SCOPED_TRACE(path);
        auto res = get(path);
        ASSERT_TRUE(res);
        auto img = platform::Image::decode(platform::dataFromString(res->body));
        ASSERT_TRUE(img);
        ASSERT_EQ(img->pixelWidth(), 320);
        ASSERT_EQ(img->pixelHeight(), 180);
        auto luma = [&](int x, int y) {
            auto p = img->pixel(x, y);
            return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
        };
        // The middle third: no white, and darker than a title.
        double sum = 0;
        int bright = 0, n = 0;
        for (int y = 60; y < 120; ++y)
            for (int x = 100; x < 220; ++x, ++n) {
                sum += luma(x, y);
                if (luma(x, y) > 235) ++bright;
            }
        EXPECT_LT(sum / n, 175);
        EXPECT_LT(bright, n / 100);
        // No flat areas: neighbouring 16-pixel blocks all differ somewhere inside.
        int flat = 0;
        for (int by = 0; by < 180; by += 16)
            for (int bx = 0; bx < 320; bx += 16) {
                double lo = 255, hi = 0;
                for (int y = by; y < std::min(by + 16, 180); ++y)
                    for (int x = bx; x < bx + 16; ++x) {
                        lo = std::min(lo, luma(x, y));
                        hi = std::max(hi, luma(x, y));
                    }
                if (hi - lo < 4) ++flat;
            }
        EXPECT_EQ(flat, 0);
        seen.push_back(*img);
    }
    // Each name its own picture.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        int differ = 0;
        for (int y = 0; y < 180; y += 9)
            for (int x = 0; x < 320; x += 16)
                if (seen[i].pixel(x, y) != seen[0].pixel(x, y)) ++differ;
        EXPECT_GT(differ, 300) << i;
    }
}

TEST_F(ServerSimTest, FirmwareRecordDescribesARealGzipImageServedWithRange) {
    server.setFirmwareVersion("V-0.09.001", "Notes");
    auto record = parse(get("/firmware/download?serialNumber=K27AB1CN0123456789AB&fileType=gzip")->body);
    EXPECT_EQ(record["firmwareCode"], "V-0.09.001");
    EXPECT_EQ(record["firmwareMemo"], "Notes");
    std::string url = record["firmwareUrl"];
    ASSERT_EQ(url.rfind(server.baseUrl(), 0), 0u);
    std::string path = "/" + url.substr(server.baseUrl().size());

    auto whole = get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(static_cast<std::int64_t>(whole->body.size()), record["firmwareSize"].get<std::int64_t>());
    EXPECT_EQ(platform::md5Hex(whole->body), record["md5Code"]);
    auto original = gunzip(whole->body);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(original, server.firmwareOriginal());
    EXPECT_EQ(platform::md5Hex(original), record["originMd5Code"]);
    EXPECT_LT(whole->body.size(), original.size());

    auto tail = get(path, {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, whole->body.substr(1000));
    EXPECT_EQ(get(path, {{"Range", "bytes=99999999-"}})->status, 416);

    // Without a usable serial number there is no release.
    auto none = parse(get("/firmware/download?serialNumber=(null)&fileType=gzip")->body);
    EXPECT_NE(none["code"], 20000);
    EXPECT_FALSE(none.contains("firmwareUrl"));
}

TEST_F(ServerSimTest, LogUploadKeepsTheBody) {
    auto answer = parse(get("/log/getUploadUrl?serialNumber=K27AB1CN0123456789AB")->body);
    std::string url = answer["uploadUrl"];
    std::string path = "/" + url.substr(server.baseUrl().size());
    auto put = client->Put(path, "log line 1\nlog line 2\n", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].serialNumber, "K27AB1CN0123456789AB");
    EXPECT_EQ(uploads[0].body, "log line 1\nlog line 2\n");
    EXPECT_EQ(parse(get("/log/getUploadUrl?serialNumber=")->body)["code"], 40001);
}

TEST_F(ServerSimTest, InjectedFaultsShapeTheAnswer) {
    const std::string target = "/index/latestVideo";
    server.injectFault("index/latestVideo", Fault::Code, 50001, 1);
    EXPECT_EQ(parse(get(target)->body)["code"], 50001);
    EXPECT_EQ(parse(get(target)->body)["code"], 20000);  // once only

    server.injectFault("index/latestVideo", Fault::ContentType, 0, 1);
    EXPECT_EQ(get(target)->get_header_value("Content-Type"), "application/json");

    server.injectFault("index/latestVideo", Fault::MalformedJson, 0, 1);
    EXPECT_TRUE(parse(get(target)->body).is_discarded());

    server.injectFault("index/latestVideo", Fault::NotObject, 0, 1);
    EXPECT_TRUE(parse(get(target)->body).is_array());

    server.injectFault("*", Fault::HttpStatus, 500, 1);
    EXPECT_EQ(get("/index/allData")->status, 500);

    server.injectFault("index/latestVideo", Fault::Truncate, 0, 1);
    auto cut = get(target);
    EXPECT_FALSE(cut && cut->status == 200 && parse(cut->body).is_object());

    // Faults stay until cleared when no count is given; other endpoints are untouched.
    server.injectFault("index/latestVideo", Fault::Code);
    EXPECT_EQ(parse(get(target)->body)["code"], 40001);
    EXPECT_EQ(parse(get(target)->body)["code"], 40001);
    EXPECT_EQ(parse(get("/index/allData")->body)["code"], 20000);
    server.clearFaults();
    EXPECT_EQ(parse(get(target)->body)["code"], 20000);
}

// Waits for a state the server's own threads reach; false only when it never comes.
template <typename Pred>
bool serverReaches(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(ServerSimTest, StalledRequestsWaitUntilReleased) {
    // The request is held from the moment the server took it, however late its thread gets to it,
    // and answered 503 once released.
    server.injectFault("splash/screen", Fault::Stall, 0, 1);
    std::atomic<int> status{0};
    std::thread held([&] {
        httplib::Client other("127.0.0.1", server.port());
        other.set_read_timeout(std::chrono::seconds(60));
        auto res = other.Get("/splash/screen?local=en");
        status = res ? res->status : -1;
    });
    EXPECT_TRUE(serverReaches([&] { return server.stalledCount() == 1u; }));
    EXPECT_EQ(status.load(), 0) << "nothing comes while the request is held";
    server.releaseStalls();
    held.join();
    EXPECT_EQ(status.load(), 503);
    EXPECT_EQ(server.stalledCount(), 0u);

    // A stalled request does not hold up the server's shut-down.
    server.injectFault("splash/screen", Fault::Stall);
    std::thread stuck([&] {
        httplib::Client other("127.0.0.1", server.port());
        other.Get("/splash/screen?local=en");
    });
    EXPECT_TRUE(serverReaches([&] { return server.stalledCount() == 1u; }));
    server.stop();
    stuck.join();
}

// Idle kept-alive connections (the web engine and the app's clients keep several) each hold a
// worker until they time out; a new client is still served at once, not after them.
TEST_F(ServerSimTest, IdleKeptAliveConnectionsDoNotKeepANewClientWaiting) {
    std::vector<std::unique_ptr<httplib::Client>> idle;
    for (int i = 0; i < 16; ++i) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        c->set_keep_alive(true);
        auto res = c->Get("/splash/screen?local=en");
        ASSERT_TRUE(res) << "connection " << i;
        idle.push_back(std::move(c));
    }
    // Shorter than the server's 5 s keep-alive: a client queued behind the idle ones gives up.
    httplib::Client fresh("127.0.0.1", server.port());
    fresh.set_read_timeout(std::chrono::seconds(3));
    auto res = fresh.Get("/splash/screen?local=en");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
}

TEST_F(ServerSimTest, ControlInterfaceDrivesTheSameState) {
    auto ok = parse(get("/__control/fault?endpoint=ipresolve&kind=code&code=40100&times=1")->body);
    EXPECT_EQ(ok["ok"], true);
    EXPECT_EQ(parse(client->Post("/ipresolve", "", "text/plain")->body)["code"], 40100);
    get("/__control/country?code=CN");
    EXPECT_EQ(parse(client->Post("/ipresolve", "", "text/plain")->body)["country"], "CN");
    get("/__control/country?code=");
    EXPECT_FALSE(parse(client->Post("/ipresolve", "", "text/plain")->body).contains("country"));
    EXPECT_EQ(get("/__control/fault?endpoint=ipresolve&kind=bogus")->status, 400);

    auto requests = parse(get("/__control/requests")->body);
    ASSERT_TRUE(requests.is_array());
    EXPECT_EQ(requests.size(), 3u);  // control requests are not recorded
    EXPECT_EQ(requests[0]["method"], "POST");
    auto state = parse(get("/__control/state")->body);
    EXPECT_EQ(state["port"], server.port());
}

}  // namespace

namespace {

// The firmware faults the app's download has to survive, each against the image it spoils.
TEST_F(ServerSimTest, FirmwareFaultsSpoilTheRecordOrTheImageAsAsked) {
    auto record = [&] { return parse(get("/firmware/download?serialNumber=K27AB1CN0123456789AB&fileType=gzip")->body); };
    const std::string digest = platform::md5Hex(server.firmwareImage());
    std::string upper = digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    server.setFirmwareMd5("upper");
    EXPECT_EQ(record()["md5Code"], upper);
    server.setFirmwareMd5(std::string(32, '0'));
    EXPECT_EQ(record()["md5Code"], std::string(32, '0'));
    server.setFirmwareMd5(std::nullopt);
    EXPECT_EQ(record()["md5Code"], digest);
    server.setFirmwareUrlOmitted(true);
    EXPECT_FALSE(record().contains("firmwareUrl"));
    EXPECT_EQ(record()["code"], 20000);
    server.setFirmwareUrlOmitted(false);
    std::string url = record()["firmwareUrl"];
    std::string path = "/" + url.substr(server.baseUrl().size());

    // Corrupt once: the same length with a different digest, then the real image.
    server.injectFault("firmware/files", Fault::Corrupt, 0, 1);
    auto spoilt = get(path);
    ASSERT_TRUE(spoilt);
    EXPECT_EQ(spoilt->body.size(), server.firmwareImage().size());
    EXPECT_NE(platform::md5Hex(spoilt->body), digest);
    EXPECT_EQ(platform::md5Hex(get(path)->body), digest);

    // Slow: the whole image in paced pieces, ranges still honoured.
    server.injectFault("firmware/files", Fault::Slow, 16 * 1024, 2);
    auto slow = get(path);
    ASSERT_TRUE(slow);
    EXPECT_EQ(platform::md5Hex(slow->body), digest);
    auto slowTail = get(path, {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(slowTail);
    EXPECT_EQ(slowTail->status, 206);
    EXPECT_EQ(slowTail->body, slow->body.substr(1000));

    // A range ignored: the whole image, as a plain answer.
    server.injectFault("firmware/files", Fault::IgnoreRange, 0, 1);
    auto whole = get(path, {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(platform::md5Hex(whole->body), digest);

    // Cut and refused bodies.
    server.injectFault("firmware/files", Fault::Truncate, 0, 1);
    auto cut = get(path);
    EXPECT_TRUE(!cut || cut->body.size() < server.firmwareImage().size());
    server.injectFault("firmware/files", Fault::HttpStatus, 404, 1);
    EXPECT_EQ(get(path)->status, 404);
    EXPECT_EQ(platform::md5Hex(get(path)->body), digest);
}

}  // namespace

namespace {

// The guide videos on the storage host: one clip under any guide name, with ranges; the
// signed query is only recorded.
TEST_F(ServerSimTest, GuideVideosAreServedWithRangeOnTheStorageHost) {
    httplib::Headers storage{{"Host", "media.dashcam-cloud.example"}};
    // The first request encodes the clip, which takes seconds on a busy machine.
    client->set_read_timeout(std::chrono::seconds(120));
    auto whole = get("/guide/install_guide_en.mp4?KeyId=k&Expires=4102444800&Signature=s", storage);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    ASSERT_GT(whole->body.size(), 1000u);
    EXPECT_EQ(whole->body.substr(4, 4), "ftyp");
    auto headers = storage;
    headers.emplace("Range", "bytes=100-199");
    auto part = get("/guide/install_guide_cn.mp4", headers);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, whole->body.substr(100, 100));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "KeyId=k&Expires=4102444800&Signature=s");
    EXPECT_EQ(requests[1].range, "bytes=100-199");
}

// A serial the log service is given keeps its bytes through the upload address.
TEST_F(ServerSimTest, UploadAddressCarriesTheSerialEncoded) {
    auto answer = get("/log/getUploadUrl?serialNumber=K27%20A%26B%231");
    ASSERT_TRUE(answer);
    auto url = parse(answer->body).value("uploadUrl", std::string());
    ASSERT_NE(url.find("/log/upload/K27%20A%26B%231/"), std::string::npos) << url;
    auto put = client->Put(url.substr(url.find("/log/")), "feedback", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    ASSERT_EQ(server.uploads().size(), 1u);
    EXPECT_EQ(server.uploads()[0].serialNumber, "K27 A&B#1");
    EXPECT_EQ(server.uploads()[0].body, "feedback");
}

}  // namespace
