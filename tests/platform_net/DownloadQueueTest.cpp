/*
 * Downloads files from a simulated camera and checks the reports, the order of the requests and
 * the bytes on disk. Some tests call the shared HTTP client directly, the others go through a
 * queue that runs one download at a time on top of it. Callbacks fill an Outcome while the test
 * turns the main run loop, so nothing is checked until a condition on that Outcome holds. The
 * expected bytes come from the same generator that describes the camera's files, so a partial file
 * can be compared from any offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/RunLoop.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::DownloadQueue;
using platform::DownloadReport;
using platform::HttpClient;
using platform::HttpResponse;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same as an empty file; sizeOf()
    // tells the two apart with -1.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t sizeOf(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : std::int64_t(n);
}

// Filled by the callbacks from done() and reports(), which hold a reference to it, so it must
// outlive the download. A report that arrives when calls is no longer 0 is counted as late.
struct Outcome {
    int calls = 0;
    HttpResponse response;
    std::optional<platform::Error> error;
    std::vector<DownloadReport> reports;
    int reportsAfterCompletion = 0;
};

// Downloads from the camera simulator's file service (Range done by the route itself).
class DownloadQueueTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(camera.start());
        // A setting for the whole process, so TearDown() has to clear it again for the tests that
        // follow.
        platform::NetworkMap::setLoopbackOnly(true);
        for (int i = 0; i < 3; ++i) {
            sim::CameraFile f;
            f.name = "f" + std::to_string(i) + ".MP4";
            f.fpath = "A:\\CARDV\\MOVIE\\" + f.name;
            f.size = 1'000'000;
            // A seed for each file, so that one file saved under another's name does not match.
            f.seed = std::uint64_t(i + 1);
            files.push_back(f);
        }
        camera.setFiles(files);
    }
    void TearDown() override {
        // The client is shared by the whole process, so its transfers are ended before the server
        // they talk to goes away.
        HttpClient::shared().cancelAll();
        camera.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    // The same folder as in fpath, without the drive and with forward slashes.
    std::string url(int i) const { return camera.baseUrl() + "/CARDV/MOVIE/" + files[std::size_t(i)].name; }
    std::string path(int i) const { return home() + "/" + files[std::size_t(i)].name; }
    std::string bytes(int i, std::int64_t from, std::int64_t n) const {
        std::string out;
        sim::FileContent::read(files[std::size_t(i)], from, std::size_t(n), out);
        return out;
    }
    HttpClient::Completion done(Outcome& o) {
        return [&o](const HttpResponse& r, const std::optional<platform::Error>& e) {
            ++o.calls;
            o.response = r;
            o.error = e;
        };
    }
    HttpClient::DownloadReporter reports(Outcome& o) {
        return [&o](const DownloadReport& r) {
            // Relies on done() having raised calls first; both callbacks must be given the same
            // Outcome.
            if (o.calls) ++o.reportsAfterCompletion;
            o.reports.push_back(r);
        };
    }
    DownloadQueue::Item item(int i, bool resume = true) {
        DownloadQueue::Item it;
        it.url = url(i);
        it.path = path(i);
        it.resume = resume;
        return it;
    }
    bool pumpUntil(const std::function<bool()>& pred) { return platform::RunLoop::main().runUntil(pred, 20s); }
    // Waits until no transfer is active, then turns the loop a little longer so that a callback
    // that should not come has the chance to show itself.
    void settle() {
        pumpUntil([] { return HttpClient::shared().activeCount() == 0; });
        platform::RunLoop::main().runFor(100ms);
    }

    sim::CameraSim camera;
    std::vector<sim::CameraFile> files;
};

TEST_F(DownloadQueueTest, ReportsSayTheStatusAndWhereTheBodyStarts) {
    struct Row {
        const char* what;
        bool ignoreRange;
        long status;
        std::int64_t bodyStart, expected;
    };
    // Both rows start with 300000 of 1000000 bytes on disk. A 206 sends the missing 700000, which
    // start at 300000; a server that ignores the Range sends the whole file from 0.
    const Row rows[] = {
        {"a 206 continues the partial file", false, 206, 300000, 700000},
        {"a 200 to a Range request restarts the file", true, 200, 0, 1000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        { std::ofstream(path(0), std::ios::binary | std::ios::trunc) << bytes(0, 0, 300000); }
        sim::DownloadFaults f;
        f.ignoreRange = row.ignoreRange;
        camera.setDownloadFaults("*", f);
        Outcome o;
        platform::HttpRequest r;
        r.url = url(0);
        r.downloadPath = path(0);
        r.resume = true;
        HttpClient::shared().download(r, done(o), reports(o));
        ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
        ASSERT_FALSE(o.error) << o.error->description;
        ASSERT_FALSE(o.reports.empty());
        EXPECT_EQ(o.reportsAfterCompletion, 0);
        for (const auto& rep : o.reports) {
            EXPECT_EQ(rep.status, row.status);
            EXPECT_EQ(rep.bodyStart, row.bodyStart);
            EXPECT_EQ(rep.expected, row.expected);
        }
        // Received counts the body of this answer and not the file, so the resumed download ends
        // at 700000.
        EXPECT_EQ(o.reports.back().received, row.expected);
        EXPECT_EQ(o.response.resumedFrom, row.bodyStart);
        // In the second row the old part must be replaced: added to it, the body would make a file
        // of 1300000 bytes.
        EXPECT_EQ(readFile(path(0)), bytes(0, 0, 1000000));
    }
}

TEST_F(DownloadQueueTest, AnErrorAnswerIsReportedButNeverWritten) {
    { std::ofstream(path(0), std::ios::binary | std::ios::trunc) << bytes(0, 0, 1000); }
    sim::DownloadFaults f;
    f.status = 500;
    camera.setDownloadFaults("*", f);
    Outcome o;
    platform::HttpRequest r;
    r.url = url(0);
    r.downloadPath = path(0);
    r.resume = true;
    HttpClient::shared().download(r, done(o), reports(o));
    ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
    EXPECT_EQ(o.response.status, 500);
    ASSERT_FALSE(o.reports.empty());
    EXPECT_EQ(o.reports.back().status, 500);
    // The body of an error answer must not be taken for file content, so the 1000 bytes from
    // before stay as they were and can still be resumed.
    EXPECT_EQ(readFile(path(0)), bytes(0, 0, 1000));
}

TEST_F(DownloadQueueTest, OneAtATimeInTheOrderAsked) {
    DownloadQueue queue;
    Outcome a, b;
    // What the camera had been asked for at each of the first download's reports, all of
    // which come before its completion starts the next one.
    std::size_t askedWhileFirstRan = 0;
    // Wraps the usual reporter and also keeps the highest number of requests the camera had seen
    // while the first download was reporting.
    auto firstReports = [&, inner = reports(a)](const DownloadReport& r) {
        inner(r);
        askedWhileFirstRan = std::max(askedWhileFirstRan, camera.downloads().size());
    };
    const auto first = queue.enqueue(item(0), done(a), firstReports);
    const auto second = queue.enqueue(item(1), done(b), reports(b));
    // The first download starts within enqueue(), before the run loop has turned; waiting() leaves
    // out the running one.
    EXPECT_EQ(queue.running(), first);
    EXPECT_EQ(queue.waiting(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return a.calls > 0; }));
    ASSERT_FALSE(a.reports.empty());
    EXPECT_LE(askedWhileFirstRan, 1u) << "the second was asked for while the first ran";
    EXPECT_TRUE(b.reports.empty());
    // The loop stops as soon as the first completion is seen, and by then the queue has already
    // moved on to the second.
    EXPECT_EQ(queue.running(), second);
    ASSERT_TRUE(pumpUntil([&] { return b.calls > 0; }));
    EXPECT_EQ(camera.downloads().size(), 2u);
    EXPECT_EQ(readFile(path(0)), bytes(0, 0, 1000000));
    EXPECT_EQ(readFile(path(1)), bytes(1, 0, 1000000));
    // 0 stands for nothing running.
    EXPECT_EQ(queue.running(), 0u);
}

// Cancelling is silent and final: nothing more is reported, and nothing more is written
// once cancel() returns; asking again continues the partial file.
TEST_F(DownloadQueueTest, CancelStopsAtOnceAndAResumeContinues) {
    sim::DownloadFaults slow;
    // Keeps the first file incomplete long enough for the cancel to land after 100000 bytes but
    // before the end.
    slow.rate = 2'000'000;
    camera.setDownloadFaults("*", slow);
    DownloadQueue queue;
    Outcome a, b, c;
    const auto first = queue.enqueue(item(0), done(a), reports(a));
    const auto second = queue.enqueue(item(1), done(b), reports(b));
    queue.enqueue(item(2), done(c), reports(c));
    queue.cancel(second);  // a waiting one is dropped
    EXPECT_EQ(queue.waiting(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !a.reports.empty() && a.reports.back().received > 100000; }));
    queue.cancel(first);
    // Measured right after cancel() returns; a late write would make the size checked below differ
    // from it.
    const std::int64_t kept = sizeOf(path(0));
    const std::size_t seen = a.reports.size();
    // The third download then runs at full speed. That it completes shows that cancelling the
    // running one lets the queue go on.
    camera.setDownloadFaults("*", std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return c.calls > 0; }));
    settle();
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(a.reports.size(), seen);
    EXPECT_EQ(b.calls, 0);
    EXPECT_TRUE(b.reports.empty());
    EXPECT_EQ(sizeOf(path(0)), kept);
    // What was kept must be an exact beginning of the file, or a later resume would build on wrong
    // bytes.
    EXPECT_EQ(readFile(path(0)), bytes(0, 0, kept));

    Outcome again;
    queue.enqueue(item(0), done(again), reports(again));
    ASSERT_TRUE(pumpUntil([&] { return again.calls > 0; }));
    // The request asks for everything from the first missing byte: with 250000 bytes kept, the
    // header is "bytes=250000-".
    EXPECT_EQ(camera.downloads().back().range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(readFile(path(0)), bytes(0, 0, 1000000));
}

}  // namespace
