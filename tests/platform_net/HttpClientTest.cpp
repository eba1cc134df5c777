/*
 * Drives platform::HttpClient against a real HTTP server on loopback and checks what reaches the
 * caller: status, body, file on disk, progress and errors. A typical test registers its routes,
 * starts the server, hands the client an HttpRequest and a completion that fills a Result, then
 * turns the main run loop until that Result is done. Route handlers run on the server's threads,
 * so the tests read what a handler recorded after the completion, under a lock where several
 * requests add to one list. The download tests add helpers that time each report, serve a known
 * byte pattern and make the test and the server's thread take turns. The client, the network map
 * and the time-out scale are shared by the whole process, so a setting changed by one test has to
 * be put back.
 */
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    // Binds on the caller's thread, so the port is known before the listening thread exists, and
    // returns only once the server is running. url() gives a usable address only after this.
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks until stop() is called, hence the thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind() return, which lets join() finish; destroying a std::thread
    // that is still joinable would end the process. The thread is not joinable when a test never
    // called start().
    ~TestServer() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    // The path brings its own leading slash; an empty path gives the bare base address, as a
    // session or a Location prefix needs it.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// A server that does not do ranges (cpp-httplib would cut every answer to the Range asked for).
void ignoreRange(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

// What one request ended with. An HTTP status such as 404 arrives as a response without an error;
// error is for requests that failed or were refused or cancelled.
struct Result {
    bool done = false;
    HttpResponse response;
    std::optional<platform::Error> error;
};

class HttpClientTest : public testing_support::TestHome {
protected:
    // A member of the fixture, so it is destroyed after TearDown() has cancelled what is still in
    // flight.
    TestServer server;
    std::atomic<int> hits{0};

    // Cancels first, so that no request of this test runs on into the next, then puts the scale
    // back to 1; the 0.005 one test sets would otherwise shorten the time-outs of later tests. The
    // base class comes last.
    void TearDown() override {
        HttpClient::shared().cancelAll();
        HttpClient::setTimeoutScale(1);
        TestHome::TearDown();
    }

    // Builds a completion that keeps a reference to r, so r has to live until the request has
    // ended. Tests that need to look at more inside the callback wrap it and call into(r)(resp, e)
    // themselves.
    HttpClient::Completion into(Result& r) {
        return [&r](const HttpResponse& resp, const std::optional<platform::Error>& e) {
            r.done = true;
            r.response = resp;
            r.error = e;
        };
    }
    // Runs the main loop, and with it the callbacks, until the completion has set done. A failed
    // ASSERT_TRUE leaves only this helper, not the test that called it. Tests whose answer may
    // take more than 5 s call runUntil() themselves.
    void wait(Result& r) { ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return r.done; }, 5s)); }
    std::string file(const std::string& name) const { return home() + "/" + name; }
};

// A request to a mapped address must connect elsewhere without the server or the caller noticing:
// the Host header and the query stay those of the URL.
TEST_F(HttpClientTest, MappedCameraAddressKeepsItsUrlAndHost) {
    std::string seenHost, seenQuery;
    server.server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        seenHost = req.get_header_value("Host");
        seenQuery = req.params.count("cmd") ? req.get_param_value("cmd") : "";
        res.set_content("<Function><Status>0</Status></Function>", "text/xml");
    });
    server.start();
    // The URL names no port, so the entry is made for 80, the default of http. The connection goes
    // to the server's own port on 127.0.0.1.
    platform::NetworkMap::shared().add({"192.168.1.254", 80}, {"127.0.0.1", server.port});

    Result r;
    HttpRequest req;
    req.url = "http://192.168.1.254/?custom=1&cmd=3014";
    bool onMain = false;
    // The thread has to be asked for inside the callback; after wait() the answer would be about
    // the test itself.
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

// The address is neither loopback nor in the map, and the server is never started, so the expected
// error can come only from the guard.
TEST_F(HttpClientTest, LoopbackGuardRefusesBeforeAnythingIsSent) {
    platform::NetworkMap::setLoopbackOnly(true);
    Result r;
    HttpRequest req;
    req.url = "http://192.168.1.254/?custom=1&cmd=3014";  // not mapped
    HttpClient::shared().start(req, into(r));
    wait(r);
    // Put back before the assertions, because a failing ASSERT_TRUE returns at once and would skip
    // a later reset.
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, platform::kNetErrorLoopbackOnly);
    // Status 0 means that no HTTP answer was received.
    EXPECT_EQ(r.response.status, 0);
}

// Redirects are followed only when asked, each hop through the network map and the loopback
// guard (refused before anything is resolved or sent), and only so far.
TEST_F(HttpClientTest, RedirectsAreFollowedHopByHopUnderTheMapAndTheGuard) {
    // Handlers append here from the server's threads while the test clears and compares it, hence
    // the mutex.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    auto note = [&](const httplib::Request& req) {
        std::lock_guard lock(seenMutex);
        // req.path leaves out the query, so a request for /moved?to=... is noted as "/moved" and
        // its Host.
        seen.push_back(req.path + " " + req.get_header_value("Host"));
    };
    // The number in the path is how many redirects are left: /hop/3 answers 302 to /hop/2, that
    // 307 to /hop/1, that 302 to /hop/0, which is the file. Both kinds of status are met on the
    // way, and the Location is a bare path that the client must resolve against the current
    // address.
    server.server.Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        note(req);
        const int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("the image", "application/octet-stream");
        } else {
            res.status = n % 2 ? 302 : 307;
            res.set_header("Location", "/hop/" + std::to_string(n - 1));
        }
    });
    // Redirects to whatever address the query names, so one route covers other hosts, other
    // schemes and refused targets.
    server.server.Get("/moved", [&](const httplib::Request& req, httplib::Response& res) {
        note(req);
        res.status = 301;
        res.set_header("Location", req.get_param_value("to"));
    });
    server.start();
    platform::NetworkMap::setLoopbackOnly(true);
    // The maker's file host reaches the test server only through the map.
    platform::NetworkMap::shared().add({"files.example.com", 80}, {"127.0.0.1", server.port});
    const std::string here = server.url("");
    // A status of 0 selects the error checks; otherwise errorCode is not looked at. The hops must
    // match exactly and in order, so a request too many fails the case as well.
    struct Case {
        const char* what;
        std::string url;
        int maxRedirects;
        long status;                   // 0: an error
        int errorCode;
        std::vector<std::string> hops;  // path and Host header of each request the server saw
    };
    // The Host header carries the port here because it is not 80; the mapped host, asked for on
    // the default port, is expected without one.
    const std::string local = "127.0.0.1:" + std::to_string(server.port);
    // The limit counts redirects, not requests. From /hop/3 the file is three redirects away, so a
    // limit of 3 gives 200 after four requests. With 2 the client stops at /hop/1 and hands over
    // its 302 as the answer, not as an error.
    const Case cases[] = {
        {"not asked: the 3xx itself", here + "/hop/1", 0, 302, 0, {"/hop/1 " + local}},
        {"a chain within the limit", here + "/hop/3", 3, 200, 0,
         {"/hop/3 " + local, "/hop/2 " + local, "/hop/1 " + local, "/hop/0 " + local}},
        {"one hop too many: the last 3xx", here + "/hop/3", 2, 302, 0,
         {"/hop/3 " + local, "/hop/2 " + local, "/hop/1 " + local}},
        {"to a mapped host, which keeps its name", here + "/moved?to=http://files.example.com/hop/0", 1, 200, 0,
         {"/moved " + local, "/hop/0 files.example.com"}},
        {"to a private address: refused, nothing sent there", here + "/moved?to=http://192.168.1.20/fw.gz", 5, 0,
         platform::kNetErrorLoopbackOnly, {"/moved " + local}},
        {"to an unmapped name: refused before it is resolved", here + "/moved?to=http://maker.example.net/fw.gz", 5,
         0, platform::kNetErrorLoopbackOnly, {"/moved " + local}},
        {"to another scheme", here + "/moved?to=ftp://127.0.0.1/fw.gz", 5, 0, platform::kNetErrorBadUrl,
         {"/moved " + local}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The lock is held only for clearing; keeping it during the request would block the
            // handler in note().
            std::lock_guard lock(seenMutex);
            seen.clear();
        }
        Result r;
        HttpRequest req;
        req.url = c.url;
        req.maxRedirects = c.maxRedirects;
        req.downloadPath = file("image.bin");
        // Every case uses the same path, so a file left by the case before would spoil the checks
        // on whether this one wrote anything.
        std::filesystem::remove(req.downloadPath);
        HttpClient::shared().start(req, into(r));
        wait(r);
        if (c.status) {
            // The message is evaluated only if the assertion fails, which is when error holds a
            // value to dereference.
            ASSERT_FALSE(r.error) << r.error->description;
            EXPECT_EQ(r.response.status, c.status);
            // Only a 200 may create the file; a 3xx handed over as the final answer must not leave
            // its body under the download's name.
            EXPECT_EQ(platform::readFile(req.downloadPath).has_value(), c.status == 200);
            if (c.status == 200) {
                EXPECT_EQ(platform::stringFromData(platform::readFile(req.downloadPath).value_or(platform::Data{})),
                          "the image");
            }
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, c.errorCode) << r.error->description;
            EXPECT_FALSE(std::filesystem::exists(req.downloadPath));
        }
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seen, c.hops);
    }
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
}

// Sends three requests through one HttpSession and checks that each status and body comes back
// unchanged, including a status the client must not turn into an error.
TEST_F(HttpClientTest, StatusAndBodiesOfPostAndPut) {
    server.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Set explicitly, so that the test sees the server's own status passed on and not a usual
        // 200.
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
    // The three requests are in flight together, each with its own result, so the order in which
    // they end does not matter to the waits below.
    Result post, put, missing;
    session.post("/echo", "{\"a\":1}", "application/json", into(post));
    // Without the leading slash, unlike the post above: the session must join both forms to the
    // same /echo.
    session.put("echo", "data", "application/octet-stream", into(put));
    // The space and the ampersand have to be escaped by the session to stay within one query
    // value. The route answers 404 whatever the query says.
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
        // If the field does not arrive under this name the strings stay empty and the comparisons
        // below fail, while the request itself still succeeds.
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
    // In order: form field, path on disk, file name to send, content type. The name on disk,
    // fw.img, must not reach the server, and "bin" is passed on as it stands although it is no
    // MIME type.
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
    // Each report must already know its total, so one with a total of 0 or below counts as a
    // failure; the last must have reached that total.
    for (auto [done, total] : progress) {
        EXPECT_GT(total, 0);
        EXPECT_LE(done, total);
    }
    EXPECT_EQ(progress.back().first, progress.back().second);
}

// Covers both answers to a resumed download: a server that sends only the rest, and one that sends
// everything although a range was asked for.
TEST_F(HttpClientTest, DownloadResumesWithRangeAndRewritesWhenTheRangeIsIgnored) {
    std::string content;
    // The letters repeat every 26 bytes, so the byte at 20000 is 'g' (20000 % 26 is 6). A body
    // joined at the wrong place would therefore not match unless it were off by a multiple of 26.
    for (int i = 0; i < 50000; ++i) content += char('a' + i % 26);
    std::string lastRange;
    server.server.Get("/file.MP4", [&](const httplib::Request& req, httplib::Response& res) {
        lastRange = req.get_header_value("Range");
        res.set_content(content, "video/mp4");  // without a status set, cpp-httplib answers a Range with 206
    });
    server.start();
    std::string path = file("file.MP4");
    // The first 20000 of 50000 bytes are already there; the client must take the offset from the
    // file's size and ask for the other 30000.
    platform::writeFileAtomically(path, content.data(), 20000);

    Result r;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    HttpRequest req;
    req.url = server.url("/file.MP4");
    req.downloadPath = path;
    req.resume = true;
    // The empty third argument is the upload progress; the fourth reports the download.
    HttpClient::shared().start(req, into(r), {}, [&](std::int64_t d, std::int64_t t) { progress.emplace_back(d, t); });
    wait(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(lastRange, "bytes=20000-");
    EXPECT_EQ(r.response.status, 206);
    EXPECT_EQ(r.response.resumedFrom, 20000);
    EXPECT_EQ(r.response.filePath, path);
    // The body of a download goes to the file, so the response carries only the path.
    EXPECT_TRUE(r.response.body.empty());
    EXPECT_EQ(platform::stringFromData(*platform::readFile(path)), content);
    ASSERT_FALSE(progress.empty());
    // Progress counts from the start of the file, not of the resumed part: it ends at 50000 of
    // 50000, not 30000 of 30000.
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{50000, 50000}));

    // A server that ignores the range sends everything: the file is written afresh.
    std::string garbage(1000, '#');
    // These 1000 bytes make the client ask for a range from 1000. Had it appended the full answer,
    // the file would begin with '#' and be 51000 bytes long.
    platform::writeFileAtomically(path, garbage.data(), garbage.size());
    server.server.Get("/plain.MP4", [&](const httplib::Request& req, httplib::Response& res) {
        ignoreRange(req);
        res.set_content(content, "video/mp4");
    });
    Result again;
    // The request is used again with its path and resume still set; only the address leads to the
    // other kind of server.
    req.url = server.url("/plain.MP4");
    req.headers = {};
    HttpClient::shared().start(req, into(again));
    wait(again);
    ASSERT_FALSE(again.error);
    EXPECT_EQ(platform::stringFromData(*platform::readFile(path)), content);
}

// A download's body is bounded: an answer announcing more fails before anything is written, one
// without a length (chunked, or ended by closing) as it passes the bound, and nothing past the
// bound reaches the file; a body of exactly the bound is whole.
TEST_F(HttpClientTest, ADownloadsBodyIsBoundedWithOrWithoutALength) {
    // Every case sets this as maxBodyBytes. A body of exactly 100000 bytes passes, one of 100001
    // does not.
    constexpr std::int64_t kBound = 100000;
    enum class Framing { Length, Chunked, Closed };
    struct Case {
        const char* name;
        Framing framing;
        std::int64_t size;
        bool tooLarge;
    };
    const Case cases[] = {
        {"announced at the bound", Framing::Length, kBound, false},
        {"announced one byte past it", Framing::Length, kBound + 1, true},
        {"chunked, at the bound", Framing::Chunked, kBound, false},
        {"chunked, one byte past it", Framing::Chunked, kBound + 1, true},
        {"ended by closing, past it", Framing::Closed, 4 * kBound, true},
    };
    // Set by the loop before each request and read by the handler when that request arrives, so
    // one route serves all the cases.
    std::int64_t size = 0;
    Framing framing = Framing::Length;
    server.server.Get("/image.gz", [&](const httplib::Request&, httplib::Response& res) {
        const auto n = static_cast<std::size_t>(size);
        // Takes its own copy of the size, because the provider is called after the handler has
        // returned.
        auto give = [n](std::size_t offset, httplib::DataSink& sink) {
            // done() ends a body whose length was not announced; a provider with a length is not
            // asked for more once n bytes are out.
            if (offset >= n) {
                sink.done();
                return true;
            }
            // 7000 does not divide the bound: 14 pieces make 98000 bytes and the next would end at
            // 105000. In the longest case the bound thus falls inside a piece, and the client has
            // to cut within it.
            const std::string chunk(std::min<std::size_t>(7000, n - offset), 'z');
            return sink.write(chunk.data(), chunk.size());
        };
        // The overload decides the framing: with a size the length is announced in the headers,
        // the chunked one marks the end itself, and the last has only the closing of the
        // connection to show it.
        if (framing == Framing::Length)
            res.set_content_provider(n, "application/gzip", [give](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return give(offset, sink);
            });
        else if (framing == Framing::Chunked)
            res.set_chunked_content_provider("application/gzip", give);
        else
            res.set_content_provider("application/gzip", give);
    });
    server.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size = c.size;
        framing = c.framing;
        const std::string path = file("image.gz");
        std::filesystem::remove(path);
        Result r;
        HttpRequest req;
        req.url = server.url("/image.gz");
        req.downloadPath = path;
        req.maxBodyBytes = kBound;
        HttpClient::shared().start(req, into(r));
        wait(r);
        std::error_code ec;
        // On failure file_size() sets ec and returns the largest value of its type. The checks for
        // a refused body therefore look at ec first, while in the other branch a missing file
        // simply fails the comparison.
        const auto written = std::filesystem::file_size(path, ec);
        if (c.tooLarge) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, platform::kNetErrorTooLarge);
            EXPECT_LE(ec ? 0 : written, static_cast<std::uintmax_t>(kBound)) << "nothing past the bound is written";
            // Only an announced length can be refused up front. With the other framings the client
            // learns of the excess after it may have written up to 100000 bytes.
            if (c.framing == Framing::Length) {
                EXPECT_TRUE(ec || written == 0) << "refused before its first byte";
            }
        } else {
            EXPECT_FALSE(r.error);
            EXPECT_EQ(written, static_cast<std::uintmax_t>(kBound));
        }
    }
}

// An error page must not be appended to a partial file or replace it; it comes back in
// response.body, and the file keeps its five bytes so that it can still be resumed.
TEST_F(HttpClientTest, FailedDownloadLeavesTheFileAlone) {
    server.server.Get("/gone", [](const httplib::Request& req, httplib::Response& res) {
        // The resumed request asks for a range from byte 5, which would otherwise cut this body
        // down to "ere".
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

// A download's reports, each with the time main began running it, and how many told of bytes
// that were not in the download's file yet.
struct TimedReports {
    // Has to be set before the download starts, because each report compares itself with this
    // file.
    std::string path;
    std::vector<std::chrono::steady_clock::time_point> at;
    std::vector<platform::DownloadReport> reports;
    int afterCompletion = 0;
    int aheadOfTheFile = 0;
};

// Builds a reporter that keeps references to both arguments, so they have to outlive the download.
// Each call checks the report at the moment main runs it, which is when its promise about the file
// has to hold.
HttpClient::DownloadReporter timed(TimedReports& out, const Result& r) {
    return [&out, &r](const platform::DownloadReport& report) {
        out.at.push_back(std::chrono::steady_clock::now());
        out.reports.push_back(report);
        // done is set by the completion, so a report that still finds it false came first, as it
        // must.
        if (r.done) ++out.afterCompletion;
        std::error_code ec;
        const auto size = std::filesystem::file_size(out.path, ec);
        // bodyStart plus received is the length the file must already have: with a start of 20000
        // and 500 received, at least 20500. A file that does not exist counts as too short, even
        // for a report of 0 bytes.
        if (ec || std::int64_t(size) < report.bodyStart + report.received) ++out.aheadOfTheFile;
    };
}

// 64 KiB of a pattern; served over and over.
const std::string& patternPiece() {
    // Built on first use and only once, even if the server's thread and main ask for it together.
    static const std::string piece = [] {
        std::string s(64 * 1024, '\0');
        // With i * 7 alone the bytes would repeat every 256. The slowly growing i / 251 breaks
        // that: byte 0 is 0 but byte 256 is 1, so data shifted by 256 bytes is noticed.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = char(i * 7 + i / 251);
        return s;
    }();
    return piece;
}

// Serves `length` bytes of the pattern in 64 KiB pieces; the connection closes after `cutAt`.
void servePattern(httplib::Server& server, const std::string& route, std::size_t length, std::size_t cutAt) {
    server.Get(route, [length, cutAt](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(length, "video/mp4", [cutAt](size_t offset, size_t size, httplib::DataSink& sink) {
            // Returning false makes the server drop the connection although the headers announced
            // the full length. When cutAt equals length, the body is complete before this is
            // reached.
            if (offset >= cutAt) return false;
            const std::string& piece = patternPiece();
            // Each write starts at the beginning of the piece, which keeps the pattern in step
            // only because every write but the last is a full 64 KiB. The cut body of 25178169
            // bytes is 384 full pieces and one of 12345.
            sink.write(piece.data(), std::min({size, piece.size(), cutAt - offset}));
            return true;
        });
    });
}

// Whether the file is the pattern over its whole length.
bool holdsThePattern(const std::string& path) {
    // Tells nothing about length: an empty file, or one that cannot be opened, also gives true, so
    // the caller has to check the size separately.
    std::ifstream in(path, std::ios::binary);
    std::string chunk(patternPiece().size(), '\0');
    // The last read usually falls short and fails, yet gcount() still tells how many bytes it got;
    // testing both lets that partial piece be compared too.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        if (chunk.compare(0, std::size_t(in.gcount()), patternPiece(), 0, std::size_t(in.gcount())) != 0) return false;
    }
    return true;
}

// Declared after a test's results: however the test ends, what is in flight is cancelled and
// its reports and completions run while the results are still there.
struct DrainOnExit {
    ~DrainOnExit() {
        // The order matters: cancelling is what ends the requests, and the poll then runs what
        // they have queued for main.
        HttpClient::shared().cancelAll();
        platform::RunLoop::main().poll();
    }
};

// Steps a test and its server's thread take in turn.
struct Stages {
    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;

    // The stage never goes back, so reaching an earlier one again does nothing: a late report that
    // calls reach(1) after reach(3) leaves it at 3.
    void reach(int s) {
        std::lock_guard lock(mutex);
        stage = std::max(stage, s);
        changed.notify_all();
    }
    // Waits without a limit, so it is meant for the server's thread, and whoever uses it must see
    // to it that the stage is reached however the test ends.
    void waitFor(int s) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stage >= s; });
    }
    // Does not block, so that main can ask between turns of its loop; waiting there would hold up
    // the very reports that move the stage on.
    bool reached(int s) {
        std::lock_guard lock(mutex);
        return stage >= s;
    }
};

// A fast download wakes main at most once a frame: reports begin at least kReportInterval
// after the one before ended, but the last one, which carries every byte received, comes
// before the completion also when the body ends between two frames or is cut short. The file
// always holds what a report tells of.
TEST_F(HttpClientTest, DownloadReportsComeAtMostOnceAFrameAndTheLastBeforeTheCompletion) {
    // 48 MiB, which is 768 pieces of the pattern, so that the body lasts over many reads.
    constexpr std::size_t kLength = 48u << 20;
    struct Row {
        const char* what;
        const char* route;
        std::size_t cutAt;
        bool fails;
    };
    const Row rows[] = {
        {"the whole body", "/whole.MP4", kLength, false},
        {"a body cut short", "/cut.MP4", kLength / 2 + 12345, true},
    };
    for (const Row& row : rows) servePattern(server.server, row.route, kLength, row.cutAt);
    server.start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = file("report.MP4");
        Result r;
        TimedReports seen;
        // Must stay below r and seen: locals are destroyed in reverse order, so it drains while
        // both still exist, also when an ASSERT returns early.
        DrainOnExit drain;
        seen.path = path;
        HttpRequest req;
        req.url = server.url(row.route);
        req.downloadPath = path;
        const auto started = std::chrono::steady_clock::now();
        HttpClient::shared().download(req, into(r), timed(seen, r));
        // Allows 60 s in place of the 5 s of wait(), as the body is large.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return r.done; }, 60s));
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // One more turn of the loop, so that a report still queued behind the completion would run
        // and be counted in afterCompletion.
        platform::RunLoop::main().poll();
        EXPECT_EQ(bool(r.error), row.fails);
        EXPECT_EQ(seen.afterCompletion, 0);
        EXPECT_EQ(seen.aheadOfTheFile, 0);

        ASSERT_FALSE(seen.reports.empty());
        const auto& last = seen.reports.back();
        EXPECT_EQ(last.status, 200);
        EXPECT_EQ(last.bodyStart, 0);
        // The announced length stays the expected one even when the body is cut; only received
        // shows where it ended.
        EXPECT_EQ(last.expected, std::int64_t(kLength));
        EXPECT_EQ(last.received, std::int64_t(row.cutAt));
        // Holds for the failed row too: the bytes that came before the cut stay in the file, and
        // the last report tells of all of them.
        EXPECT_EQ(std::int64_t(std::filesystem::file_size(path)), last.received);
        EXPECT_TRUE(holdsThePattern(path));
        for (std::size_t i = 1; i < seen.reports.size(); ++i)
            EXPECT_LE(seen.reports[i - 1].received, seen.reports[i].received);
        // Every report but the last waited its frame; so there are few, however fast the bytes came.
        for (std::size_t i = 1; i + 1 < seen.at.size(); ++i)
            EXPECT_GE(seen.at[i] - seen.at[i - 1], HttpClient::kReportInterval) << "report " << i;
        // The two extra reports are the first, which waits for nothing, and the last, which may
        // come before its frame is over. A download lasting ten intervals may thus have at most
        // twelve.
        EXPECT_LE(seen.reports.size(), std::size_t(elapsed / HttpClient::kReportInterval) + 2);
        std::filesystem::remove(path);
    }
}

// Bytes that arrive just after a report and then nothing for a while are still reported (and
// written into the file) while the body stalls, not only when more comes.
TEST_F(HttpClientTest, AReportHeldForItsFrameArrivesWhileTheBodyStalls) {
    // 1: main saw the first piece, 2: main saw the second, 3: the rest may go.
    auto stages = std::make_shared<Stages>();
    // However the test ends, the server's thread is let go.
    std::shared_ptr<void> release(nullptr, [stages](void*) { stages->reach(3); });
    server.server.Get("/stall.MP4", [stages](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(3000, "video/mp4", [stages](size_t offset, size_t, httplib::DataSink& sink) {
            // The second piece follows main's taking the first at once: it is held for its frame.
            if (offset == 1000) stages->waitFor(1);
            // With 2000 of 3000 bytes sent the body stalls here until the test has seen the second
            // report.
            if (offset == 2000) stages->waitFor(3);
            // Each piece has its own letter: 'a', 'b', then 'c'.
            sink.write(std::string(1000, char('a' + offset / 1000)).data(), 1000);
            return true;
        });
    });
    server.start();
    Result r;
    TimedReports seen;
    // Destroyed before release, which was declared earlier: the request is cancelled and drained
    // first, then the server's thread is let out of waitFor(3). Without that, joining the server
    // would never return.
    DrainOnExit drain;
    seen.path = file("stall.MP4");
    HttpRequest req;
    req.url = server.url("/stall.MP4");
    req.downloadPath = seen.path;
    HttpClient::shared().download(req, into(r), [&](const platform::DownloadReport& report) {
        timed(seen, r)(report);
        // Compared with >= because one report may cover the bytes of more than one write.
        if (report.received >= 1000) stages->reach(1);
        if (report.received >= 2000) stages->reach(2);
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return stages->reached(2); }, 10s))
        << "the report of the second piece did not come while the body stalled";
    // The server is still held, so this report cannot have been set off by later bytes, and the
    // download cannot be done.
    EXPECT_EQ(seen.reports.back().received, 2000);
    EXPECT_FALSE(r.done);
    stages->reach(3);
    wait(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(seen.reports.back().received, 3000);
    EXPECT_EQ(seen.afterCompletion, 0);
    EXPECT_EQ(seen.aheadOfTheFile, 0);
}

TEST_F(HttpClientTest, TimeOutIsAnIdleTimeOut) {
    server.server.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
        // Four times the 150 ms that its request allows, without a single byte sent.
        std::this_thread::sleep_for(600ms);
        res.set_content("late", "text/plain");
    });
    // Trickles a byte every 40 ms until it has sent for longer than its time-out: the whole
    // answer lasts longer than the time-out however slow the machine, and is never idle for long.
    const auto trickleTimeOut = 2000ms;
    server.server.Get("/trickle", [trickleTimeOut](const httplib::Request&, httplib::Response& res) {
        // The provider is called again and again after the handler has returned, so the time of
        // its first call is kept in shared state.
        auto began = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        res.set_chunked_content_provider("text/plain", [began, trickleTimeOut](size_t, httplib::DataSink& sink) {
            const auto now = std::chrono::steady_clock::now();
            if (!*began) *began = now;
            // By then the answer has lasted over 2000 ms with gaps of about 40 ms, so a limit on
            // the whole request would end it while a limit on idle time does not.
            if (now - **began > trickleTimeOut) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(40ms);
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
    b.timeout = trickleTimeOut;
    // Taken before both requests start, for the check below that the trickled answer outlived its
    // own time-out.
    const auto start = std::chrono::steady_clock::now();
    HttpClient::shared().start(a, into(silent));
    HttpClient::shared().start(b, into(trickle));
    wait(silent);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return trickle.done; }, 30s));
    ASSERT_TRUE(silent.error);
    EXPECT_EQ(silent.error->code, platform::kNetErrorTimedOut);
    EXPECT_FALSE(trickle.error) << trickle.error->description;
    EXPECT_GT(std::chrono::steady_clock::now() - start, trickleTimeOut) << "the answer lasted longer than its time-out";
    EXPECT_FALSE(trickle.response.body.empty());
    // Only the payload may appear; sizes and line ends of the chunked framing would show up here.
    EXPECT_EQ(trickle.response.body.find_first_not_of('x'), std::string::npos) << trickle.response.body;
}

TEST_F(HttpClientTest, TimeOutScaleShortensEveryRequest) {
    server.server.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
        // Longer than the scaled 150 ms but far below the unscaled 30 s: if the scale were
        // ignored, the request would succeed and the test would fail.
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

// Cancelling does not silence a request: its completion still runs, once, with its own error code.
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
    // Comes right after the start, while the server would sleep 400 ms before answering, so the
    // error cannot be mistaken for a late result.
    task->cancel();
    wait(r);
    // Leaves the loop running a little longer, so that a second completion would show up in calls.
    platform::RunLoop::main().runFor(50ms);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, platform::kNetErrorCancelled);
}

// The server is not started here; the first request counts on nothing listening at port 1 of this
// machine.
TEST_F(HttpClientTest, RefusedConnectionAndUnreadableFileAreErrors) {
    Result refused, nofile;
    HttpRequest a;
    a.url = "http://127.0.0.1:1/";
    HttpClient::shared().start(a, into(refused));
    HttpRequest b;
    b.method = "POST";
    b.url = "http://127.0.0.1:1/";
    // The path is never created. The address is the same refusing one as above, so the file error
    // shows that this failure is the one reported, not the connection.
    b.file = platform::MultipartFile{"uploadFile", file("missing.bin"), "", ""};
    HttpClient::shared().start(b, into(nofile));
    wait(refused);
    wait(nofile);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, platform::kNetErrorCannotConnect);
    ASSERT_TRUE(nofile.error);
    EXPECT_EQ(nofile.error->code, platform::kNetErrorFile);
}

// Exactly one slash joins base and path, whichever side brings it, and a full address is returned
// untouched. Nothing is sent, so the test needs no fixture.
TEST(HttpSessionTest, JoinsPathsToItsBaseAddress) {
    platform::HttpSession s("http://api.example.com/v1");
    EXPECT_EQ(s.urlFor("feeds"), "http://api.example.com/v1/feeds");
    EXPECT_EQ(s.urlFor("/feeds"), "http://api.example.com/v1/feeds");
    EXPECT_EQ(s.urlFor("http://other/x"), "http://other/x");
    platform::HttpSession t("http://api.example.com/");
    EXPECT_EQ(t.urlFor("/a"), "http://api.example.com/a");
}

}  // namespace
