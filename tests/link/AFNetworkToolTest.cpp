/*
 * Runs the HTTP helpers against the simulated camera and checks both sides of each exchange. An
 * observer on the client records the outgoing requests, and a route on the camera answers with
 * bodies that reveal what arrived. The helpers report through callbacks, so each test stores the
 * result in a local variable and pumps the run loop until it is there. Those variables are
 * captured by reference and have to outlive the request.
 */
#include <filesystem>
#include <thread>

#include "CameraLinkFixture.h"
#include "link/AFNetworkTool.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlDictionary.h"
#include "platform/net/XmlParser.h"

using link_testing::CameraLinkFixture;
using namespace std::chrono_literals;

namespace {

class AFNetworkToolTest : public CameraLinkFixture {
protected:
    // Requests in the order in which the client sent them; the tests read the last one.
    std::vector<platform::HttpRequest> seen;
    void SetUp() override {
        CameraLinkFixture::SetUp();
        // A timeout stays on the client and never reaches the server, so it can only be checked
        // here and not in the route.
        platform::HttpClient::setObserver([this](const platform::HttpRequest& r) { seen.push_back(r); });
        // Returning true means the route has answered. With false the request is left to the
        // camera's other handling, which is how the XML test still gets its Status.
        camera.addRoute([](const sim::SimHttpRequest& req, sim::SimHttpResponse& res) {
            if (req.path == "/api/ok") {
                res.status = 200;
                res.contentType = "application/json";
                // Sends back the "format" parameter it received, or an empty text if there was
                // none, so the test can tell whether the helper added it to the address.
                res.body = R"({"code":20000,"data":{"n":1},"format":")" +
                           (req.params.count("format") ? req.params.at("format") : std::string()) + "\"}";
                return true;
            }
            if (req.path == "/api/denied") {
                res.status = 200;
                // The body is JSON but is labelled as plain text, so the test also shows that the
                // helper reads it regardless of the label.
                res.contentType = "text/plain";
                res.body = R"({"code":40001,"msg":"no"})";
                return true;
            }
            if (req.path == "/api/echo" && req.method == "POST") {
                res.status = 200;
                res.contentType = "text/plain";
                res.body = req.headers.at("content-type") + " " + req.body;
                return true;
            }
            // The path is compared after decoding: the client sends %20 and the route sees a
            // blank.
            if (req.path == "/files/a b.bin") {
                res.status = 200;
                res.contentType = "application/octet-stream";
                res.body = "0123456789";
                return true;
            }
            // The method is checked because the camera's own commands are GET requests to the same
            // path and have to pass through.
            if (req.path == "/" && req.method == "POST") {
                auto f = req.files.find("uploadFile");
                // Wants exactly one file, under the name given in the call and not the name it has
                // on disk, with the given type and its full size. The status is 200 either way, so
                // a wrong form shows up as "bad form" in the answer and not as a mere failure.
                bool ok = req.files.size() == 1 && f != req.files.end() && f->second.filename == "firmware.bin" &&
                          f->second.contentType == "bin" && f->second.content.size() == 200000;
                res.status = 200;
                res.body = ok ? "Upload ok" : "bad form";
                return true;
            }
            return false;
        });
    }
};

TEST_F(AFNetworkToolTest, XmlGetHandsOverAParserThatHasNotRun) {
    std::shared_ptr<platform::XmlParser> parser;
    // FAIL() inside a lambda leaves only the lambda. The test itself is ended by the assertion on
    // the pump below.
    AFNetworkTool::XMLDataWithUrl("http://192.168.1.254/?custom=1&cmd=3016",
                                  [&](std::shared_ptr<platform::XmlParser> p) { parser = p; }, [] { FAIL(); });
    ASSERT_TRUE(pumpUntil([&] { return parser != nullptr; }));
    EXPECT_EQ(seen.back().timeout, 30s);
    // The helper hands over the parser and not a result; the dictionary comes from this call.
    auto dict = platform::XmlDictionary::dictionaryWithParser(*parser);
    ASSERT_TRUE(dict);
    EXPECT_EQ((*dict)["Status"], "0");
}

TEST_F(AFNetworkToolTest, UploadSendsOneFilePartAndReportsProgress) {
    std::string path = home() + "/fw.bin";
    // The size has to match the one the route checks for.
    std::string payload(200000, '\x5a');
    platform::writeFileAtomically(path, payload.data(), payload.size());
    std::vector<std::pair<float, double>> progress;
    std::optional<std::string> answer;
    AFNetworkTool::postUploadWithUrl(
        "http://192.168.1.254", path, "firmware.bin", "bin",
        [&](float share, double total) { progress.emplace_back(share, total); },
        [&](const platform::Data& d) { answer = platform::stringFromData(d); }, [] { FAIL(); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "Upload ok");
    EXPECT_EQ(seen.back().timeout, 120s);
    // Without this, back() further down would be called on an empty vector.
    ASSERT_FALSE(progress.empty());
    for (auto [share, total] : progress) {
        EXPECT_GT(total, double(payload.size()));  // the whole body, form included
        EXPECT_GE(share, 0.0f);
        EXPECT_LE(share, 1.0f);
    }
    // The last report has to reach the full share, or a progress bar would stop short of its end.
    EXPECT_FLOAT_EQ(progress.back().first, 1.0f);
}

TEST_F(AFNetworkToolTest, StalledUploadFailsWithoutAnArgument) {
    platform::HttpClient::setTimeoutScale(0.001);  // 120 s -> 120 ms
    camera.addRoute([](const sim::SimHttpRequest& req, sim::SimHttpResponse&) {
        // The pause has to stay well above the scaled limit. With 400 ms against 120 ms the client
        // gives up while the route is still asleep.
        if (req.path == "/slow") std::this_thread::sleep_for(400ms);  // nothing moves meanwhile
        return false;
    });
    std::string path = home() + "/fw.bin";
    platform::writeFileAtomically(path, "x", 1);
    bool failed = false;
    // Also shows that the progress callback may be left out by passing a null.
    AFNetworkTool::postUploadWithUrl("http://192.168.1.254/slow", path, "firmware.bin", "bin", nullptr,
                                     [](const platform::Data&) { FAIL(); }, [&] { failed = true; });
    EXPECT_TRUE(pumpUntil([&] { return failed; }));
}

TEST_F(AFNetworkToolTest, JsonHelpers) {
    nlohmann::json got;
    bool failed = false;
    AFNetworkTool::JSONDataWithUrl("http://192.168.1.254/api/ok", [&](const nlohmann::json& j) { got = j; },
                                   [&] { failed = true; });
    // Stops on failure as well, so that a failed request is noticed at once and not only when the
    // pump gives up.
    ASSERT_TRUE(pumpUntil([&] { return !got.is_null() || failed; }));
    EXPECT_EQ(got["format"], "json");

    nlohmann::json data;
    std::optional<platform::Error> error;
    AFNetworkTool::RequestDataWithGet("http://192.168.1.254/api/ok", [&](const nlohmann::json& d) { data = d; },
                                      [&](const platform::Error& e) { error = e; });
    ASSERT_TRUE(pumpUntil([&] { return !data.is_null() || error; }));
    // On code 20000 only the "data" member is handed over, without the envelope. The extra
    // parentheses are needed because the preprocessor would split the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(data, (nlohmann::json{{"n", 1}}));
    AFNetworkTool::RequestDataWithGet("http://192.168.1.254/api/denied", [&](const nlohmann::json&) { FAIL(); },
                                      [&](const platform::Error& e) { error = e; });
    // The HTTP status was 200 here; it is the code in the body that leads to the error callback.
    // That code becomes the error's code, and the whole body its description.
    ASSERT_TRUE(pumpUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->domain, "response data error");
    EXPECT_EQ(error->code, 40001);
    EXPECT_EQ(error->description, R"({"code":40001,"msg":"no"})");

    std::optional<std::string> echoed;
    AFNetworkTool::postJSONWithUrl("http://192.168.1.254/api/echo", {{"a", 1}},
                                   [&](const platform::Data& d) { echoed = platform::stringFromData(d); }, [] { FAIL(); });
    ASSERT_TRUE(pumpUntil([&] { return echoed.has_value(); }));
    // The content type has to be exactly this, with no charset after it, and the JSON is sent
    // without blanks.
    EXPECT_EQ(*echoed, R"(application/json {"a":1})");
}

TEST_F(AFNetworkToolTest, DownloadGoesToTheCachesUnderTheFileName) {
    std::optional<std::string> path;
    AFNetworkTool::sessionDownloadWithUrl("http://192.168.1.254/files/a b.bin", [&](const std::string& p) { path = p; },
                                          [] { FAIL(); });
    ASSERT_TRUE(pumpUntil([&] { return path.has_value(); }));
    // The address was passed with a raw blank, and the helper encodes it before sending. The saved
    // file gets the readable name back.
    EXPECT_EQ(seen.back().url, "http://192.168.1.254/files/a%20b.bin");
    EXPECT_EQ(*path, (std::filesystem::path(platform::Home::caches()) / "a b.bin").string());
    EXPECT_EQ(platform::stringFromData(*platform::readFile(*path)), "0123456789");
}

}  // namespace
