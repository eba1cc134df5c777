/*
 * Runs KSFirmwareDownloader against a local server simulator, and checks both what it reports and
 * what it leaves on disk. startDownload() builds a downloader from the fixture's url and folder,
 * and its handlers append to received_, errors and completions. The tests pump the main RunLoop
 * until ended() holds and then read those records. Both tests run a table of cases on one fixture,
 * so the records are cleared before each start.
 */
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "firmware/KSFirmwareDownloadManager.h"
#include "firmware/KSFirmwareDownloader.h"
#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using Fault = sim::ServerSim::Fault;

namespace {

// Bytes of the image the server sends before it holds the rest back: one byte cannot come in
// pieces, so the first report has received exactly this.
constexpr int kFirstBytes = 1;

// One firmware image download from the server simulator, its reports recorded.
class KSFirmwareDownloaderTest : public testing_support::TestHome {
protected:
    // A failed ASSERT here returns at once and gtest skips the test body, so no test runs without
    // its server and url.
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        folder = home() + "/FirmWareFile";
        url = server.firmwareRecord("K27AB1CN0123456789AB")["firmwareUrl"].get<std::string>();
    }
    // The free space source outlives a downloader and may capture a test's locals, so it is reset
    // here. A failed ASSERT can leave a transfer running whose handlers capture this fixture,
    // hence cancelAll() before the server stops and the members go.
    void TearDown() override {
        KSFirmwareDownloader::setFreeSpaceSourceForTesting({});
        platform::HttpClient::shared().cancelAll();
        server.stop();
        TestHome::TearDown();
    }

    // Uses url and folder as they stand at the call, so a test that needs another address sets url
    // first. The handlers are set before start() so that no report is missed.
    std::shared_ptr<KSFirmwareDownloader> startDownload() {
        auto d = std::make_shared<KSFirmwareDownloader>(url, folder);
        d->setProgressHandler([this](std::int64_t received, std::int64_t, double, float) {
            received_.push_back(received);
        });
        d->setErrorHandler([this](const platform::Error& e) { errors.push_back(e); });
        d->setCompletionHandler([this](bool finished, const std::string& path) {
            completions.push_back(finished);
            completedPath = path;
        });
        d->start();
        return d;
    }
    // A completion alone is not enough: waiting for the client to have no active request keeps one
    // case's transfer out of the next.
    bool ended() const { return !completions.empty() && platform::HttpClient::shared().activeCount() == 0; }
    // A file that is missing or cannot be read counts as 0 bytes, so a refusal that leaves no file
    // also passes the size check.
    std::uintmax_t fileSize(const std::string& path) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        return ec ? 0 : size;
    }

    sim::ServerSim server;
    std::string folder;
    std::string url;
    std::vector<std::int64_t> received_;
    std::vector<platform::Error> errors;
    std::vector<bool> completions;
    std::string completedPath;
};

TEST_F(KSFirmwareDownloaderTest, FreeSpaceIsCheckedOnceAgainstTheRestOfTheImage) {
    const std::int64_t image = static_cast<std::int64_t>(server.firmwareImage().size());
    // Keeps the subtractions below from going under zero before their cast to unsigned.
    ASSERT_GT(image, 1024);
    struct Case {
        const char* name;
        bool sourced;                        // false: the file system's own free space
        std::optional<std::uint64_t> free;   // what the source answers
        bool refused;
    };
    // The limit is what is still to come after the first report. For an image of 5000 bytes with 1
    // received, 4999 free bytes are enough and 4998 are refused. An unknown amount does not stop
    // the download.
    const Case cases[] = {
        {"room for the whole image", true, static_cast<std::uint64_t>(image), false},
        {"room for what is still to come, not for the whole image", true,
         static_cast<std::uint64_t>(image - kFirstBytes), false},
        {"unknown free space", true, std::nullopt, false},
        {"the file system's free space", false, std::nullopt, false},
        {"one byte less than the rest needs", true, static_cast<std::uint64_t>(image - kFirstBytes - 1), true},
        {"no room at all", true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        received_.clear();
        errors.clear();
        completions.clear();
        completedPath.clear();
        std::error_code ec;
        // A whole image left by an earlier case would spoil the size check of a refused one.
        std::filesystem::remove_all(folder, ec);
        std::vector<std::string> asked;
        if (c.sourced) {
            // asked is captured by reference and lives for this pass only; the next pass or
            // TearDown replaces the source.
            KSFirmwareDownloader::setFreeSpaceSourceForTesting([&asked, free = c.free](const std::string& f) {
                asked.push_back(f);
                return free;
            });
        } else {
            KSFirmwareDownloader::setFreeSpaceSourceForTesting({});
        }
        // The first bytes come at once, the rest only when let go: a refusal is seen to stop
        // the download before the image is whole.
        server.injectFault("firmware/files", Fault::StallAfter, kFirstBytes, 1);
        auto d = startDownload();
        // A refused case leaves the stall in place, so its completion cannot come from the image
        // having arrived whole.
        if (!c.refused) {
            ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !received_.empty(); }, 20s));
            EXPECT_EQ(received_.front(), kFirstBytes);
            server.releaseStalls();
        }
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ended(); }, 20s));
        // One more turn of the loop lets a second completion or a late error show up before they
        // are counted.
        platform::RunLoop::main().poll();

        ASSERT_EQ(completions.size(), 1u) << "one completion";
        EXPECT_EQ(completedPath, d->filePath());
        if (c.sourced) {
            EXPECT_EQ(asked, std::vector<std::string>{folder}) << "asked once, for the download folder";
        }
        if (c.refused) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].domain, KSFirmwareDownloader::kErrorDomain);
            EXPECT_EQ(errors[0].code, KSFirmwareDownloader::NoSpace);
            EXPECT_FALSE(completions[0]);
            EXPECT_LE(fileSize(d->filePath()), static_cast<std::uintmax_t>(kFirstBytes)) << "nothing after the refusal";
        } else {
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(completions[0]);
            EXPECT_EQ(platform::readFile(d->filePath()), server.firmwareImage());
            // With a single report, a check made on every report would also have asked just once.
            ASSERT_GE(received_.size(), 2u) << "reports after the one that was checked";
            EXPECT_EQ(received_.back(), image);
        }
    }
}

// A release address that answers with a redirect leads to the image; a loop of redirects ends in
// one error, and so does a hop to an address off loopback (refused before anything is sent).
TEST_F(KSFirmwareDownloaderTest, RedirectsAreFollowedToTheImage) {
    // Copied because url is overwritten for each case, while the redirect still needs the
    // simulator's address.
    const std::string imageUrl = url;  // the simulator's image
    httplib::Server mover;
    // Atomic because the server's threads count while the test thread resets and reads.
    std::atomic<int> hits{0};
    mover.Get(R"(/(\w+)/K27\.bin\.gz)", [&](const httplib::Request& req, httplib::Response& res) {
        ++hits;
        const std::string how = req.matches[1];
        res.status = 302;
        // For "loop" the answer is the request's own path, without a host, so the client has to
        // resolve it against the current address and comes back here.
        res.set_header("Location", how == "image" ? imageUrl : how == "away" ? "http://10.0.0.7/K27.bin.gz" : req.path);
    });
    const int port = mover.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { mover.listen_after_bind(); });
    while (!mover.is_running()) std::this_thread::sleep_for(1ms);
    struct Case {
        const char* how;
        bool finished;
        int hits;
    };
    // The hits are requests to the redirecting server alone. "image" asks it once and then goes to
    // the simulator; "loop" makes the first request plus one for each redirect allowed, so a limit
    // of 5 would give 6.
    for (const Case& c : {Case{"image", true, 1}, Case{"loop", false, 1 + KSFirmwareDownloader::kMaxRedirects},
                          Case{"away", false, 1}}) {
        SCOPED_TRACE(c.how);
        hits = 0;
        errors.clear();
        completions.clear();
        received_.clear();
        url = "http://127.0.0.1:" + std::to_string(port) + "/" + c.how + "/K27.bin.gz";
        auto d = startDownload();
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ended(); }, 10s));
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0], c.finished);
        EXPECT_EQ(hits.load(), c.hits);
        if (c.finished) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(platform::readFile(d->filePath()), server.firmwareImage());
            // The name is the last part of the address the download began with.
            EXPECT_EQ(std::filesystem::path(d->filePath()).filename(), "K27.bin.gz");
            ASSERT_FALSE(received_.empty());
            // A count that started again after the hop would break the order; equal neighbours
            // pass.
            EXPECT_TRUE(std::is_sorted(received_.begin(), received_.end())) << "no report of a redirect's body";
        } else {
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(d->filePath()));
        }
    }
    // stop() makes listen_after_bind() return; without it join() would wait forever.
    mover.stop();
    serving.join();
}

}  // namespace
