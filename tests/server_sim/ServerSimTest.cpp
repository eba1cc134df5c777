/*
 * Drives a running ServerSim over loopback HTTP and compares its answers, headers and bytes with
 * what a client should see. Each fixture test gets a fresh server and a client bound to its port,
 * so recorded requests, uploads and faults start empty. State is changed either by calling the
 * server object or by requests under /__control/, and then observed through ordinary endpoints.
 * Faults given a count run out by themselves, so the order and number of requests after an
 * injection are part of what a test checks.
 */
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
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

// Unpacks a complete gzip stream, or answers empty when it is damaged or cut short. inflate
// reports Z_OK while it makes progress; input that ends early leaves it nothing to do, so it
// reports an error and the loop stops. The 15 is the largest window size, and the added 16 makes
// zlib accept a gzip header only.
platform::Data gunzip(const std::string& gz) {
    z_stream zs{};
    platform::Data out;
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return out;
    // zlib's input pointer is not const, hence the cast; inflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    std::uint8_t buf[16384];
    int rc;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        // Only the filled part of the buffer is taken: with 40000 bytes of output, two full rounds
        // of 16384 are followed by one of 7232.
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&zs);
    // Partial output is dropped, so a caller cannot mistake a broken stream for a short image.
    return rc == Z_STREAM_END ? out : platform::Data{};
}

// With exceptions switched off, malformed text gives a discarded value instead of throwing. Such a
// value is neither object nor array, so the type checks in the tests catch it.
nlohmann::json parse(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

// Sends a request as it is written and answers the whole response, head and body; the request
// asks the server to close the connection after it.
std::string rawRequest(int port, const std::string& request) {
    // A failure to open or connect gives an empty string, which the callers' checks on the status
    // line then report. MSG_NOSIGNAL turns a write to a closed connection into an error, where
    // SIGPIPE would end the whole test process.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Bounds each wait for data, so a connection that the server leaves open ends the loop
        // below after ten quiet seconds instead of hanging the test.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // Ends when the server closes (0) or on an error or timeout (-1); whatever arrived before
        // that is still returned.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, std::size_t(n));
    }
    if (fd >= 0) ::close(fd);
    return out;
}

// A control request as `curl -X POST` sends it: neither a body nor a length.
std::string controlPostWithoutBody(int port, const std::string& request) {
    // The text goes into the request line unchanged, so it must already be URL-encoded. The close
    // header is what lets rawRequest finish as soon as the answer is complete.
    return rawRequest(port, "POST /__control/" + request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The output and exit status of a command.
std::pair<std::string, int> run(const std::string& command) {
    // popen captures standard output only; a caller that wants the error output adds 2>&1 to the
    // command. A status of -1 means that the command could not be started or did not exit
    // normally.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // Waits for the command to end. Reading to the end first keeps the command from being cut off
    // while it still writes.
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class ServerSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body. The client is built only
        // afterwards, as it needs the port of the started server.
        ASSERT_TRUE(server.start());
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(std::chrono::seconds(5));
    }
    // The Result is false when no response arrived at all; an error status such as 404 still
    // counts as a response.
    httplib::Result get(const std::string& target, httplib::Headers headers = {}) { return client->Get(target, headers); }

    // Declared before the client, so it is destroyed after it: the client's connection is gone
    // before the server is torn down.
    ServerSim server;
    std::unique_ptr<httplib::Client> client;
};

// Walks a table of endpoints, then checks a few payloads more closely, and last reads back what
// the server recorded. The content type differs by endpoint even though each body is JSON.
TEST_F(ServerSimTest, EveryEndpointAnswersWithItsContentTypeAndCode20000) {
    struct Case {
        std::string method, target, contentType, payloadKey;
    };
    // The order matters: the recorded requests are checked by index further down, where 0 and 2
    // are the first and third rows.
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
    // The path is appended without a slash, so the public base address has to end in one.
    EXPECT_EQ(splash["data"][0]["splashItem"], server.publicBaseUrl() + "static/splash-cn.jpg");
    // The query value is percent-encoded JSON with line breaks: %7B is a brace, %0A a newline, %22
    // a quote. It has to come back decoded but still as a string, not as a parsed object.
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
    // rfind with position 0 looks at the start only, so this is a prefix test; it leaves room for
    // a port after the address.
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
        // The weights add up to 1, so the result stays on the scale of the channels: white gives
        // 255, pure green about 150.
        auto luma = [&](int x, int y) {
            auto p = img->pixel(x, y);
            return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
        };
        // The middle third: no white, and darker than a title.
        double sum = 0;
        int bright = 0, n = 0;
        // Rows 60 to 119 and columns 100 to 219, 7200 pixels in all. With n at 7200 the limit for
        // bright pixels below is 72, so at most 71 may pass 235.
        for (int y = 60; y < 120; ++y)
            for (int x = 100; x < 220; ++x, ++n) {
                sum += luma(x, y);
                if (luma(x, y) > 235) ++bright;
            }
        EXPECT_LT(sum / n, 175);
        EXPECT_LT(bright, n / 100);
        // No flat areas: neighbouring 16-pixel blocks all differ somewhere inside.
        int flat = 0;
        // 20 columns by 12 rows of blocks. The height is not a multiple of 16, so the last row
        // starts at 176 and is clamped to 4 pixels; the width divides evenly and needs no clamp.
        for (int by = 0; by < 180; by += 16)
            for (int bx = 0; bx < 320; bx += 16) {
                // The bounds start crossed over, so the first pixel of the block sets both.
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
        // Samples a grid of 20 by 20 points, 400 in all, and wants more than 300 of them to differ
        // from the first picture.
        int differ = 0;
        for (int y = 0; y < 180; y += 9)
            for (int x = 0; x < 320; x += 16)
                if (seen[i].pixel(x, y) != seen[0].pixel(x, y)) ++differ;
        EXPECT_GT(differ, 300) << i;
    }
}

// Follows the path of an update: read the record, download from the address in it, check size and
// digest, unpack, and check the digest of the unpacked image. The record carries two digests,
// md5Code for the gzip file as sent and originMd5Code for its contents.
TEST_F(ServerSimTest, FirmwareRecordDescribesARealGzipImageServedWithRange) {
    server.setFirmwareVersion("V-0.09.001", "Notes");
    auto record = parse(get("/firmware/download?serialNumber=K27AB1CN0123456789AB&fileType=gzip")->body);
    EXPECT_EQ(record["firmwareCode"], "V-0.09.001");
    EXPECT_EQ(record["firmwareMemo"], "Notes");
    std::string url = record["firmwareUrl"];
    // Must hold before the next step, which cuts the base off by length alone.
    ASSERT_EQ(url.rfind(server.baseUrl(), 0), 0u);
    // The base ends in a slash that is cut away with it, so one is put back to form the request
    // path.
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

    // An open range counts from zero and runs to the end, so it equals the body without its first
    // 1000 bytes.
    auto tail = get(path, {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, whole->body.substr(1000));
    // A range that starts beyond the end cannot be met and is refused; the image must stay smaller
    // than this offset.
    EXPECT_EQ(get(path, {{"Range", "bytes=99999999-"}})->status, 416);

    // Without a usable serial number there is no release.
    auto none = parse(get("/firmware/download?serialNumber=(null)&fileType=gzip")->body);
    EXPECT_NE(none["code"], 20000);
    EXPECT_FALSE(none.contains("firmwareUrl"));
}

// Asks for an upload address, puts a log there and reads it back from the server. The serial
// number is not sent with the PUT apart from the address itself, so the address has to carry it.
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
    // An empty serial number is refused through the code in the body.
    EXPECT_EQ(parse(get("/log/getUploadUrl?serialNumber=")->body)["code"], 40001);
}

// Injects one fault after another and looks at the next answer. Endpoints are named without their
// leading slash, and each counted fault must be used up by exactly the requests that follow, or it
// would spill into the next check.
TEST_F(ServerSimTest, InjectedFaultsShapeTheAnswer) {
    const std::string target = "/index/latestVideo";
    server.injectFault("index/latestVideo", Fault::Code, 50001, 1);
    EXPECT_EQ(parse(get(target)->body)["code"], 50001);
    EXPECT_EQ(parse(get(target)->body)["code"], 20000);  // once only

    server.injectFault("index/latestVideo", Fault::ContentType, 0, 1);
    // This endpoint normally answers as text/html, so the fault shows as the other type.
    EXPECT_EQ(get(target)->get_header_value("Content-Type"), "application/json");

    server.injectFault("index/latestVideo", Fault::MalformedJson, 0, 1);
    EXPECT_TRUE(parse(get(target)->body).is_discarded());

    server.injectFault("index/latestVideo", Fault::NotObject, 0, 1);
    EXPECT_TRUE(parse(get(target)->body).is_array());

    server.injectFault("*", Fault::HttpStatus, 500, 1);
    // The star matches whichever endpoint is asked next, and the count of one is then spent.
    EXPECT_EQ(get("/index/allData")->status, 500);

    server.injectFault("index/latestVideo", Fault::Truncate, 0, 1);
    auto cut = get(target);
    // A cut answer may show up as a failed transfer or as a body that no longer parses, depending
    // on where the client notices; only a complete, valid object is wrong.
    EXPECT_FALSE(cut && cut->status == 200 && parse(cut->body).is_object());

    // Faults stay until cleared when no count is given; other endpoints are untouched.
    server.injectFault("index/latestVideo", Fault::Code);
    // Without a code given, the fault answers 40001.
    EXPECT_EQ(parse(get(target)->body)["code"], 40001);
    EXPECT_EQ(parse(get(target)->body)["code"], 40001);
    EXPECT_EQ(parse(get("/index/allData")->body)["code"], 20000);
    server.clearFaults();
    EXPECT_EQ(parse(get(target)->body)["code"], 20000);
}

// Waits (a minute at most) until the server holds `count` stalled requests.
bool waitForStalled(const ServerSim& server, std::size_t count) {
    // Polls for an exact count, so the same helper waits for requests to arrive and, with 0, for
    // them to leave. The steady clock keeps the deadline unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (server.stalledCount() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(ServerSimTest, StalledRequestsWaitUntilReleased) {
    // Held, the request gets nothing; released, an empty 503.
    server.injectFault("splash/screen", Fault::Stall, 0, 1);
    // The held request blocks its caller, so it runs on a thread of its own with its own client.
    // The explicit launch policy matters: a deferred call would not start until get().
    auto held = std::async(std::launch::async, [port = server.port()] {
        httplib::Client other("127.0.0.1", port);
        other.set_read_timeout(std::chrono::minutes(1));
        return other.Get("/splash/screen?local=en");
    });
    ASSERT_TRUE(waitForStalled(server, 1));
    // A wait of zero only asks for the state, so this does not delay the test.
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "an answer came while held";
    server.releaseStalls();
    const auto res = held.get();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->body, "");
    EXPECT_TRUE(waitForStalled(server, 0));

    // A stalled request does not hold up the server's shut-down.
    server.injectFault("splash/screen", Fault::Stall);
    std::thread stuck([&] {
        httplib::Client other("127.0.0.1", server.port());
        other.Get("/splash/screen?local=en");
    });
    // Deliberately not fatal: returning here with the thread still joinable would terminate the
    // process. The stop must also come before the join, because it is what frees the stuck
    // request.
    EXPECT_TRUE(waitForStalled(server, 1));
    server.stop();
    stuck.join();
}

// Idle kept-alive connections (the web engine and the app's clients keep several) each hold a
// worker until they time out; a new client is still served at once, not after them.
TEST_F(ServerSimTest, IdleKeptAliveConnectionsDoNotKeepANewClientWaiting) {
    // Holds the clients until the end of the test; destroying one would close its connection and
    // free its worker.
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

// Sends control requests through the raw socket and checks their effect through ordinary
// endpoints, so a request that is acknowledged but not applied still fails.
TEST_F(ServerSimTest, AControlPostWithoutABodyIsTakenAsAnyOther) {
    const std::string fault =
        controlPostWithoutBody(server.port(), "fault?endpoint=ipresolve&kind=code&code=40100&times=1");
    EXPECT_EQ(fault.rfind("HTTP/1.1 200", 0), 0u) << fault;
    EXPECT_NE(fault.find(R"({"ok":true})"), std::string::npos) << fault;
    EXPECT_EQ(parse(client->Post("/ipresolve", "", "text/plain")->body)["code"], 40100);
    controlPostWithoutBody(server.port(), "country?code=CN");
    EXPECT_EQ(parse(get("/__control/state")->body)["country"], "CN");
    // Without a body an answer is served empty.
    controlPostWithoutBody(server.port(), "answer?endpoint=index/allData");
    EXPECT_EQ(get("/index/allData")->body, "");
    // What the control interface refuses it still refuses, with its text.
    const std::string unknown = controlPostWithoutBody(server.port(), "no-such-request");
    EXPECT_EQ(unknown.rfind("HTTP/1.1 404", 0), 0u) << unknown;
    EXPECT_NE(unknown.find("unknown control no-such-request"), std::string::npos) << unknown;
}

// `server-sim --help` names every fault with an example, and each example, sent as it stands,
// is taken.
TEST_F(ServerSimTest, HelpShowsEveryFaultWithAnExampleThatTheControlInterfaceTakes) {
    // Runs the built program itself, so it must exist under this directory before the test starts.
    const std::string binary = std::string(DASHCAM_BINARY_DIR) + "/sim/server-sim";
    const auto [help, status] = run(binary + " --help");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(help.rfind("usage: server-sim", 0), 0u) << help;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(ServerSim::faultKinds().empty());
    for (const auto& kind : ServerSim::faultKinds()) {
        SCOPED_TRACE(kind.name);
        // The line breaks on both sides make the name fill its line, so a name that is only part
        // of a longer one does not match.
        EXPECT_NE(help.find("\n  " + std::string(kind.name) + "\n"), std::string::npos);
        EXPECT_NE(help.find("e.g. " + std::string(kind.example) + "\n"), std::string::npos);
        EXPECT_EQ(ServerSim::faultFromName(kind.name), kind.fault);
        // The example is the part of the address after /__control/, which is just what the helper
        // expects.
        const std::string answer = controlPostWithoutBody(server.port(), kind.example);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find(R"({"ok":true})"), std::string::npos) << answer;
        // Keeps one kind's fault from lingering while the next is tried.
        server.clearFaults();
    }
    // A wrong option: the usage line on the error output, and a failure.
    const auto [usage, wrong] = run(binary + " --no-such-option 2>&1");
    EXPECT_EQ(wrong, 2);
    EXPECT_EQ(usage.rfind("usage: server-sim", 0), 0u) << usage;
}

// Changes faults and country with GET requests and watches /ipresolve follow. An empty country
// code removes the key from the answer instead of leaving it blank.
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
    // These are the three POSTs to /ipresolve above; another ordinary request added before this
    // point changes the number.
    EXPECT_EQ(requests.size(), 3u);  // control requests are not recorded
    EXPECT_EQ(requests[0]["method"], "POST");
    auto state = parse(get("/__control/state")->body);
    EXPECT_EQ(state["port"], server.port());
}

}  // namespace

namespace {

// The firmware faults the app's download has to survive, each against the image it spoils.
TEST_F(ServerSimTest, FirmwareFaultsSpoilTheRecordOrTheImageAsAsked) {
    // Fetches the record anew on each call, so every check sees the setting made just before it.
    auto record = [&] { return parse(get("/firmware/download?serialNumber=K27AB1CN0123456789AB&fileType=gzip")->body); };
    const std::string digest = platform::md5Hex(server.firmwareImage());
    std::string upper = digest;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The word "upper" selects the real digest in capitals, other text such as the zeros below is
    // given out as it stands, and nullopt brings back the real digest.
    server.setFirmwareMd5("upper");
    EXPECT_EQ(record()["md5Code"], upper);
    server.setFirmwareMd5(std::string(32, '0'));
    EXPECT_EQ(record()["md5Code"], std::string(32, '0'));
    server.setFirmwareMd5(std::nullopt);
    EXPECT_EQ(record()["md5Code"], digest);
    server.setFirmwareUrlOmitted(true);
    EXPECT_FALSE(record().contains("firmwareUrl"));
    EXPECT_EQ(record()["code"], 20000);
    // Has to be undone before the next line, which needs the address.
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
    // The count of 2 covers this request and the ranged one after it, so both are paced.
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
    // Status 200 instead of 206 is how a client can tell that its range was not applied and that
    // the body starts at byte 0.
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(platform::md5Hex(whole->body), digest);

    // Cut and refused bodies.
    server.injectFault("firmware/files", Fault::Truncate, 0, 1);
    auto cut = get(path);
    // Either the client reports the transfer as failed or it hands over a shorter body; both count
    // as cut.
    EXPECT_TRUE(!cut || cut->body.size() < server.firmwareImage().size());
    server.injectFault("firmware/files", Fault::HttpStatus, 404, 1);
    EXPECT_EQ(get(path)->status, 404);
    // The counted faults are spent by now, so the real image comes again.
    EXPECT_EQ(platform::md5Hex(get(path)->body), digest);
}

}  // namespace

namespace {

// The guide videos on the storage host: one clip under any guide name, with ranges; the
// signed query is only recorded.
TEST_F(ServerSimTest, GuideVideosAreServedWithRangeOnTheStorageHost) {
    // The first request has the clip made (an encode, slow on a busy machine) before its answer.
    client->set_read_timeout(std::chrono::minutes(1));
    // The connection still goes to the local server; only the Host header names the storage host.
    httplib::Headers storage{{"Host", "media.dashcam-cloud.example"}};
    auto whole = get("/guide/install_guide_en.mp4?KeyId=k&Expires=4102444800&Signature=s", storage);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    ASSERT_GT(whole->body.size(), 1000u);
    // An MP4 file opens with a box whose first four bytes are its size and the next four its type.
    EXPECT_EQ(whole->body.substr(4, 4), "ftyp");
    auto headers = storage;
    headers.emplace("Range", "bytes=100-199");
    auto part = get("/guide/install_guide_cn.mp4", headers);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a range are included, so 100-199 is 100 bytes. Comparing with the other guide's
    // body also shows that both names give the same clip.
    EXPECT_EQ(part->body, whole->body.substr(100, 100));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "KeyId=k&Expires=4102444800&Signature=s");
    EXPECT_EQ(requests[1].range, "bytes=100-199");
}

// A serial the log service is given keeps its bytes through the upload address.
TEST_F(ServerSimTest, UploadAddressCarriesTheSerialEncoded) {
    // The serial is "K27 A&B#1". Left unencoded, the ampersand would end the parameter and the
    // hash would start a fragment, so each would cut the serial short.
    auto answer = get("/log/getUploadUrl?serialNumber=K27%20A%26B%231");
    ASSERT_TRUE(answer);
    auto url = parse(answer->body).value("uploadUrl", std::string());
    // The slash after the serial shows that it stays a single path segment, still encoded.
    ASSERT_NE(url.find("/log/upload/K27%20A%26B%231/"), std::string::npos) << url;
    // Takes everything from /log/ on, which drops the scheme and host and leaves the encoded path
    // for the client.
    auto put = client->Put(url.substr(url.find("/log/")), "feedback", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    ASSERT_EQ(server.uploads().size(), 1u);
    EXPECT_EQ(server.uploads()[0].serialNumber, "K27 A&B#1");
    EXPECT_EQ(server.uploads()[0].body, "feedback");
}

}  // namespace
