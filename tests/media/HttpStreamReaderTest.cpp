// The network reader against server-sim: the bytes read (with seeks back and ahead) are the
// file's, while the cache stays under its cap; a bad answer ends it with a clear text; a stop
// wakes a read that waits for bytes at once.
#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/net/HttpStreamReader.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/SampleClips.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

namespace {

using platform::HttpStreamReader;
using namespace std::chrono_literals;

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
        HttpStreamReader reader(std::string("http://media.dashcam-cloud.example/") + c.path);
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

}  // namespace
