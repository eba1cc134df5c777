#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

// A loopback HTTP server on its own thread.
class TestServer {
public:
    httplib::Server server;
    int port = 0;
    std::thread thread;

    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// A server that does not do ranges (cpp-httplib would cut every answer to the Range asked for).
void ignoreRange(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

struct Result {
    bool done = false;
    HttpResponse response;
    std::optional<platform::Error> error;
};

class HttpClientTest : public testing_support::TestHome {
protected:
    TestServer server;
    std::atomic<int> hits{0};

    void TearDown() override {
        HttpClient::shared().cancelAll();
        HttpClient::setTimeoutScale(1);
        platform::NetworkMap::resetShared();
        TestHome::TearDown();
    }

    HttpClient::Completion into(Result& r) {
        return [&r](const HttpResponse& resp, const std::optional<platform::Error>& e) {
            r.done = true;
            r.response = resp;
            r.error = e;
        };
    }
    void wait(Result& r) { ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return r.done; }, 5s)); }
    std::string file(const std::string& name) const { return home() + "/" + name; }
};

TEST_F(HttpClientTest, MappedCameraAddressKeepsItsUrlAndHost) {
    std::string seenHost, seenQuery;
    server.server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        seenHost = req.get_header_value("Host");
        seenQuery = req.params.count("cmd") ? req.get_param_value("cmd") : "";
        res.set_content("<Function><Status>0</Status></Function>", "text/xml");
    });
    server.start();
    platform::NetworkMap::shared().add({"192.168.1.254", 80}, {"127.0.0.1", server.port});

    Result r;
    HttpRequest req;
    req.url = "http://192.168.1.254/?custom=1&cmd=3014";
    bool onMain = false;
    HttpClient::shared().start(req, [&](const HttpResponse& resp, const std::optional<platform::Error>& e) {
        onMain = platform::isMainThread();
        into(r)(resp, e);
    });
    wait(r);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(r.response.status, 200);
    EXPECT_EQ(r.response.mimeType(), "text/xml");
    EXPECT_EQ(r.response.body, "<Function><Status>0</Status></Function>");
    EXPECT_EQ(seenHost, "192.168.1.254");
    EXPECT_EQ(seenQuery, "3014");
}

TEST_F(HttpClientTest, LoopbackGuardRefusesBeforeAnythingIsSent) {
    platform::NetworkMap::setLoopbackOnly(true);
    Result r;
    HttpRequest req;
    req.url = "http://192.168.1.254/?custom=1&cmd=3014";  // not mapped
    HttpClient::shared().start(req, into(r));
    wait(r);
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, platform::kNetErrorLoopbackOnly);
    EXPECT_EQ(r.response.status, 0);
}

TEST_F(HttpClientTest, StatusAndBodiesOfPostAndPut) {
    server.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_content("POST " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
    });
    server.server.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("PUT " + req.body, "text/plain");
    });
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();

    platform::HttpSession session(server.url(""));
    session.setDefaultHeader("X-App", "dashcam");
    Result post, put, missing;
    session.post("/echo", "{\"a\":1}", "application/json", into(post));
    session.put("echo", "data", "application/octet-stream", into(put));
    session.get("/missing", {{"q", "a b&c"}}, into(missing));
    wait(post);
    wait(put);
    wait(missing);
    EXPECT_EQ(post.response.status, 201);
    EXPECT_EQ(post.response.body, "POST application/json {\"a\":1}");
    EXPECT_EQ(put.response.body, "PUT data");
    EXPECT_FALSE(missing.error);  // an HTTP status is an answer, judged by the caller
    EXPECT_EQ(missing.response.status, 404);
    EXPECT_FALSE(missing.response.isSuccess());
}

TEST_F(HttpClientTest, MultipartUploadReportsProgressWithAKnownTotalOnly) {
    std::string fieldName, fileName, contentType, content;
    server.server.Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_file("uploadFile")) {
            auto f = req.get_file_value("uploadFile");
            fieldName = f.name;
            fileName = f.filename;
            contentType = f.content_type;
            content = f.content;
        }
        res.set_content("Upload ok", "text/plain");
    });
    server.start();
    std::string path = file("fw.img");
    std::string payload(300000, 'x');
    platform::writeFileAtomically(path, payload.data(), payload.size());

    Result r;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/");
    req.file = platform::MultipartFile{"uploadFile", path, "firmware.bin", "bin"};
    HttpClient::shared().start(req, into(r), [&](std::int64_t done, std::int64_t total) {
        progress.emplace_back(done, total);
    });
    wait(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.response.body, "Upload ok");
    EXPECT_EQ(fieldName, "uploadFile");
    EXPECT_EQ(fileName, "firmware.bin");
    EXPECT_EQ(contentType, "bin");
    EXPECT_EQ(content, payload);
    ASSERT_FALSE(progress.empty());
    for (auto [done, total] : progress) {
        EXPECT_GT(total, 0);
        EXPECT_LE(done, total);
    }
    EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(HttpClientTest, DownloadResumesWithRangeAndRewritesWhenTheRangeIsIgnored) {
    std::string content;
    for (int i = 0; i < 50000; ++i) content += char('a' + i % 26);
    std::string lastRange;
    server.server.Get("/file.MP4", [&](const httplib::Request& req, httplib::Response& res) {
        lastRange = req.get_header_value("Range");
        res.set_content(content, "video/mp4");  // without a status set, cpp-httplib answers a Range with 206
    });
    server.start();
    std::string path = file("file.MP4");
    platform::writeFileAtomically(path, content.data(), 20000);

    Result r;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    HttpRequest req;
    req.url = server.url("/file.MP4");
    req.downloadPath = path;
    req.resume = true;
    HttpClient::shared().start(req, into(r), {}, [&](std::int64_t d, std::int64_t t) { progress.emplace_back(d, t); });
    wait(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(lastRange, "bytes=20000-");
    EXPECT_EQ(r.response.status, 206);
    EXPECT_EQ(r.response.resumedFrom, 20000);
    EXPECT_EQ(r.response.filePath, path);
    EXPECT_TRUE(r.response.body.empty());
    EXPECT_EQ(platform::stringFromData(*platform::readFile(path)), content);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{50000, 50000}));

    // A server that ignores the range sends everything: the file is written afresh.
    std::string garbage(1000, '#');
    platform::writeFileAtomically(path, garbage.data(), garbage.size());
    server.server.Get("/plain.MP4", [&](const httplib::Request& req, httplib::Response& res) {
        ignoreRange(req);
        res.set_content(content, "video/mp4");
    });
    Result again;
    req.url = server.url("/plain.MP4");
    req.headers = {};
    HttpClient::shared().start(req, into(again));
    wait(again);
    ASSERT_FALSE(again.error);
    EXPECT_EQ(platform::stringFromData(*platform::readFile(path)), content);
}

TEST_F(HttpClientTest, FailedDownloadLeavesTheFileAlone) {
    server.server.Get("/gone", [](const httplib::Request& req, httplib::Response& res) {
        ignoreRange(req);
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server.start();
    std::string path = file("partial.MP4");
    platform::writeFileAtomically(path, "12345", 5);
    Result r;
    HttpRequest req;
    req.url = server.url("/gone");
    req.downloadPath = path;
    req.resume = true;
    HttpClient::shared().start(req, into(r));
    wait(r);
    EXPECT_EQ(r.response.status, 404);
    EXPECT_EQ(r.response.body, "not here");
    EXPECT_EQ(platform::stringFromData(*platform::readFile(path)), "12345");
}

TEST_F(HttpClientTest, TimeOutIsAnIdleTimeOut) {
    server.server.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(600ms);
        res.set_content("late", "text/plain");
    });
    // Trickles bytes for longer than the time-out, never idle for long.
    server.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 8) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(60ms);
            sink.write("x", 1);
            return true;
        });
    });
    server.start();
    Result silent, trickle;
    HttpRequest a;
    a.url = server.url("/silent");
    a.timeout = 150ms;
    HttpRequest b;
    b.url = server.url("/trickle");
    b.timeout = 250ms;
    HttpClient::shared().start(a, into(silent));
    HttpClient::shared().start(b, into(trickle));
    wait(silent);
    wait(trickle);
    ASSERT_TRUE(silent.error);
    EXPECT_EQ(silent.error->code, platform::kNetErrorTimedOut);
    EXPECT_FALSE(trickle.error);
    EXPECT_EQ(trickle.response.body, "xxxxxxxx");
}

TEST_F(HttpClientTest, TimeOutScaleShortensEveryRequest) {
    server.server.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(500ms);
        res.set_content("late", "text/plain");
    });
    server.start();
    HttpClient::setTimeoutScale(0.005);  // 30 s -> 150 ms
    Result r;
    HttpRequest req;
    req.url = server.url("/silent");
    req.timeout = 30s;
    HttpClient::shared().start(req, into(r));
    wait(r);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, platform::kNetErrorTimedOut);
}

TEST_F(HttpClientTest, CancelDeliversACancelledErrorOnce) {
    server.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(400ms);
        res.set_content("late", "text/plain");
    });
    server.start();
    int calls = 0;
    Result r;
    HttpRequest req;
    req.url = server.url("/slow");
    auto task = HttpClient::shared().start(req, [&](const HttpResponse& resp, const std::optional<platform::Error>& e) {
        ++calls;
        into(r)(resp, e);
    });
    task->cancel();
    wait(r);
    platform::RunLoop::main().runFor(50ms);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, platform::kNetErrorCancelled);
}

TEST_F(HttpClientTest, RefusedConnectionAndUnreadableFileAreErrors) {
    Result refused, nofile;
    HttpRequest a;
    a.url = "http://127.0.0.1:1/";
    HttpClient::shared().start(a, into(refused));
    HttpRequest b;
    b.method = "POST";
    b.url = "http://127.0.0.1:1/";
    b.file = platform::MultipartFile{"uploadFile", file("missing.bin"), "", ""};
    HttpClient::shared().start(b, into(nofile));
    wait(refused);
    wait(nofile);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, platform::kNetErrorCannotConnect);
    ASSERT_TRUE(nofile.error);
    EXPECT_EQ(nofile.error->code, platform::kNetErrorFile);
}

TEST(HttpSessionTest, JoinsPathsToItsBaseAddress) {
    platform::HttpSession s("http://api.example.com/v1");
    EXPECT_EQ(s.urlFor("feeds"), "http://api.example.com/v1/feeds");
    EXPECT_EQ(s.urlFor("/feeds"), "http://api.example.com/v1/feeds");
    EXPECT_EQ(s.urlFor("http://other/x"), "http://other/x");
    platform::HttpSession t("http://api.example.com/");
    EXPECT_EQ(t.urlFor("/a"), "http://api.example.com/a");
}

}  // namespace
