// The network reader against server-sim: the bytes read (with seeks back and ahead) are the
// file's, while the cache stays under its cap and keeps what plays; a cut is asked for again and
// ends the reader only when the tries are spent; a server that stops sending is a cut once a read
// has waited on it for the silence bound (else at the idle time-out), and the platform player
// plays on after it; one that has not begun its answer is given the answer time-out, and one that
// begins seconds late plays; bytes brought back again do not start the tries afresh; a bad or
// hostile answer ends it with a clear text within a bounded number of bytes, a server that makes
// it throw bytes away included, while a sound clip behind lying answers opens and reads whole; a
// stop wakes a read that waits for bytes at once. A seek's new request runs beside the running
// transfer until its head shows that it serves; one that does not (the whole file for a far
// range, an error, no head) is dropped with the running transfer and the cache untouched, each
// answer judged for itself, and a whole file for a far range bounds how often far ranges are
// asked again.
#include <pthread.h>

#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KSDecoderModule.h"
#include "media/KSHttpByteSource.h"
#include "media/KSPlatformMediaPlayer.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/SampleClips.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

namespace {

using platform::HttpStreamReader;
using namespace std::chrono_literals;

// The reader's clock for its retry waits, idle time-out and silence bound, moved by the test
// alone. It tells when the reader's own thread has looked at it: that thread reads it once a turn
// of its loop and judges the turn by that time under the lock its state is read under (besides,
// only when bytes of an answer arrive, its head included, or a cut is made), so after a look that
// follows a move, the state read next was judged by the time moved to.
class TestClock {
public:
    std::function<std::chrono::steady_clock::time_point()> function() {
        return [this] {
            std::lock_guard lock(mutex_);
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string(name) == "http-stream") {
                ++looks_;
                looked_.notify_all();
            }
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_));
        };
    }
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by.count();
    }
    // Waits (a minute at most) until the reader's thread looks at the clock after this call.
    bool waitForReaderLook() {
        std::unique_lock lock(mutex_);
        const std::uint64_t seen = looks_;
        return looked_.wait_for(lock, 60s, [&] { return looks_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable looked_;
    std::int64_t now_ = 1'000'000;
    std::uint64_t looks_ = 0;
};

bool holds(const HttpStreamReader::State& state, std::int64_t start, std::int64_t end) {
    for (const auto& r : state.loaded)
        if (r.start <= start && end <= r.end) return true;
    return false;
}

class HttpStreamReaderTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse("media.dashcam-cloud.example:80=127.0.0.1:" + std::to_string(server.port()));
    }
    void TearDown() override {
        server.releaseStalls();
        server.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    // Reads `count` bytes (fewer at the end); a failure or a minute without bytes stops it.
    static std::string readBytes(HttpStreamReader& reader, std::size_t count) {
        std::string out;
        std::vector<std::uint8_t> buffer(4096);
        int idle = 0;
        while (out.size() < count && idle < 600) {
            const int n = reader.read(buffer.data(), int(std::min(buffer.size(), count - out.size())), 100ms);
            if (n < 0) break;
            idle = n == 0 ? idle + 1 : 0;
            out.append(reinterpret_cast<const char*>(buffer.data()), std::size_t(std::max(n, 0)));
        }
        return out;
    }
    // Reads like readBytes; whenever the reader waits for its next try, or a stalled answer holds
    // it, the clock moves past every wait and time-out. With `playing`, every read turns into
    // something to play (a player that plays all it reads).
    std::string readMovingTheClock(HttpStreamReader& reader, std::size_t count, TestClock& clock,
                                   bool playing = false) {
        std::string out;
        std::vector<std::uint8_t> buffer(4096);
        int idle = 0;
        while (out.size() < count && idle < 600) {
            const int n = reader.read(buffer.data(), int(std::min(buffer.size(), count - out.size())), 100ms);
            if (n < 0) break;
            idle = n == 0 ? idle + 1 : 0;
            out.append(reinterpret_cast<const char*>(buffer.data()), std::size_t(std::max(n, 0)));
            if (n > 0 && playing) reader.noteProgress();
            if (n > 0) continue;
            const auto state = reader.state();
            if (state.retrying || (state.transferring && server.stalledCount() > 0)) clock.advance(std::chrono::hours(1));
        }
        return out;
    }
    // Waits (a minute at most) until the reader's state meets `met`; its listener tells of each
    // change, and may still run after the wait: what it touches is shared.
    static bool waitForState(HttpStreamReader& reader, const std::function<bool(const HttpStreamReader::State&)>& met) {
        struct Signal {
            std::mutex mutex;
            std::condition_variable changed;
        };
        auto signal = std::make_shared<Signal>();
        reader.setListener([signal] {
            std::lock_guard lock(signal->mutex);
            signal->changed.notify_all();
        });
        std::unique_lock lock(signal->mutex);
        const bool ok = signal->changed.wait_for(lock, 60s, [&] { return met(reader.state()); });
        lock.unlock();
        reader.setListener(nullptr);
        return ok;
    }
    // Waits (a minute at most) until the server holds `count` stalled requests.
    bool waitForStalled(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (server.stalledCount() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    static const std::string& clipUrl() {
        static const std::string url = "http://media.dashcam-cloud.example/static/video-1.mp4";
        return url;
    }
    sim::ServerSim server;
};

TEST_F(HttpStreamReaderTest, ReadsTheFilesBytesWithSeeksWhileTheCacheStaysUnderItsCap) {
    const std::string& clip = *sim::SampleClips::mp4();
    ASSERT_GT(clip.size(), 64u * 1024);
    HttpStreamReader::Options options;
    options.blockBytes = 4 * 1024;
    options.cacheBytes = 32 * 1024;
    HttpStreamReader reader("http://media.dashcam-cloud.example/static/video-1.mp4", options);
    // The listener runs on the reader's thread and on the reading one.
    std::atomic<std::int64_t> mostCached{0};
    reader.setListener([&] {
        const std::int64_t cached = reader.state().cached;
        std::int64_t most = mostCached.load();
        while (cached > most && !mostCached.compare_exchange_weak(most, cached)) {
        }
    });
    reader.start();
    EXPECT_EQ(reader.length(10s), std::int64_t(clip.size()));
    EXPECT_EQ(readBytes(reader, 10000), clip.substr(0, 10000));
    // Ahead, past the cache: asked for by range.
    const std::int64_t ahead = std::int64_t(clip.size()) - 20000;
    ASSERT_TRUE(reader.seek(ahead));
    EXPECT_EQ(readBytes(reader, 30000), clip.substr(std::size_t(ahead)));
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.read(&byte, 1, 10ms), HttpStreamReader::kEnd);
    // Back to the start, dropped by now: asked for again.
    ASSERT_TRUE(reader.seek(0));
    EXPECT_EQ(readBytes(reader, clip.size()), clip);
    const auto state = reader.state();
    EXPECT_FALSE(state.error);
    EXPECT_LE(mostCached.load(), options.cacheBytes + options.blockBytes);
    EXPECT_LE(state.cached, options.cacheBytes);
    EXPECT_GE(state.requests, 3);
    EXPECT_FALSE(reader.seek(std::int64_t(clip.size()) + 1));
    reader.stop();
}

TEST_F(HttpStreamReaderTest, ABadAnswerEndsTheReaderWithAClearText) {
    struct Case {
        const char* path;
        sim::ServerSim::Fault fault;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"static/video-4.mp4", sim::ServerSim::Fault::Truncate, 0, "The server ended the video after"},
        {"static/video-5.mp4", sim::ServerSim::Fault::HttpStatus, 503, "The server answered 503"},
        {"static/video-6.mp4", sim::ServerSim::Fault::HttpStatus, 404, "The server answered 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.fault != sim::ServerSim::Fault::None) server.injectFault(c.path, c.fault, c.code);
        HttpStreamReader::Options options;
        options.retryWaits = {};  // a cut's retries have their own test
        HttpStreamReader reader(std::string("http://media.dashcam-cloud.example/") + c.path, options);
        reader.start();
        readBytes(reader, std::size_t(1) << 30);
        const auto state = reader.state();
        ASSERT_TRUE(state.error);
        EXPECT_NE(state.error->description.find(c.text), std::string::npos) << state.error->description;
        std::uint8_t byte = 0;
        EXPECT_EQ(reader.read(&byte, 1, 10ms), state.length >= 0 && state.position >= state.length
                                                    ? HttpStreamReader::kEnd
                                                    : HttpStreamReader::kFailed);
    }
}

TEST_F(HttpStreamReaderTest, TheBlocksFromThePlayingToTheReadingPositionStayWhileTheReaderReadsAhead) {
    const std::string& clip = *sim::SampleClips::mp4();
    ASSERT_GT(clip.size(), 128u * 1024);
    // Playing lags the reading by `lag` bytes, or the key frame of what plays (the replay
    // position a player tells) does while playing keeps up. Within half the cache all from the
    // earlier of the two on stays; farther behind (a late estimate), half the cache behind the
    // reading position stays, and reading never waits on it.
    struct Case {
        std::int64_t lag;
        bool kept;
        bool replay = false;  // the replay position lags, the playing one is the reading one
    };
    for (const Case c : {Case{12 * 1024, true}, Case{24 * 1024, false}, Case{12 * 1024, true, true}}) {
        SCOPED_TRACE(std::to_string(c.lag) + (c.replay ? " behind, the replay position" : " behind"));
        HttpStreamReader::Options options;
        options.blockBytes = 4 * 1024;
        options.cacheBytes = 32 * 1024;
        HttpStreamReader reader(clipUrl(), options);
        reader.start();
        ASSERT_EQ(reader.length(10s), std::int64_t(clip.size()));
        std::string read;
        while (read.size() < clip.size()) {
            const std::int64_t position = std::int64_t(read.size());
            const std::int64_t behind = std::max<std::int64_t>(0, position - c.lag);
            reader.setPlayingPosition(c.replay ? position : behind);
            if (c.replay) reader.setReplayPosition(behind);
            const std::string more = readBytes(reader, std::min<std::size_t>(3000, clip.size() - read.size()));
            ASSERT_FALSE(more.empty());
            read += more;
            const auto state = reader.state();
            EXPECT_LE(state.cached, options.cacheBytes);
            const std::int64_t playingBlock = std::max<std::int64_t>(0, position - c.lag) / options.blockBytes;
            if (c.kept) {
                ASSERT_TRUE(holds(state, playingBlock * options.blockBytes, std::int64_t(read.size())));
            } else {
                const std::int64_t halfBehind = std::max<std::int64_t>(0, position - options.cacheBytes / 2);
                ASSERT_TRUE(holds(state, halfBehind / options.blockBytes * options.blockBytes, std::int64_t(read.size())));
            }
        }
        EXPECT_EQ(read, clip);
        EXPECT_FALSE(reader.state().error);
        if (c.kept) {
            // A short seek back to the playing position is served from the cache.
            const int requests = reader.state().requests;
            const std::int64_t back = std::int64_t(clip.size()) - c.lag;
            ASSERT_TRUE(reader.seek(back));
            EXPECT_EQ(readBytes(reader, 100), clip.substr(std::size_t(back), 100));
            EXPECT_EQ(reader.state().requests, requests);
        }
    }
}

TEST_F(HttpStreamReaderTest, ACutIsAskedForAgainFromTheFirstMissingByte) {
    const std::string& clip = *sim::SampleClips::mp4();
    const std::size_t half = clip.size() / 2;
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Truncate, 0, 1);
    TestClock clock;
    HttpStreamReader::Options options;
    options.clock = clock.function();
    options.retryWaits = {1h, 2h, 3h};
    HttpStreamReader reader(clipUrl(), options);
    reader.start();
    // The clock stands: the try waits for it, and a read for the try, without failing.
    EXPECT_EQ(readBytes(reader, half), clip.substr(0, half));
    ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return s.retrying; }));
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.read(&byte, 1, 10ms), 0);
    EXPECT_EQ(reader.state().requests, 1);
    EXPECT_EQ(reader.state().retries, 1);
    EXPECT_TRUE(reader.state().waiting);
    EXPECT_EQ(readMovingTheClock(reader, clip.size(), clock), clip.substr(half));
    const auto state = reader.state();
    EXPECT_FALSE(state.error);
    EXPECT_EQ(state.requests, 2);
    EXPECT_EQ(state.retries, 0);  // the try that carried counts no more
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(half) + "-");
}

TEST_F(HttpStreamReaderTest, AServerThatNeverAnswersAgainEndsTheReaderWhenTheTriesAreSpent) {
    const std::string& clip = *sim::SampleClips::mp4();
    const std::size_t half = clip.size() / 2;
    struct Case {
        const char* path;
        std::vector<sim::ServerSim::Fault> faults;  // the first once, the last for ever
        const char* text;
    };
    using Fault = sim::ServerSim::Fault;
    const std::vector<Case> cases = {
        {"static/video-2.mp4", {Fault::Truncate}, "The server ended the video after"},
        // The read waits on each try that never answers: the answer time-out, not the idle
        // time-out, ends it.
        {"static/video-3.mp4", {Fault::Truncate, Fault::Stall}, "The video's server did not answer within 15 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (std::size_t i = 0; i < c.faults.size(); ++i)
            server.injectFault(c.path, c.faults[i], 0, i + 1 < c.faults.size() ? 1 : -1);
        TestClock clock;
        HttpStreamReader::Options options;
        options.clock = clock.function();
        options.idleTimeout = 60s;
        options.retryWaits = {1h, 2h, 3h};
        HttpStreamReader reader(std::string("http://media.dashcam-cloud.example/") + c.path, options);
        reader.start();
        EXPECT_EQ(readMovingTheClock(reader, clip.size(), clock), clip.substr(0, half));
        const auto state = reader.state();
        ASSERT_TRUE(state.error);
        EXPECT_NE(state.error->description.find(c.text), std::string::npos) << state.error->description;
        EXPECT_NE(state.error->description.find("Asked for again 3 times."), std::string::npos)
            << state.error->description;
        EXPECT_EQ(state.requests, 4);
        // What came before the cut stays readable; past it the read fails.
        ASSERT_TRUE(reader.seek(0));
        EXPECT_EQ(readBytes(reader, 1000), clip.substr(0, 1000));
        ASSERT_TRUE(reader.seek(std::int64_t(half)));
        std::uint8_t byte = 0;
        EXPECT_EQ(reader.read(&byte, 1, 10ms), HttpStreamReader::kFailed);
        server.releaseStalls();
        server.clearFaults();
    }
}

TEST_F(HttpStreamReaderTest, ASilentServerIsACutOnceAReadWaitedOnItForTheAnswerTimeOutOrTheSilenceBound) {
    const std::string& clip = *sim::SampleClips::mp4();
    const std::size_t half = clip.size() / 2;
    // Half the clip comes, then the answer stays open with nothing more: a read waiting on it
    // makes that a cut past the silence bound; with no read waiting, only past the idle time-out.
    // A server that has not begun its answer (a slow link's server) is given the answer time-out.
    struct Case {
        const char* name;
        sim::ServerSim::Fault fault;
        std::size_t sent;  // the bytes of the answer before it goes silent
        bool readWaits;
        std::chrono::milliseconds cutAfter;
    };
    using Fault = sim::ServerSim::Fault;
    for (const Case c :
         {Case{"silent mid-answer, a read waits", Fault::StallAfter, half, true, HttpStreamReader::kReadSilence},
          Case{"silent mid-answer, nothing waits", Fault::StallAfter, half, false, 60s},
          Case{"no answer begun, a read waits", Fault::Stall, 0, true, HttpStreamReader::kAnswerTimeout}}) {
        SCOPED_TRACE(c.name);
        server.releaseStalls();
        server.clearRecords();
        server.injectFault("static/video-1.mp4", c.fault, int(c.sent), 1);
        TestClock clock;
        HttpStreamReader::Options options;
        options.clock = clock.function();
        options.idleTimeout = 60s;
        HttpStreamReader reader(clipUrl(), options);
        reader.start();
        std::uint8_t byte = 0;
        if (c.readWaits) {
            EXPECT_EQ(readBytes(reader, c.sent), clip.substr(0, c.sent));
            EXPECT_EQ(reader.read(&byte, 1, 10ms), 0);
            ASSERT_TRUE(reader.state().waiting);
        } else {
            ASSERT_TRUE(waitForState(
                reader, [&](const HttpStreamReader::State& s) { return s.received == std::int64_t(c.sent); }));
        }
        // The silence counts once the server holds the request (a try cut before it got there
        // would take the fault).
        ASSERT_TRUE(waitForStalled(1));
        // At the bound the answer is still awaited...
        clock.advance(c.cutAfter);
        ASSERT_TRUE(clock.waitForReaderLook());
        EXPECT_TRUE(reader.state().transferring);
        EXPECT_FALSE(reader.state().retrying);
        // ... past it, it is a cut, asked for again from the first missing byte after the first wait.
        clock.advance(1ms);
        ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return s.retrying; }));
        EXPECT_EQ(reader.state().retries, 1);
        EXPECT_FALSE(reader.state().error);
        clock.advance(options.retryWaits.front());
        const std::size_t from = c.readWaits ? c.sent : 0;
        EXPECT_EQ(readBytes(reader, clip.size() - from), clip.substr(from));
        const auto state = reader.state();
        EXPECT_FALSE(state.error);
        EXPECT_EQ(state.retries, 0);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(c.sent) + "-");
    }
}

TEST_F(HttpStreamReaderTest, ATryThatOnlyBringsBackHeldBytesDoesNotStartTheTriesAfresh) {
    const std::string& clip = *sim::SampleClips::mp4();
    const std::int64_t size = std::int64_t(clip.size()), half = size / 2;
    TestClock clock;
    HttpStreamReader::Options options;
    options.clock = clock.function();
    options.retryWaits = {1h, 2h, 3h};
    options.blockBytes = half % 4096 != 0 ? 4096 : 4000;  // the cut falls inside a block
    const std::int64_t nextBlock = (half / options.blockBytes + 1) * options.blockBytes;
    // The first answer is cut at half the clip; the try after it is read from the next block on
    // (a seek there), so the cache holds all but the bytes from the cut to that block.
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Truncate, 0, 1);
    HttpStreamReader reader(clipUrl(), options);
    reader.start();
    EXPECT_EQ(readBytes(reader, std::size_t(half)), clip.substr(0, std::size_t(half)));
    ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return s.retrying; }));
    ASSERT_TRUE(reader.seek(nextBlock));
    clock.advance(1h);
    EXPECT_EQ(readBytes(reader, std::size_t(size - nextBlock)), clip.substr(std::size_t(nextBlock)));
    ASSERT_EQ(reader.state().retries, 0);
    ASSERT_EQ(reader.state().requests, 2);

    // Now the server first sends nothing (a cut once a read has waited the answer time-out), then
    // answers from the file's start and cuts three blocks past the byte asked for: a try that
    // brings less than a block that was not held, and two blocks that were.
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Stall, 0, 1);
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::IgnoreRangeCut, int(3 * options.blockBytes));
    ASSERT_TRUE(reader.seek(half));
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.read(&byte, 1, 10ms), 0);
    // The silence counts once the server holds the request (a try cut before it got there would
    // leave the fault for the next one).
    ASSERT_TRUE(waitForStalled(1));
    ASSERT_EQ(reader.state().requests, 3);
    clock.advance(HttpStreamReader::kAnswerTimeout + 1ms);
    ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return s.retrying; }));
    EXPECT_EQ(reader.state().retries, 1);
    clock.advance(1h);
    ASSERT_TRUE(waitForState(
        reader, [](const HttpStreamReader::State& s) { return s.requests == 4 && s.retrying && !s.transferring; }));
    EXPECT_EQ(reader.state().retries, 2) << "bytes brought back again counted as the link carrying";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].range, "bytes=" + std::to_string(half) + "-");
    // Nothing is missing now.
    EXPECT_EQ(readBytes(reader, std::size_t(size - half)), clip.substr(std::size_t(half)));
    EXPECT_FALSE(reader.state().error);
}

TEST_F(HttpStreamReaderTest, AServerThatIgnoresRangeAndCutsEveryAnswerFailsWithinBoundedBytes) {
    // Every answer starts at the file's start and ends a block past the byte asked for: each
    // try throws away all before that byte to bring one block more. A player that plays all it
    // reads makes progress all along; the bytes thrown away still end it.
    const std::string& clip = *sim::SampleClips::mp4();
    TestClock clock;
    HttpStreamReader::Options options;
    options.clock = clock.function();
    options.retryWaits = {1h, 2h, 3h};
    options.blockBytes = 4 * 1024;
    options.cacheBytes = 64 * 1024;
    options.mostReadWithoutProgress = 2 * options.cacheBytes;
    ASSERT_GT(std::int64_t(clip.size()), options.cacheBytes + options.mostReadWithoutProgress);
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::IgnoreRangeCut, int(options.blockBytes));
    HttpStreamReader reader(clipUrl(), options);
    reader.start();
    const std::string read = readMovingTheClock(reader, clip.size(), clock, true);
    EXPECT_EQ(read, clip.substr(0, read.size()));
    const auto state = reader.state();
    ASSERT_TRUE(state.error);
    EXPECT_NE(state.error->description.find("without anything to play in them"), std::string::npos)
        << state.error->description;
    EXPECT_NE(state.error->description.find("thrown away before the bytes asked for"), std::string::npos)
        << state.error->description;
    EXPECT_LE(state.discarded, options.mostReadWithoutProgress + options.blockBytes);
    EXPECT_LE(state.received, options.mostReadWithoutProgress + options.cacheBytes + 2 * options.blockBytes);
    EXPECT_GT(state.requests, 4) << "each try brought a block, so the tries went on";
}

TEST_F(HttpStreamReaderTest, AWholeFileTransferCutPastTheCachesSizeIsReadThroughFromTheStartAgain) {
    // A server that sends only whole files closes the running transfer three caches in (as one
    // closes a transfer paused longer than its send time-out while the picture plays what the
    // cache holds). The try after the cut, the whole file again, reads through from the start
    // to where the cut left, the way the cut transfer came, and reading goes on to the end; also
    // within the far-range bound that an earlier far seek, answered whole, started.
    using Fault = sim::ServerSim::Fault;
    const std::string& clip = *sim::SampleClips::mp4();
    for (const bool farSeekFirst : {false, true}) {
        SCOPED_TRACE(farSeekFirst ? "within the far-range bound" : "no far seek before");
        server.clearFaults();
        HttpStreamReader::Options options;
        options.blockBytes = 4 * 1024;
        options.cacheBytes = 32 * 1024;
        options.retryWaits = {10ms};
        const std::int64_t cut = 3 * options.cacheBytes;
        ASSERT_GT(std::int64_t(clip.size()), cut + options.cacheBytes);
        server.injectFault("static/video-1.mp4", Fault::IgnoreRangeCut, int(cut), 1);
        server.injectFault("static/video-1.mp4", Fault::IgnoreRange);
        HttpStreamReader reader(clipUrl(), options);
        reader.start();
        ASSERT_TRUE(readBytes(reader, 1000) == clip.substr(0, 1000));
        if (farSeekFirst) {
            std::uint8_t byte = 0;
            ASSERT_TRUE(reader.seek(std::int64_t(clip.size()) - 100));
            ASSERT_EQ(reader.read(&byte, 1, 30s), HttpStreamReader::kFailed);
            ASSERT_TRUE(reader.state().outOfReachError);
            ASSERT_TRUE(reader.seek(1000));
        }
        const std::string rest = readBytes(reader, clip.size() - 1000);
        const auto state = reader.state();
        EXPECT_EQ(rest.size(), clip.size() - 1000)
            << (state.failure() ? state.failure()->description : std::string("no failure"));
        EXPECT_TRUE(rest == clip.substr(1000, rest.size()));
        EXPECT_FALSE(state.error);
        EXPECT_EQ(state.requests, farSeekFirst ? 3 : 2) << "the cut transfer and one try after it";
        EXPECT_EQ(state.discarded, cut) << "the try passed over the bytes before the cut";
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(cut) + "-");
    }
}

// An MP4 whose second box, "mdat", claims 1 PiB (a 64-bit size): a player that believed it
// would skip or read a petabyte.
std::string hugeBoxMp4() {
    const unsigned char bytes[] = {
        0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1',
        0, 0, 0, 1,  'm', 'd', 'a', 't', 0, 4, 0, 0, 0, 0, 0, 0,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(HttpStreamReaderTest, AHostileServerEndsTheReaderWithAClearTextWithinBoundedBytes) {
    const std::string& clip = *sim::SampleClips::mp4();
    HttpStreamReader::Options options;
    options.blockBytes = 4 * 1024;
    options.cacheBytes = 32 * 1024;
    options.mostReadWithoutProgress = 256 * 1024;
    {
        SCOPED_TRACE("ignores Range, its length announced, a far seek");
        server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::IgnoreRange);
        HttpStreamReader reader(clipUrl(), options);
        reader.start();
        EXPECT_EQ(readBytes(reader, 1000), clip.substr(0, 1000));
        ASSERT_EQ(reader.length(10s), std::int64_t(clip.size()));
        // Within the cache's size the bytes before are read and thrown away.
        ASSERT_TRUE(reader.seek(30000));
        EXPECT_EQ(readBytes(reader, 1000), clip.substr(30000, 1000));
        const auto before = reader.state();
        // Out of its reach: the one request made for it is dropped at its head (the whole file
        // again), reads fail with the reason, and the reader is not ended; a second far seek
        // asks for nothing. Reading on from where it was takes the same transfer.
        std::uint8_t byte = 0;
        for (const std::int64_t far : {std::int64_t(clip.size()) - 100, std::int64_t(clip.size()) - 5000}) {
            ASSERT_TRUE(reader.seek(far));
            EXPECT_EQ(reader.read(&byte, 1, 10s), HttpStreamReader::kFailed);
            const auto refused = reader.state();
            EXPECT_FALSE(refused.error);
            ASSERT_TRUE(refused.failure());
            EXPECT_NE(refused.failure()->description.find("sends the video only from its start"), std::string::npos)
                << refused.failure()->description;
            EXPECT_TRUE(refused.nothingMoreComes);
            EXPECT_EQ(refused.requests, before.requests + 1) << "one request for the first far seek, none after";
        }
        ASSERT_TRUE(reader.seek(31000));
        const std::size_t more = std::size_t(2 * options.cacheBytes);
        EXPECT_TRUE(readBytes(reader, more) == clip.substr(31000, more));
        EXPECT_EQ(reader.state().requests, before.requests + 1) << "read on by the same transfer";
        EXPECT_FALSE(reader.state().error);
        EXPECT_FALSE(reader.state().nothingMoreComes);
    }
    {
        SCOPED_TRACE("without end, nothing to play in it");
        server.injectFault("static/video-2.mp4", sim::ServerSim::Fault::Endless);
        HttpStreamReader reader("http://media.dashcam-cloud.example/static/video-2.mp4", options);
        reader.start();
        // Progress now and then lets reading go on past the bound...
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(readBytes(reader, std::size_t(options.mostReadWithoutProgress) - 1).size(),
                      std::size_t(options.mostReadWithoutProgress) - 1);
            reader.noteProgress();
        }
        // ... without it, the bound ends it.
        const std::string more = readBytes(reader, std::size_t(1) << 30);
        EXPECT_LE(std::int64_t(more.size()), options.mostReadWithoutProgress);
        const auto state = reader.state();
        ASSERT_TRUE(state.error);
        EXPECT_NE(state.error->description.find("without anything to play in them"), std::string::npos)
            << state.error->description;
        EXPECT_LE(state.received, 5 * options.mostReadWithoutProgress + options.cacheBytes + 64 * 1024);
    }
}

TEST_F(HttpStreamReaderTest, AnAnswerFromTheStartKeepsWhatTheCacheLacksBeforeTheByteAskedFor) {
    // A server that ignores Range: the first answer holds within its second block, and a look at
    // the file's end asks again; the second answer, from the start, brings all before the end on
    // its way.
    // They count as thrown away, but what the cache lacked of them is kept: reading the file
    // from the start again asks for nothing more.
    using Fault = sim::ServerSim::Fault;
    const std::string& clip = *sim::SampleClips::mp4();
    HttpStreamReader::Options options;
    options.blockBytes = 4 * 1024;
    ASSERT_LT(std::int64_t(clip.size()), options.cacheBytes);
    server.injectFault("static/video-1.mp4", Fault::IgnoreRange, 0, 1, std::size_t(options.blockBytes + 1000));
    server.injectFault("static/video-1.mp4", Fault::IgnoreRange);
    HttpStreamReader reader(clipUrl(), options);
    reader.start();
    EXPECT_TRUE(readBytes(reader, 1000) == clip.substr(0, 1000));
    ASSERT_TRUE(waitForStalled(1));
    const std::int64_t tail = std::int64_t(clip.size()) - 100;
    ASSERT_TRUE(reader.seek(tail));
    EXPECT_TRUE(readBytes(reader, 100) == clip.substr(std::size_t(tail)));
    EXPECT_EQ(reader.state().discarded, tail / options.blockBytes * options.blockBytes)
        << "all before the tail's block counted as thrown away";
    ASSERT_TRUE(reader.seek(1000));
    const std::string rest = readBytes(reader, clip.size() - 1000);
    ASSERT_EQ(rest.size(), clip.size() - 1000);
    EXPECT_TRUE(rest == clip.substr(1000));
    EXPECT_EQ(reader.state().requests, 2) << "the first answer, and the look at the end";
    EXPECT_FALSE(reader.state().error);
}

TEST_F(HttpStreamReaderTest, OutOfAServersReachReadsFailAloneAndNeitherTheTransferNorTheCacheIsTouched) {
    // Served as a hostile server serves: without a length, whatever Range asked from the file's
    // start, the clip then filler without end; the first answer holds twice the cache in, until
    // released. A far seek (more than the cache's size from the start, not where the running
    // transfer writes next) asks once: the answer, the whole file again, is dropped at its head,
    // reads there fail at once, and the running transfer is not cut. Within the bound that such
    // an answer starts, a far seek cuts nothing and asks for nothing. Reading on from where it
    // was, past that bound too, takes the same transfer, waiting for it where it holds.
    using Fault = sim::ServerSim::Fault;
    const std::string& clip = *sim::SampleClips::mp4();
    HttpStreamReader::Options options;
    options.blockBytes = 4 * 1024;
    options.cacheBytes = 32 * 1024;
    ASSERT_GT(std::int64_t(clip.size()), 6 * options.cacheBytes);
    const std::string path = "static/video-2.mp4";
    server.injectFault(path, Fault::Endless, 0, 1, std::size_t(2 * options.cacheBytes));
    server.injectFault(path, Fault::Endless);
    HttpStreamReader reader("http://media.dashcam-cloud.example/" + path, options);
    reader.start();
    EXPECT_TRUE(readBytes(reader, 1000) == clip.substr(0, 1000));
    ASSERT_TRUE(waitForStalled(1));
    const std::int64_t far = std::int64_t(clip.size()) - 100;
    std::uint8_t byte = 0;
    ASSERT_TRUE(reader.seek(far));
    EXPECT_EQ(reader.read(&byte, 1, 10s), HttpStreamReader::kFailed);
    ASSERT_TRUE(reader.state().outOfReachError);
    EXPECT_FALSE(reader.state().error);
    EXPECT_EQ(reader.state().requests, 2) << "one request for the far seek, dropped at its head";
    EXPECT_TRUE(reader.state().transferring);
    EXPECT_EQ(server.stalledCount(), 1u) << "the first answer goes on";

    // From the start again, read well past the bound, behind the running transfer: where it
    // holds, past the bound, the read waits for it.
    ASSERT_TRUE(reader.seek(1000));
    const std::size_t part = std::size_t(4 * options.cacheBytes);
    auto reading = std::async(std::launch::async, [&] { return readBytes(reader, part); });
    EXPECT_TRUE(waitForState(reader, [&](const HttpStreamReader::State& s) {
        return s.waiting && s.position > options.cacheBytes;
    })) << "the read waits past the bound for the transfer that holds";
    EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout) << "and has not ended";
    server.releaseStalls();
    const std::string read = reading.get();
    ASSERT_EQ(read.size(), part) << (reader.state().failure() ? reader.state().failure()->description : "");
    EXPECT_TRUE(read == clip.substr(1000, part));
    const std::int64_t here = 1000 + std::int64_t(part);
    const auto before = reader.state();
    ASSERT_TRUE(before.transferring);
    ASSERT_FALSE(before.error);
    EXPECT_EQ(before.requests, 2) << "the first answer brought it all";

    // Far again: the read fails at once, the transfer is neither cut nor asked anew, and the
    // cache keeps what lay around the reading position.
    ASSERT_TRUE(reader.seek(far));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.read(&byte, 1, 10s), HttpStreamReader::kFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "no wait for bytes that cannot come";
    const auto after = reader.state();
    EXPECT_EQ(after.requests, before.requests);
    EXPECT_TRUE(after.transferring);
    EXPECT_FALSE(after.error);
    ASSERT_TRUE(reader.seek(here));
    const std::string more = readBytes(reader, std::size_t(options.cacheBytes));
    ASSERT_EQ(more.size(), std::size_t(options.cacheBytes));
    EXPECT_TRUE(more == clip.substr(std::size_t(here), more.size()));
    EXPECT_EQ(reader.state().requests, before.requests) << "read on by the same transfer";
    EXPECT_FALSE(reader.state().error);
}

TEST_F(HttpStreamReaderTest, ALyingServersVideoOpensAndReadsWholeOrFailsTheOpenWithAClearTextWithinBoundedBytes) {
    // Served as hostile servers serve: without a length, whatever Range asked from the file's
    // start, the body followed by filler without end. The demultiplexer's open reads through the
    // reader (and, not knowing where the file ends, looks for more of it past the media data).
    // A file whose header lies fails the open with the reader's text within bounded bytes; a sound
    // clip opens, and every byte of it reads back, whatever the answers to later requests bring.
    using Fault = sim::ServerSim::Fault;
    const std::string& clip = *sim::SampleClips::faststartMp4();
    HttpStreamReader::Options options;
    options.cacheBytes = 1 << 20;
    options.mostReadWithoutProgress = 4 << 20;
    ASSERT_LT(std::int64_t(clip.size()), options.cacheBytes);
    // The clip's last, partial block: the open asks for it where the first answer holds.
    const std::int64_t tailBlock = std::int64_t(clip.size()) / options.blockBytes * options.blockBytes;
    ASSERT_GT(tailBlock, options.blockBytes);
    struct Served {
        Fault fault;
        int times;
        std::size_t holdAfter;
    };
    struct Case {
        const char* name;
        std::string body;            // empty: the clip
        std::vector<Served> faults;  // taken in order
        bool opens;                  // and reads whole; else the open fails
    };
    // The first answer holds a block into the clip, so the open asks for the clip's tail before
    // that answer gets there, as on a slow link.
    const std::vector<Case> cases = {
        {"a header claiming a huge box", hugeBoxMp4(), {{Fault::Endless, -1, 0}}, false},
        {"the clip then filler, each answer from the start",
         "",
         {{Fault::Endless, 1, std::size_t(options.blockBytes)}, {Fault::Endless, -1, 0}},
         true},
        {"the clip then filler, then the whole clip for each Range",
         "",
         {{Fault::Endless, 1, std::size_t(options.blockBytes)}, {Fault::IgnoreRange, -1, 0}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.releaseStalls();
        server.clearFaults();
        server.clearRecords();
        const std::string path = c.body.empty() ? "static/video-1-faststart.mp4" : "static/lying.mp4";
        if (!c.body.empty()) server.setAnswer(path, c.body, "video/mp4");
        for (const auto& f : c.faults) server.injectFault(path, f.fault, 0, f.times, f.holdAfter);
        const std::string url = "http://media.dashcam-cloud.example/" + path;
        auto reader = std::make_shared<HttpStreamReader>(url, options);
        reader->start();
        platform::Error error;
        auto decoder = KSDecoderModule::decoderWithStreamPath(url, &error, std::make_shared<KSHttpByteSource>(reader));
        const bool opened = decoder != nullptr;
        decoder.reset();
        if (!c.opens) {
            EXPECT_FALSE(opened);
            const auto state = reader->state();
            const auto why = state.failure();
            ASSERT_TRUE(why);
            EXPECT_TRUE(why->description.find("sends the video only from its start") != std::string::npos ||
                        why->description.find("without anything to play in them") != std::string::npos)
                << why->description;
        } else {
            EXPECT_TRUE(opened) << error.description;
            bool tailAsked = false;
            for (const auto& r : server.requests()) tailAsked |= r.range == "bytes=" + std::to_string(tailBlock) + "-";
            EXPECT_TRUE(tailAsked);
            ASSERT_TRUE(reader->seek(0));
            EXPECT_EQ(readBytes(*reader, clip.size()), clip);
            EXPECT_FALSE(reader->state().error) << reader->state().error->description;
        }
        EXPECT_LE(reader->state().received, options.mostReadWithoutProgress + options.cacheBytes + 64 * 1024);
        reader->stop();
    }
}

// The clip read from its start until the running transfer pauses with the cache as full as it
// fills ahead of the reading position (a 32 KiB cache of 4 KiB blocks: 20 KiB past it), its bytes
// then held in `filled`.
class HttpStreamReaderBesideTest : public HttpStreamReaderTest {
protected:
    static std::string loadedText(const HttpStreamReader::State& s) {
        std::string text;
        for (const auto& r : s.loaded) text += "[" + std::to_string(r.start) + ", " + std::to_string(r.end) + ") ";
        return text;
    }
    static HttpStreamReader::Options smallCache(TestClock* clock = nullptr) {
        HttpStreamReader::Options options;
        options.blockBytes = 4 * 1024;
        options.cacheBytes = 32 * 1024;
        if (clock) options.clock = clock->function();
        return options;
    }
    void readUntilFilled(HttpStreamReader& reader) {
        reader.start();
        ASSERT_TRUE(readBytes(reader, 1000) == clip().substr(0, 1000));
        ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) {
            return s.loaded.size() == 1 && s.loaded[0].start == 0 && s.loaded[0].end >= 1000 + 20 * 1024;
        })) << "paused with the cache filled ahead: " << loadedText(reader.state());
        filled = reader.state().loaded[0].end;
    }
    std::int64_t filled = 0;
    static const std::string& clip() { return *sim::SampleClips::mp4(); }
    static std::int64_t far() { return std::int64_t(clip().size()) - 20000; }
};

TEST_F(HttpStreamReaderBesideTest, ANewRequestRunsBesideTheRunningTransferUntilItsHeadShowsThatItServes) {
    // A far seek asks for the range at once, beside the running transfer; while that answer's
    // head is held, the running transfer stays open and takes only the cache's free room: what it
    // held stays. The answer, a 206 with the range, takes over: the read gets its bytes.
    HttpStreamReader reader(clipUrl(), smallCache());
    ASSERT_NO_FATAL_FAILURE(readUntilFilled(reader));
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Late, 0, 1);
    ASSERT_TRUE(reader.seek(far()));
    auto reading = std::async(std::launch::async, [&] { return readBytes(reader, 20000); });
    ASSERT_TRUE(waitForStalled(1)) << "the new request held at its head";
    const auto held = reader.state();
    EXPECT_EQ(held.requests, 2);
    EXPECT_TRUE(held.transferring) << "the running transfer is not cut";
    EXPECT_TRUE(held.asking);
    EXPECT_TRUE(holds(held, 0, filled)) << "nothing the cache held is dropped";
    EXPECT_LE(held.cached, smallCache().cacheBytes);
    EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout) << "the read waits for the new answer";
    server.releaseStalls();
    EXPECT_TRUE(reading.get() == clip().substr(std::size_t(far())));
    const auto served = reader.state();
    EXPECT_EQ(served.requests, 2);
    EXPECT_FALSE(served.failure());
    EXPECT_FALSE(served.asking);
    EXPECT_FALSE(served.firstAnswerWhole);
}

TEST_F(HttpStreamReaderBesideTest, AnAnswerThatDoesNotServeIsDroppedAtItsHeadAndTheRunningTransferGoesOn) {
    // The far range's answer: the whole file again (its server, or a cache in front of it, sends
    // whole files now), a server error, or no head within the answer time-out. Each is dropped:
    // reads there fail with why, nothing is ended, and reading on from where it was takes the
    // running transfer, the cache untouched. Each answer is judged for itself: once the server
    // answers the range with a 206 it is served. After a whole file, far ranges are not asked
    // for again until the bound has passed.
    using Fault = sim::ServerSim::Fault;
    struct Case {
        const char* name;
        Fault fault;
        int code;
        const char* why;
    };
    for (const Case c : {Case{"the whole file", Fault::IgnoreRange, 0, "sends the video only from its start"},
                         Case{"a server error", Fault::HttpStatus, 503, "answered 503"},
                         Case{"no head", Fault::Late, 0, "did not answer within 15 s"}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        TestClock clock;
        HttpStreamReader reader(clipUrl(), smallCache(&clock));
        ASSERT_NO_FATAL_FAILURE(readUntilFilled(reader));
        server.injectFault("static/video-1.mp4", c.fault, c.code, 1);
        ASSERT_TRUE(reader.seek(far()));
        std::uint8_t byte = 0;
        auto reading = std::async(std::launch::async, [&] { return reader.read(&byte, 1, 30s); });
        if (c.fault == Fault::Late) {
            ASSERT_TRUE(waitForStalled(1));
            ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return s.waiting; }));
            EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout) << "no cut before the time-out";
            clock.advance(HttpStreamReader::kAnswerTimeout + 1s);
        }
        EXPECT_EQ(reading.get(), HttpStreamReader::kFailed);
        const auto dropped = reader.state();
        EXPECT_FALSE(dropped.error);
        ASSERT_TRUE(dropped.failure());
        EXPECT_NE(dropped.failure()->description.find(c.why), std::string::npos) << dropped.failure()->description;
        EXPECT_TRUE(dropped.nothingMoreComes);
        EXPECT_EQ(dropped.requests, 2);
        EXPECT_TRUE(dropped.transferring) << "the running transfer is not cut";
        EXPECT_TRUE(holds(dropped, 0, filled)) << "nothing the cache held is dropped";
        // Back where it was: read on by the same transfer.
        ASSERT_TRUE(reader.seek(1000));
        EXPECT_TRUE(readBytes(reader, 60000) == clip().substr(1000, 60000));
        EXPECT_EQ(reader.state().requests, 2);
        EXPECT_FALSE(reader.state().error);
        if (c.fault == Fault::IgnoreRange) {
            // Within the bound a far seek asks for nothing; past it, the range is asked again.
            ASSERT_TRUE(reader.seek(far() + 10000));
            EXPECT_EQ(reader.read(&byte, 1, 10s), HttpStreamReader::kFailed);
            EXPECT_EQ(reader.state().requests, 2);
            clock.advance(HttpStreamReader::Options{}.farAskWait);
        }
        ASSERT_TRUE(reader.seek(far()));
        EXPECT_TRUE(readBytes(reader, 20000) == clip().substr(std::size_t(far()))) << "a 206 now: served";
        EXPECT_EQ(reader.state().requests, 3);
        EXPECT_FALSE(reader.state().error);
        server.releaseStalls();
    }
}

TEST_F(HttpStreamReaderBesideTest, AWholeFirstAnswerMarksNothingAndAFarRangeServedLaterIsServed) {
    // A cache in front of the files answers a miss whole and a hit by range.
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::IgnoreRange, 0, 1);
    HttpStreamReader reader(clipUrl(), smallCache());
    ASSERT_NO_FATAL_FAILURE(readUntilFilled(reader));
    EXPECT_TRUE(reader.state().firstAnswerWhole);
    ASSERT_TRUE(reader.seek(far()));
    EXPECT_TRUE(readBytes(reader, 20000) == clip().substr(std::size_t(far())));
    EXPECT_EQ(reader.state().requests, 2);
    EXPECT_FALSE(reader.state().failure());
}

TEST_F(HttpStreamReaderBesideTest, AWholeFileForAFarRangeWithNothingBesideItRefusesThePositionAndEndsNothing) {
    // The clip read to its end: no transfer runs. A far position the cache has dropped is asked
    // for alone; the whole file comes back, far past the reach: reads there fail, nothing is
    // ended, and what is cached reads on.
    HttpStreamReader reader(clipUrl(), smallCache());
    reader.start();
    ASSERT_TRUE(readBytes(reader, clip().size()) == clip());
    ASSERT_TRUE(waitForState(reader, [](const HttpStreamReader::State& s) { return !s.transferring; }));
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::IgnoreRange);
    ASSERT_TRUE(reader.seek(40000));
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.read(&byte, 1, 30s), HttpStreamReader::kFailed);
    const auto refused = reader.state();
    EXPECT_EQ(refused.requests, 2);
    EXPECT_FALSE(refused.error);
    ASSERT_TRUE(refused.failure());
    EXPECT_NE(refused.failure()->description.find("sends the video only from its start"), std::string::npos);
    EXPECT_TRUE(refused.nothingMoreComes);
    const std::int64_t tail = std::int64_t(clip().size()) - 1000;
    ASSERT_TRUE(reader.seek(tail));
    EXPECT_TRUE(readBytes(reader, 1000) == clip().substr(std::size_t(tail)));
    EXPECT_FALSE(reader.state().error);
}

TEST_F(HttpStreamReaderTest, AStopWakesAReadWaitingForBytesAtOnce) {
    server.injectFault("static/video-1.mp4", sim::ServerSim::Fault::Stall);
    HttpStreamReader reader("http://media.dashcam-cloud.example/static/video-1.mp4");
    reader.start();
    std::promise<void> waiting;
    // Called on the reader's thread and on the reading one, each time with a copy of the
    // listener: the flag that the promise is kept lives outside it.
    std::atomic<bool> told{false};
    reader.setListener([&] {
        if (reader.state().waiting && !told.exchange(true)) waiting.set_value();
    });
    auto read = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        return reader.read(&byte, 1, std::chrono::hours(1));
    });
    waiting.get_future().wait();
    reader.stop();
    EXPECT_EQ(read.get(), HttpStreamReader::kStopped);
    EXPECT_FALSE(reader.state().transferring && reader.state().received > 0);
}

// The reader as the platform player's source; the player reports on the main loop, whose clock
// the test holds.
class HttpStreamReaderPlayingTest : public HttpStreamReaderTest {
protected:
    void SetUp() override {
        HttpStreamReaderTest::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
    }
    static bool pumpUntil(const std::function<bool()>& pred) { return platform::RunLoop::main().runUntil(pred, 30s); }
    // The first bytes of the Range requests for a path, in order.
    std::vector<std::int64_t> rangeStarts(const std::string& path) const {
        std::vector<std::int64_t> starts;
        for (const auto& r : server.requests())
            if (r.path == path && r.range.rfind("bytes=", 0) == 0) starts.push_back(std::stoll(r.range.substr(6)));
        return starts;
    }
};

TEST_F(HttpStreamReaderPlayingTest, AServerThatStopsSendingIsAskedAgainWithinSecondsAndPlayingGoesOn) {
    using platform::MediaPlayer;
    const std::string path = "/static/video-1-faststart.mp4";
    const auto size = std::int64_t(sim::SampleClips::faststartMp4()->size());
    const std::int64_t sent = size * 2 / 5;
    // Two fifths of the clip come, then the answer stays open with nothing more; asked again,
    // the server sends the rest.
    server.injectFault(path, sim::ServerSim::Fault::StallAfter, int(sent), 1);
    TestClock clock;
    HttpStreamReader::Options options;
    options.clock = clock.function();
    KSPlatformMediaPlayer::setReaderOptions(options);
    auto player = KSPlatformMediaPlayer::create("http://media.dashcam-cloud.example" + path);
    ASSERT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    std::vector<std::string> keys;
    player->addPropertyObserver([&](const std::string& key) { keys.push_back(key); });
    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    player->play();

    // Playing reaches the bytes that do not come: the stall is reported, and the engine's read
    // waits for the first of them.
    ASSERT_TRUE(pumpUntil([&] {
        return player->isPlaybackBufferEmpty() && player->isWaitingForBytes() && player->receivedBytes() == sent;
    }));
    EXPECT_NE(std::find(keys.begin(), keys.end(), MediaPlayer::kPlaybackBufferEmptyKey), keys.end());
    const double held = player->currentTime();
    EXPECT_LT(held, player->duration() / 2);
    // At the silence bound the answer is still awaited...
    clock.advance(HttpStreamReader::kReadSilence);
    ASSERT_TRUE(clock.waitForReaderLook());
    EXPECT_TRUE(player->isTransferring());
    EXPECT_EQ(rangeStarts(path), std::vector<std::int64_t>{0});
    // ... past it, it is a cut: after the first wait the first missing byte is asked for.
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return !player->isTransferring(); }));
    clock.advance(options.retryWaits.front());
    ASSERT_TRUE(pumpUntil([&] { return rangeStarts(path).size() == 2; }));
    EXPECT_EQ(rangeStarts(path)[1], sent);
    // Playing goes on past the stall to the end, nothing failed.
    ASSERT_TRUE(pumpUntil([&] { return player->currentTime() > held + 0.5; }));
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_FALSE(player->error());
    EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    EXPECT_EQ(player->receivedBytes(), size);
}

TEST_F(HttpStreamReaderPlayingTest, AServerThatBeginsItsAnswerEightSecondsLatePlays) {
    using platform::MediaPlayer;
    const std::string path = "/static/video-1-faststart.mp4";
    // Each request: nothing, not even the head, until the test lets it go.
    server.injectFault(path, sim::ServerSim::Fault::Late);
    TestClock clock;
    HttpStreamReader::Options options;
    options.clock = clock.function();
    KSPlatformMediaPlayer::setReaderOptions(options);
    auto player = KSPlatformMediaPlayer::create("http://media.dashcam-cloud.example" + path);
    // The open's read waits on the request the server holds; 8 s pass on the reader's clock.
    ASSERT_TRUE(pumpUntil([&] { return player->isWaitingForBytes(); }));
    ASSERT_TRUE(waitForStalled(1));
    clock.advance(8s);
    ASSERT_TRUE(clock.waitForReaderLook());
    EXPECT_TRUE(player->isTransferring()) << "given up before the answer";
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << player->error()->description;
    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_FALSE(player->error());
    EXPECT_EQ(rangeStarts(path), std::vector<std::int64_t>{0}) << "one answer carried it all, no try";
}

}  // namespace
