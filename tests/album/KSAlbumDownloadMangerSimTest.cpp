/*
 * Runs the download manager against a simulated camera over the loopback network and checks three
 * things: what the caller's blocks were told, what the camera was asked for, and which bytes lie
 * on the phone. A test puts a file on the simulated card, sets faults or a slow rate before the
 * start, then pumps the main loop until a final report arrives. The file's content can be computed
 * again from its record, so expected bytes need no stored copy. The manager is one shared object,
 * and what it remembers outlives a single download.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/JJLogFile.h"
#include "foundation/NSDataMD5.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"
#include "support/TestHome.h"

namespace {

using Video = std::shared_ptr<KSCarCameraVideo>;

// A file that is missing or cannot be opened reads as an empty string, so an existence check needs
// sizeOf() or the file system.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The folder must exist, as a stream creates none. The bytes are on disk
// when the function returns, because the stream closes there.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives -1 for a missing file, which keeps it apart from an empty one (0).
std::int64_t sizeOf(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : std::int64_t(n);
}

// Slows the camera down so that a test can step in while the download is still running.
sim::DownloadFaults throttled(std::int64_t rate) {
    sim::DownloadFaults f;
    f.rate = rate;
    return f;
}

// What one start reported.
struct Outcome {
    // In the order of arrival, so the first entry shows where counting began.
    std::vector<float> progress;
    int successes = 0, failures = 0;
    // True from the first final report on. A second one would only raise the counters, which is
    // why tests settle before they check them.
    bool done() const { return successes + failures > 0; }
};

class KSAlbumDownloadMangerSimTest : public testing_support::TestHome {
protected:
    // The shared network map is emptied before the camera's mapping goes in, so nothing from an
    // earlier test redirects a request.
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(camera.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse(camera.connectToMapping());
    }
    // Requests are cancelled while the camera still runs, before it is stopped.
    void TearDown() override {
        platform::HttpClient::shared().cancelAll();
        // Also restores the scale when an assertion ended a test before its own reset.
        platform::HttpClient::setTimeoutScale(1);
        camera.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    // The same object in every test, with whatever it remembers from earlier downloads.
    static KSAlbumDownloadManger& manager() { return KSAlbumDownloadManger::shareAlbumDownloadManager(); }

    // Puts one synthetic file on the card and answers its record as the catalogue makes it.
    Video put(const std::string& name, std::int64_t size, std::optional<std::string> listed = std::nullopt) {
        // The size given here is the real one. The catalogue's SIZE can be made to differ through
        // listed, which imitates an outdated list.
        sim::CameraFile f;
        f.name = name;
        f.fpath = "A:\\CARDV\\MOVIE\\" + name;
        f.size = size;
        // A fixed seed makes the content the same in every run.
        f.seed = 99;
        f.time = "2016/05/04 18:07:09";
        camera.setFiles({f});
        // Taken back from the simulator and not from f, so that bytes() and the MD5 checks work on
        // the record the camera serves.
        file = camera.state().files[0];
        // SIZE goes in as text, also when it is made from the number.
        nlohmann::json record = {{"NAME", name}, {"FPATH", f.fpath}, {"SIZE", listed.value_or(std::to_string(size))},
                                 {"TIME", f.time}, {"TIMECODE", "1"}, {"ATTR", "32"}};
        return KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(record);
    }
    // Computes n bytes of the file last put, starting at from. put() must have run first; a later
    // put() changes the answer.
    std::string bytes(std::int64_t from, std::int64_t n) const {
        std::string out;
        sim::FileContent::read(file, from, std::size_t(n), out);
        return out;
    }
    // The blocks hold o by reference, so it must live until the download can report no more.
    void start(const Video& v, Outcome& o) {
        manager().startDownloadFileWithObject(
            v, [&o](float p) { o.progress.push_back(p); }, [&o] { ++o.successes; }, [&o] { ++o.failures; });
    }
    // Reports arrive while the main loop runs, so waiting means running it. False means that the
    // time ran out first.
    bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds t = std::chrono::seconds(20)) {
        return platform::RunLoop::main().runUntil(pred, t);
    }
    // Lets late answers arrive: a second report would show up here.
    void settle() {
        // First no request may be active, then another 100 ms let answers already queued on the
        // main loop come through.
        pumpUntil([] { return platform::HttpClient::shared().activeCount() == 0; });
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    }
    std::string fault(const std::string& path) { return "/CARDV/MOVIE/" + path; }

    sim::CameraSim camera;
    sim::CameraFile file;
};

TEST_F(KSAlbumDownloadMangerSimTest, AFreshDownloadAsksForTheWholeFileAndReportsFromZero) {
    Video v = put("a.MP4", 3'000'000);
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    settle();
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(o.progress.begin(), o.progress.end()));
    auto log = camera.downloads();
    ASSERT_EQ(log.size(), 1u);
    // An empty range means that the request carried none and asked for the whole file.
    EXPECT_EQ(log[0].range, "");
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(v->videoSavePath()))), sim::FileContent::md5(file));
    EXPECT_TRUE(manager().checkMediaFileIsDownloaded(v));
    // The log must hold the final count, written as a decimal number with six places.
    EXPECT_NE(readFile(JJLogFile::logFilePath()).find("文件下载进度：totalBytesRead-->3000000.000000"), std::string::npos);
}

TEST_F(KSAlbumDownloadMangerSimTest, APartialFileIsContinuedAndProgressCountsTheWholeFile) {
    Video v = put("b.MP4", 5'000'000);
    // The partial must be the file's true beginning, or the MD5 at the end could not match.
    writeFile(v->videoSavePath(), bytes(0, 1'000'000));
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    EXPECT_EQ(o.successes, 1);
    ASSERT_EQ(camera.downloads().size(), 1u);
    EXPECT_EQ(camera.downloads()[0].range, "bytes=1000000-");
    EXPECT_EQ(camera.downloads()[0].status, 206);
    ASSERT_FALSE(o.progress.empty());
    // The partial is 1,000,000 of 5,000,000 bytes, or 0.2. A count of only the remaining 4,000,000
    // would begin near zero.
    EXPECT_GT(o.progress.front(), 0.2f);
    EXPECT_EQ(o.progress.back(), 1.0f);
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(v->videoSavePath()))), sim::FileContent::md5(file));
}

// Every answer the camera may give, and what is left on the phone afterwards.
TEST_F(KSAlbumDownloadMangerSimTest, AnswersAndFaults) {
    struct Row {
        const char* what;
        std::int64_t size;       // the camera's file
        std::int64_t partial;    // bytes already on the phone (the file's own)
        std::string faults;      // sim download faults
        bool success;
        std::int64_t leftSize;   // the local file afterwards (-1: gone)
        bool firstProgressFromZero = false;
    };
    // The limit is 51,200 bytes, and it concerns the whole file: the last row fetches only 10,000
    // more and still succeeds. The cut body has 60,000 bytes, above the limit, yet fails because
    // more were announced; they stay for a later resume. In the 416 row the partial is already
    // complete, so the request starts at the file's end, and the file is kept.
    const Row rows[] = {
        {"51,200 bytes are a camera file", 51200, 0, "", true, 51200},
        {"51,199 bytes are refused", 51199, 0, "", false, -1},
        {"a short body is refused and the partial goes", 200000, 1000, "body", false, -1},
        {"an empty 200 is refused", 200000, 0, "empty", false, -1},
        {"no length is refused", 200000, 0, "noLength", false, -1},
        {"a 200 to a Range request restarts the file", 200000, 100000, "ignoreRange", true, 200000, true},
        {"a 206 of another start fails and keeps the partial", 200000, 100000, "rangeStart", false, 100000},
        {"a 404 is never written", 200000, 100000, "404", false, 100000},
        {"a 404 without a partial leaves no file", 200000, 0, "404", false, -1},
        {"a cut body fails and keeps what came", 200000, 0, "truncate", false, 60000},
        {"a complete file answered 416 fails", 200000, 200000, "", false, 200000},
        {"a small remainder of a big file is fine", 200000, 190000, "", true, 200000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One camera serves all rows, so faults and log start afresh in each.
        camera.clearFaults();
        camera.clearDownloads();
        Video v = put("t.MP4", row.size);
        std::error_code ec;
        // Every row uses the same name and therefore the same path; a file left by the row before
        // would be taken for a partial. The error code makes a missing file harmless.
        std::filesystem::remove(v->videoSavePath(), ec);
        if (row.partial) writeFile(v->videoSavePath(), bytes(0, row.partial));
        sim::DownloadFaults f;
        const std::string fs = row.faults;
        // One byte below the limit of 51,200.
        if (fs == "body") f.body = std::string(51199, 'x');
        if (fs == "empty") f.body = std::string();
        if (fs == "noLength") f.noLength = true;
        if (fs == "ignoreRange") {
            // The body holds after its first quarter until the first report has been seen, so
            // that report shows where counting starts however late the main loop runs.
            f.ignoreRange = true;
            // A quarter is 50,000 of 200,000 bytes, so the first report can be 0.25 at most. Had
            // the old partial of 100,000 been counted, it would be 0.5 or more, and the check
            // below separates the two.
            f.stallAfter = row.size / 4;
            // Longer than the 20 seconds pumpUntil waits, so the rest comes when the test releases
            // it and not by itself.
            f.stallMs = std::chrono::seconds(60);
        }
        // The answer claims to start at byte 5 while the partial ends at 100,000; appending it
        // would spoil the file.
        if (fs == "rangeStart") f.rangeStart = 5;
        if (fs == "404") f.status = 404;
        if (fs == "truncate") f.truncateAfter = 60000;
        camera.setDownloadFaults("*", f);
        Outcome o;
        start(v, o);
        if (row.firstProgressFromZero) {
            // A final report also ends the wait, so a download that fails early shows up at once
            // and not after the time-out.
            ASSERT_TRUE(pumpUntil([&] { return !o.progress.empty() || o.done(); }));
            ASSERT_FALSE(o.progress.empty());
            EXPECT_LT(o.progress.front(), 0.5f);
            camera.releaseDownloadStalls();
        }
        ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
        settle();
        // Exactly one final report, whatever the answer was.
        EXPECT_EQ(o.successes + o.failures, 1);
        EXPECT_EQ(o.successes == 1, row.success);
        EXPECT_EQ(sizeOf(v->videoSavePath()), row.leftSize);
        if (row.success) {
            EXPECT_EQ(readFile(v->videoSavePath()), bytes(0, row.size));
        } else if (row.leftSize > 0) {
            // What stays after a failure must still be the file's own beginning, without bytes of
            // an error page or of a wrong range, or a later resume would build on them.
            EXPECT_EQ(readFile(v->videoSavePath()), bytes(0, row.leftSize));
        }
        EXPECT_EQ(manager().checkMediaFileIsDownloaded(v), row.success);
        // The rows share one camera path, and the manager knows finished downloads by it. Without
        // this a failing row after a good one would count as downloaded.
        manager().removeDownloadedMediaInfo();
    }
}

// A continued partial whose whole size is not the listed one is another file's: it goes,
// and the file is fetched from its first byte.
TEST_F(KSAlbumDownloadMangerSimTest, AStalePartialOfAnotherSizeStartsOver) {
    // The catalogue says 999,999 bytes, but the camera holds 300,000.
    Video v = put("c.MP4", 300000, std::string("999999"));
    writeFile(v->videoSavePath(), std::string(100000, 'z'));
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    settle();
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    auto log = camera.downloads();
    ASSERT_GE(log.size(), 2u);
    // The first request tries to continue at 100,000. Its answer gives the whole size as 300,000,
    // not the listed 999,999, so a request without a range follows. That one succeeds although the
    // size still differs from the list.
    EXPECT_EQ(log.front().range, "bytes=100000-");
    EXPECT_EQ(log.back().range, "");
    EXPECT_EQ(readFile(v->videoSavePath()), bytes(0, 300000));
}

// One name in two camera folders, of one size: each download has its own partial file, so a
// resume never continues the other file's bytes.
TEST_F(KSAlbumDownloadMangerSimTest, SameNamedFilesInTwoFoldersNeverShareAPartialFile) {
    const std::int64_t size = 3'000'000;
    std::vector<sim::CameraFile> cards;
    for (const char* folder : {"MOVIE", "EMR"}) {
        sim::CameraFile f;
        f.name = "2016_0504_180709_001.MP4";
        f.fpath = std::string("A:\\CARDV\\") + folder + "\\" + f.name;
        f.size = size;
        // Seeds 7 and 8: with equal names and sizes only the content tells the files apart, so a
        // mixture would show in the MD5.
        f.seed = cards.size() + 7;
        f.time = "2016/05/04 18:07:09";
        cards.push_back(f);
    }
    camera.setFiles(cards);
    // The simulator's own records, from which the expected MD5 sums are computed.
    cards = camera.state().files;
    std::vector<Video> records;
    for (const auto& f : cards)
        records.push_back(KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(
            {{"NAME", f.name}, {"FPATH", f.fpath}, {"SIZE", std::to_string(size)}, {"TIME", f.time}}));
    ASSERT_TRUE(records[0] && records[1]);
    EXPECT_NE(records[0]->videoSavePath(), records[1]->videoSavePath());

    // The loop video stops a third of the way; the emergency video of the same name comes whole.
    camera.setDownloadFaults("*", throttled(8'000'000));
    Outcome loop;
    start(records[0], loop);
    // More than 0.3 of 3,000,000 bytes, so at least 900,000 have arrived when the pause comes.
    ASSERT_TRUE(pumpUntil([&] { return !loop.progress.empty() && loop.progress.back() > 0.3f; }));
    manager().pauseDownload();
    // The partial is measured only after the request has ended; a late write would make the size
    // outdated.
    settle();
    const std::int64_t partial = sizeOf(records[0]->videoSavePath());
    ASSERT_GT(partial, 0);
    camera.setDownloadFaults("*", std::nullopt);
    Outcome emergency;
    start(records[1], emergency);
    ASSERT_TRUE(pumpUntil([&] { return emergency.done(); }));
    EXPECT_EQ(emergency.successes, 1);
    EXPECT_EQ(camera.downloads().back().range, "") << "a fresh start, not the other file's partial";
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(records[1]->videoSavePath()))),
              sim::FileContent::md5(cards[1]));
    // The loop video continues its own part.
    EXPECT_EQ(sizeOf(records[0]->videoSavePath()), partial);
    Outcome again;
    start(records[0], again);
    ASSERT_TRUE(pumpUntil([&] { return again.done(); }));
    EXPECT_EQ(again.successes, 1);
    EXPECT_EQ(camera.downloads().back().range, "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(records[0]->videoSavePath()))),
              sim::FileContent::md5(cards[0]));
}

TEST_F(KSAlbumDownloadMangerSimTest, PauseAndResumeGiveTheCamerasBytes) {
    Video v = put("d.MP4", 4'000'000);
    camera.setDownloadFaults("*", throttled(8'000'000));
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return !o.progress.empty() && o.progress.back() > 0.2f; }));
    manager().pauseDownload();
    EXPECT_TRUE(manager().isPaused());
    // Taken before the loop runs again, so any report after the pause would raise the count.
    const std::size_t seen = o.progress.size();
    settle();
    EXPECT_EQ(o.progress.size(), seen);  // nothing more after the pause
    EXPECT_FALSE(o.done());
    const std::int64_t partial = sizeOf(v->videoSavePath());
    EXPECT_GT(partial, 0);
    // Takes no record and no blocks: it goes on with the paused download, and its reports reach
    // the same Outcome.
    manager().startDownload();
    manager().startDownload();  // while running: nothing
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    settle();
    EXPECT_EQ(o.successes, 1);
    auto log = camera.downloads();
    // One request before the pause and one after it; the second call above sent none.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].range, "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(v->videoSavePath()))), sim::FileContent::md5(file));
}

// A camera that stops sending fails the download after the idle time-out; what came stays,
// and the next start continues from there.
TEST_F(KSAlbumDownloadMangerSimTest, AStalledCameraTimesOutAndTheNextStartContinues) {
    Video v = put("s.MP4", 1'000'000);
    sim::DownloadFaults stall;
    stall.stallAfter = 300000;
    // The camera is silent for 30 seconds, far longer than the shortened time-out, so the time-out
    // ends the download and not the camera.
    stall.stallMs = std::chrono::milliseconds(30000);
    camera.setDownloadFaults("*", stall);
    platform::HttpClient::setTimeoutScale(0.01);  // the 60 s idle time-out becomes 0.6 s
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    platform::HttpClient::setTimeoutScale(1);
    EXPECT_EQ(o.failures, 1);
    // All bytes sent before the silence are on disk, so the next request can begin right behind
    // them.
    EXPECT_EQ(sizeOf(v->videoSavePath()), 300000);
    camera.setDownloadFaults("*", std::nullopt);
    Outcome again;
    start(v, again);
    ASSERT_TRUE(pumpUntil([&] { return again.done(); }));
    EXPECT_EQ(again.successes, 1);
    EXPECT_EQ(camera.downloads().back().range, "bytes=300000-");
    EXPECT_EQ(NSDataMD5::MD5(platform::dataFromString(readFile(v->videoSavePath()))), sim::FileContent::md5(file));
}

// A new start silences the one before: its reports never reach the new caller's blocks.
TEST_F(KSAlbumDownloadMangerSimTest, ANewStartSilencesTheDownloadBeforeIt) {
    Video first = put("e.MP4", 2'000'000);
    camera.setDownloadFaults("*", throttled(4'000'000));
    Outcome a, b;
    start(first, a);
    ASSERT_TRUE(pumpUntil([&] { return !a.progress.empty(); }));
    camera.setDownloadFaults("*", std::nullopt);
    // The same record again while the first download is running: both have the same local path,
    // and only the blocks differ.
    start(first, b);
    // Read before the loop runs again, so any growth from here on would be a late report of the
    // first download.
    const std::size_t seenA = a.progress.size();
    ASSERT_TRUE(pumpUntil([&] { return b.done(); }));
    settle();
    EXPECT_EQ(a.progress.size(), seenA);
    EXPECT_FALSE(a.done());
    EXPECT_EQ(b.successes, 1);
    EXPECT_EQ(b.failures, 0);
    // Both downloads aimed at one path; equal bytes show that the first left nothing in the
    // second's file.
    EXPECT_EQ(readFile(first->videoSavePath()), bytes(0, 2'000'000));
}

TEST_F(KSAlbumDownloadMangerSimTest, StoppingDeletesTheFileAndReportsNothing) {
    Video v = put("f.MP4", 2'000'000);
    camera.setDownloadFaults("*", throttled(4'000'000));
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return !o.progress.empty(); }));
    // Unlike a pause, this also deletes the partial, so nothing is left to continue.
    manager().stopDownloadWithObject(v);
    settle();
    EXPECT_FALSE(o.done());
    EXPECT_FALSE(std::filesystem::exists(v->videoSavePath()));
    // With no local file, a stop only pauses.
    manager().stopDownloadWithObject(v);
    EXPECT_FALSE(std::filesystem::exists(v->videoSavePath()));
}

TEST_F(KSAlbumDownloadMangerSimTest, DownloadsOfThisRunAreKnownByCameraPath) {
    // Above the 51,200 bytes a download needs to be accepted.
    Video v = put("g.MP4", 60000);
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    // A new record of the same camera file, after the list was fetched again.
    Video again = KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(
        {{"NAME", "g.MP4"}, {"FPATH", v->originalPath()}, {"TIME", "2016/05/04 18:07:09"}, {"SIZE", "60000"}});
    // Another object with the same camera path is enough to be recognised.
    EXPECT_TRUE(manager().checkMediaFileIsDownloaded(again));
    manager().removeDownloadedMediaInfo();
    EXPECT_FALSE(manager().checkMediaFileIsDownloaded(again));

    manager().addLoopVideoDownloadItem(v);
    manager().addLoopVideoDownloadItem(again);
    manager().addLoopVideoDownloadItem(v);
    // The list keeps duplicates: v stands in it twice and again once.
    EXPECT_EQ(manager().loopVideoDownloadItemCount(), 3u);
    manager().removeLoopVideoDownloadItem(v);
    // One call removes both entries of v. The other record stays although its camera path is the
    // same, so entries are matched by record and not by path.
    EXPECT_EQ(manager().loopVideoDownloadItemCount(), 1u);
    manager().removeAllLoopVideoDownloadItem();
    EXPECT_EQ(manager().loopVideoDownloadItemCount(), 0u);
}

// A camera name that climbs out of the download folder never reaches the settings file.
TEST_F(KSAlbumDownloadMangerSimTest, AHostileNameStaysInTheDownloadFolder) {
    const std::string settings = home() + "/Library/Preferences/defaults.json";
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    // Known content, so that both an overwritten and a deleted settings file would show at the
    // end.
    writeFile(settings, "{\"kept\":true}");
    sim::CameraFile f;
    // Only NAME climbs; FPATH is an ordinary camera path, so the download itself goes through.
    f.name = "../../Preferences/defaults.json";
    f.fpath = "A:\\CARDV\\MOVIE\\x.MP4";
    f.size = 60000;
    f.time = "2016/05/04 18:07:09";
    camera.setFiles({f});
    Video v = KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(
        {{"NAME", f.name}, {"FPATH", f.fpath}, {"TIME", f.time}, {"SIZE", "60000"}});
    ASSERT_TRUE(v);
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    EXPECT_EQ(o.successes, 1);
    // Stopping deletes the local file, so the deletion is tried with this name as well as the
    // writing.
    manager().stopDownloadWithObject(v);
    EXPECT_EQ(readFile(settings), "{\"kept\":true}");
}

// Past 2 GiB cheaply: a sparse partial of 2,200,000,000 bytes and a synthetic file 100,000
// bytes longer; only the rest travels.
TEST_F(KSAlbumDownloadMangerSimTest, AResumePastTwoGibibytes) {
    // A signed 32-bit number ends at 2,147,483,647, so the partial's size does not fit into one.
    // Sizes and offsets must stay 64 bits wide all the way.
    const std::int64_t kPartial = 2'200'000'000, kSize = 2'200'100'000;
    Video v = put("h.MP4", kSize);
    {
        int fd = ::open(v->videoSavePath().c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the empty file without writing data; the gap reads as zeros.
        ASSERT_EQ(::ftruncate(fd, kPartial), 0);
        ::close(fd);
    }
    Outcome o;
    start(v, o);
    ASSERT_TRUE(pumpUntil([&] { return o.done(); }));
    EXPECT_EQ(o.successes, 1);
    ASSERT_EQ(camera.downloads().size(), 1u);
    EXPECT_EQ(camera.downloads()[0].range, "bytes=2200000000-");
    // Only the difference between the two sizes was sent.
    EXPECT_EQ(camera.downloads()[0].bytesSent, 100000);
    EXPECT_EQ(sizeOf(v->videoSavePath()), kSize);
    ASSERT_FALSE(o.progress.empty());
    // 2,200,000,000 of 2,200,100,000 bytes is about 0.99995 before anything arrives.
    EXPECT_GT(o.progress.front(), 0.99f);
    EXPECT_EQ(o.progress.back(), 1.0f);
    std::ifstream in(v->videoSavePath(), std::ios::binary);
    // Only the tail is compared, because the part before it is zeros and not the camera's content.
    in.seekg(kPartial);
    std::string tail(100000, '\0');
    in.read(tail.data(), 100000);
    EXPECT_EQ(tail, bytes(kPartial, 100000));
    // Removed at once because of its nominal size of over 2 GiB.
    std::filesystem::remove(v->videoSavePath());
}

}  // namespace
