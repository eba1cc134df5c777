/*
 * Tests the frame generator that FFmpegAssetImageGenerator installs behind
 * platform::AssetImageGenerator, against a short sample clip written afresh for each test. Frames
 * are asked for either directly or through an asynchronous handler, whose deliveries are collected
 * under a lock and then compared by time, result and picture. The clip is read as a local file,
 * over HTTP from a simulated camera, and through the photo library. Unreadable input, cancelling a
 * blocked read and the generator's end while its own handler holds it are covered too. The engine
 * has to be installed before a generator is created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

#include "media/FFmpegAssetImageGenerator.h"
#include "platform/AssetImageGenerator.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkMap.h"
#include "platform/services/PhotoLibrary.h"
#include "sim/camera/CameraSim.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace {

using platform::AssetImageGenerator;

// What the asynchronous handler saw, waited on without polling.
struct Frames {
    // Guards the four vectors, which grow together: index i describes the same delivery in each of
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> requested, actual;
    std::vector<AssetImageGenerator::Result> results;
    std::vector<std::optional<platform::Image>> images;

    // The handler captures this object by pointer, so a Frames must outlive the deliveries it is
    // waiting for.
    AssetImageGenerator::Handler handler() {
        return [this](double r, const std::optional<platform::Image>& image, double a, AssetImageGenerator::Result result) {
            std::lock_guard lock(mutex);
            requested.push_back(r);
            actual.push_back(a);
            results.push_back(result);
            images.push_back(image);
            changed.notify_all();
        };
    }
    // Returns true as soon as n results are in, including those delivered before the call, and
    // false when the limit passes first. The stall test relies on the false answer to show that
    // nothing has arrived.
    bool waitFor(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return results.size() >= n; });
    }
};

// Mean colour difference over every fourth pixel of every fourth row, with the three channels
// added up. Pictures of different sizes give 255, far above the 1.0 that the tests allow for equal
// pictures.
double difference(const platform::Image& a, const platform::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 255;
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); y += 4)
        for (int x = 0; x < a.pixelWidth(); x += 4) {
            auto p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (a.pixelWidth() * a.pixelHeight() / 16.0);
}

class AssetImageGeneratorTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        FFmpegAssetImageGenerator::install();
        clip = home() + "/clip.MP4";
        sim::SampleMediaOptions o;
        // Four seconds keep every time the tests ask for, at most 3.0, inside the clip.
        o.seconds = 4;
        o.width = 320;
        o.height = 180;
        std::string error;
        ASSERT_TRUE(sim::SampleMedia::writeFile(clip, o, &error)) << error;
    }
    void TearDown() override {
        AssetImageGenerator::setFactory(nullptr);
        TestHome::TearDown();
    }
    std::string clip;
};

TEST_F(AssetImageGeneratorTest, DurationAndFramesOfAFile) {
    auto g = AssetImageGenerator::create(clip);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->duration(), 4.0, 0.1);
    EXPECT_NEAR(*platform::MediaAsset::duration(clip), 4.0, 0.1);
    // The limit is a box that keeps the proportions: 320x180 is halved to fit a width of 160,
    // which gives 160x90.
    g->setMaximumSize({160, 160});
    // Starts outside the accepted range, so a time that was never written fails the check below.
    double at = -1;
    auto first = g->copyFrameAtTime(0, &at);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelWidth(), 160);
    EXPECT_EQ(first->pixelHeight(), 90);
    EXPECT_NEAR(at, 0, 0.05);

    Frames frames;
    // Asked for out of order on purpose, to show that the deliveries are sorted by time.
    g->generateFramesAsynchronously({3.0, 0.0, 1.5}, frames.handler());
    ASSERT_TRUE(frames.waitFor(3));
    EXPECT_EQ(frames.requested, (std::vector<double>{0.0, 1.5, 3.0}));  // in time order
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames.results[i], AssetImageGenerator::Result::Succeeded);
        // At 25 fps a frame lasts 0.04 s, so a tolerance of 0.05 s is about one frame.
        EXPECT_NEAR(frames.actual[i], frames.requested[i], 0.05);  // exact: one frame at 25 fps
        ASSERT_TRUE(frames.images[i]);
    }
    // The picture moves: frames of other times differ, the same time gives the same picture.
    EXPECT_GT(difference(*frames.images[0], *frames.images[2]), 1.0);
    EXPECT_LT(difference(*frames.images[0], *first), 1.0);
}

TEST_F(AssetImageGeneratorTest, AnUnreadableFileFails) {
    const std::string junk = home() + "/junk.MP4";
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a movie", f);
    std::fclose(f);
    for (const std::string& path : {junk, home() + "/missing.MP4"}) {
        // Creation succeeds even for a junk or missing file; the failure shows in the NaN
        // duration, the empty frame and a Failed result for the requested times.
        auto g = AssetImageGenerator::create(path);
        ASSERT_TRUE(g);
        EXPECT_TRUE(std::isnan(g->duration()));
        EXPECT_FALSE(g->copyFrameAtTime(0));
        Frames frames;
        g->generateFramesAsynchronously({0.0, 1.0}, frames.handler());
        ASSERT_TRUE(frames.waitFor(2));
        EXPECT_EQ(frames.results[0], AssetImageGenerator::Result::Failed);
        EXPECT_FALSE(platform::MediaAsset::duration(path));
    }
}

// A caller's state that keeps the generator, held by the handler (as a screen's extraction
// does): when the screen has let go, the handler holds the last reference, and the
// generator ends on its own worker thread, whether the last frame is delivered or the
// handler is dropped after it.
TEST_F(AssetImageGeneratorTest, AHandlerHoldingTheLastReferenceEndsTheGeneratorOnItsWorker) {
    struct Ended {
        std::promise<void> promise;
        ~Ended() { promise.set_value(); }
    };
    struct CallerState {
        Ended ended;  // declared first, so it is told after the generator has gone
        std::shared_ptr<AssetImageGenerator> generator;
        int delivered = 0;
    };
    for (bool dropInHandler : {false, true}) {
        SCOPED_TRACE(dropInHandler ? "dropped by the last delivery" : "dropped with the handler");
        auto state = std::make_shared<CallerState>();
        // The future must be taken while the state is still reachable from here; it becomes ready
        // only when the state is destroyed.
        auto done = state->ended.promise.get_future();
        state->generator = AssetImageGenerator::create(clip);
        ASSERT_TRUE(state->generator);
        std::weak_ptr<AssetImageGenerator> watch = state->generator;
        // This makes a cycle: the state owns the generator, whose handler owns the state. It is
        // broken either by the reset in the third delivery or by the generator dropping its
        // handler.
        state->generator->generateFramesAsynchronously(
            {0.5, 1.0, 1.5}, [state, dropInHandler](double, const std::optional<platform::Image>&, double,
                                                    AssetImageGenerator::Result) {
                if (++state->delivered == 3 && dropInHandler) state->generator.reset();
            });
        state.reset();  // the screen lets go: the handler's copy keeps it all alive
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(watch.expired());
    }
}

// From the camera over HTTP (Range reads), and a stalled camera: the cancel ends the blocked read.
TEST_F(AssetImageGeneratorTest, FramesFromTheCameraAndACancelThatEndsAStall) {
    sim::CameraSim camera;
    ASSERT_TRUE(camera.start());
    platform::NetworkMap::setLoopbackOnly(true);
    // Leads the camera's address in the URL below to the simulator; the loopback restriction is
    // lifted again at the end of the test.
    platform::NetworkMap::shared().parse(camera.connectToMapping());
    sim::CameraFile f;
    f.name = "clip.MP4";
    f.fpath = "A:\\CARDV\\MOVIE\\clip.MP4";
    f.content = "file";
    f.source = clip;
    camera.setFiles({f});
    const std::string url = "http://192.168.1.254/CARDV/MOVIE/clip.MP4";
    {
        auto g = AssetImageGenerator::create(url);
        EXPECT_NEAR(g->duration(), 4.0, 0.1);
        Frames frames;
        g->generateFramesAsynchronously({2.0}, frames.handler());
        ASSERT_TRUE(frames.waitFor(1));
        EXPECT_EQ(frames.results[0], AssetImageGenerator::Result::Succeeded);
    }
    sim::DownloadFaults stall;
    // The stall lasts 60 s, so results within the 10 s wait below can only come from the cancel.
    stall.stallAfter = 0;
    stall.stallMs = std::chrono::milliseconds(60000);
    camera.setDownloadFaults("*", stall);
    auto g = AssetImageGenerator::create(url);
    Frames frames;
    g->generateFramesAsynchronously({0.0, 1.0, 2.0}, frames.handler());
    // The first request is blocked in the stalled read until the cancel.
    EXPECT_FALSE(frames.waitFor(1, std::chrono::seconds(1)));
    const auto before = std::chrono::steady_clock::now();
    g->cancelAllFrameGeneration();
    // All three requests are reported, including the two still waiting behind the blocked one.
    ASSERT_TRUE(frames.waitFor(3, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    for (auto r : frames.results) EXPECT_EQ(r, AssetImageGenerator::Result::Cancelled);
    // Ends the generator while frames, which its handler points to, still exists; left to scope
    // exit, frames would be destroyed first.
    g.reset();
    camera.stop();
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
}

// The photo library's video pictures come from the installed engine, not a grey stand-in.
TEST_F(AssetImageGeneratorTest, LibraryVideoThumbnailsShowTheVideo) {
    auto& library = platform::PhotoLibrary::shared();
    library.setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    std::optional<std::string> url;
    bool done = false;
    // The callback writes to locals by reference, so the main run loop is turned until it has run.
    // The separate flag also ends the wait when no URL comes back.
    library.writeVideo(clip, [&](std::optional<std::string> u, std::optional<platform::Error>) {
        url = u;
        done = true;
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(20)));
    ASSERT_TRUE(url);
    auto assets = library.fetchAssets({*url});
    ASSERT_EQ(assets.size(), 1u);
    auto picture = library.fullResolutionImage(assets[0]);
    ASSERT_TRUE(picture);
    // No maximum size is set, so the frame keeps the clip's size; a library picture of another
    // size would give 255 and fail.
    auto frame = AssetImageGenerator::create(clip)->copyFrameAtTime(0);
    ASSERT_TRUE(frame);
    EXPECT_LT(difference(*picture, *frame), 1.0);
}

}  // namespace
