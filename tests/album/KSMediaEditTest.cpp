/*
 * Runs the two video edit tools, resizing and watermarking, on generated clips and checks the
 * written movies by probing them. Each edit call starts an export that ends on the main run loop,
 * so a test starts the job, runs the loop until the result block has filled the shared list of
 * reports, and only then opens the output. Clips lie one folder above the outputs, which lets a
 * test list the output folder and see what a job left behind. Failed, cancelled, released and
 * replaced jobs are covered as well, down to which of them report at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "album/KSMediaEditAddWaterMark.h"
#include "album/KSMediaEditResizePixel.h"
#include "movie_probe/MovieProbe.h"
#include "platform/RunLoop.h"
#include "platform/media/AssetExportSession.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

// One call of a tool's result block. The block's fourth argument can only be null, so it isn't
// kept.
struct EditReport {
    bool success = false;
    std::string in, out;
};

class KSMediaEditTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // Outputs get a folder of their own below the one the clips are written to, so
        // filesInDir() never lists an input.
        dir_ = home() + "/tmp/edits";
        fs::create_directories(dir_);
    }

    // A generated clip (moving pattern, 440 Hz tone), made once per test.
    std::string clip(const std::string& name, int width, int height, double seconds, bool video = true,
                     bool audio = true) {
        sim::SampleMediaOptions o;
        o.audio = audio;
        o.width = width;
        o.height = height;
        o.fps = 25;
        o.seconds = seconds;
        o.video = video;
        const std::string path = home() + "/tmp/" + name;
        std::string error;
        // The function returns a value, so a fatal ASSERT can't be used here. After a failure the
        // path still comes back and the test goes on with it.
        EXPECT_TRUE(sim::SampleMedia::writeFile(path, o, &error)) << error;
        return path;
    }

    // The returned block holds a pointer to the fixture and adds one entry per call, so a tool
    // reporting twice shows up as two entries.
    KSMediaEditBase::ResultBlock recorder() {
        return [this](bool success, const std::string& in, const std::string& out, std::nullptr_t) {
            reports_.push_back({success, in, out});
        };
    }

    // Waits (on the main loop, real time) for the result of a running export.
    bool waitForReports(std::size_t n) {
        // The condition is "at least n" and would let a surplus report through, which is why tests
        // that care compare the exact count afterwards.
        return RunLoop::main().runUntil([&] { return reports_.size() >= n; }, std::chrono::seconds(120));
    }

    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    std::vector<EditReport> reports_;
};

TEST_F(KSMediaEditTest, ResizeWritesSixFortyByFourEightyAtTheRateTheLengthAsks) {
    struct Case {
        double seconds;
        double rate;
    };
    // A clip of 20 s or less goes at 20 pictures a second, a longer one at 15. Without sound,
    // whose last frame would make the file a little longer than its pictures.
    for (const Case c : {Case{20.0, 20.0}, Case{20.5, 15.0}}) {
        SCOPED_TRACE(c.seconds);
        // Reports of the first case would otherwise satisfy the wait of the second one at once.
        reports_.clear();
        const std::string in = clip("clip.mp4", 160, 120, c.seconds, true, false);
        // The length in tenths of a second keeps the names apart: 20.0 gives resized-200 and 20.5
        // gives resized-205. Whole seconds would give both the same path, and an existing output
        // makes an export fail.
        const std::string out = dir_ + "/resized-" + std::to_string(int(c.seconds * 10)) + ".mp4";
        KSMediaEditResizePixel tool;
        tool.editWithURL(in, out, nullptr, recorder());
        EXPECT_TRUE(reports_.empty());  // the export runs on
        ASSERT_TRUE(waitForReports(1));
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_TRUE(reports_[0].success);
        EXPECT_EQ(reports_[0].in, in);
        EXPECT_EQ(reports_[0].out, out);
        EXPECT_FALSE(tool.progressTimer());

        const auto facts = testing_support::probeMovie(out);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->width, 640);  // a 4:3 picture fills 640 x 480 exactly
        EXPECT_EQ(facts->height, 480);
        EXPECT_NEAR(facts->frameRate, c.rate, 0.01);
        // 20 s at 20 a second are 400 pictures, but 20.5 s at 15 come to 307.5, so the count may
        // be off by one.
        EXPECT_NEAR(facts->pictures, c.seconds * c.rate, 1.0);
        EXPECT_NEAR(facts->duration, c.seconds, 0.1);
    }
}

TEST_F(KSMediaEditTest, ResizeKeepsTheAspectOfAWidePicture) {
    const std::string in = clip("wide.mp4", 320, 180, 1.0);
    const std::string out = dir_ + "/wide.mp4";
    KSMediaEditResizePixel tool;
    tool.editWithURL(in, out, nullptr, recorder());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(reports_[0].success);
    const auto facts = testing_support::probeMovie(out);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 640);
    // 320 x 180 doubled is 640 x 360: the width sets the scale, and the height isn't stretched or
    // padded to 480.
    EXPECT_EQ(facts->height, 360);
    EXPECT_TRUE(facts->hasAudio);  // the sound is carried over
}

TEST_F(KSMediaEditTest, WaterMarkPixelsLieAtTheOffsetFromTheTopLeft) {
    // The layer's origin is the bottom left: on 1280 x 720 a 100 x 50 picture at (10, 10) has
    // the frame (10, 660, 100, 50), which is rows 10-59 and columns 10-109 from the top left.
    EXPECT_EQ(KSMediaEditAddWaterMark::waterImageFrame({1280, 720}, {100, 50}, {10, 10}),
              platform::Rect(10, 660, 100, 50));

    const std::string in = clip("hd.mp4", 1280, 720, 1.0);
    const std::string out = dir_ + "/marked.mp4";
    platform::Image red(100, 50);
    red.fill({255, 0, 0, 255});
    KSMediaEditAddWaterMark tool;
    tool.editWithURL(in, out, red, {10, 10}, "title", 20.0, {0, 0}, nullptr, recorder());
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(reports_[0].success);

    const auto facts = testing_support::probeMovie(out);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 1280);
    EXPECT_EQ(facts->height, 720);
    // The clip's own 25 pictures a second are kept, unlike in the resize tool, which picks 20 or
    // 15.
    EXPECT_NEAR(facts->frameRate, 25.0, 0.01);
    auto isRed = [](platform::Image::RGBA p) { return p.r > 200 && p.g < 50 && p.b < 50; };
    const auto& picture = facts->firstPicture;
    int redInside = 0, redAround = 0;
    // Counting starts two pixels inside the mark, as lossy coding can blend colours at its edge.
    // Rows 12 to 57 are 46 and columns 12 to 107 are 96, so 4416 pixels must be red.
    for (int y = 12; y < 58; ++y)
        for (int x = 12; x < 108; ++x) redInside += isRed(picture.pixel(x, y));
    EXPECT_EQ(redInside, 46 * 96);
    // Just outside the frame the video shows through.
    for (int x = 0; x < 200; ++x) redAround += isRed(picture.pixel(x, 63)) + isRed(picture.pixel(x, 5));
    for (int y = 0; y < 100; ++y) redAround += isRed(picture.pixel(113, y)) + isRed(picture.pixel(5, y));
    EXPECT_EQ(redAround, 0);
}

TEST_F(KSMediaEditTest, WaterMarkOnAVideoWithARateBelowOneDrawsThirtyAPicturesSecond) {
    // A clip of one picture every 2 s: its nominal rate 0.5 is 0 in whole numbers.
    const std::string source = clip("source.mp4", 160, 120, 4.0, true);
    const std::string slow = home() + "/tmp/slow.mp4";
    {
        const auto asset = platform::MovieAsset::load(source);
        ASSERT_TRUE(asset);
        platform::MediaComposition c;
        const int id = c.addMutableTrack(platform::MovieAsset::TrackType::Video);
        c.insertTimeRange(id, *asset, *asset->firstTrack(platform::MovieAsset::TrackType::Video), 0, 4.0, 0);
        platform::AssetExportSession session(c, platform::AssetExportSession::Preset::HighestQuality);
        platform::VideoComposition vc;
        // A picture lasts 2/1 seconds, which makes the rate 0.5.
        vc.frameDuration = {2, 1};
        session.setVideoComposition(vc);
        session.setOutputURL(slow);
        // Atomic, so that the completion handler may set it from another thread while the main
        // loop polls it.
        std::atomic<bool> done{false};
        session.exportAsynchronously([&] { done = true; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::seconds(60)));
        ASSERT_EQ(session.status(), platform::AssetExportSession::Status::Completed);
        EXPECT_DOUBLE_EQ(platform::MovieAsset::load(slow)->firstTrack(platform::MovieAsset::TrackType::Video)->nominalFrameRate, 0.5);
    }
    const std::string out = dir_ + "/marked.mp4";
    KSMediaEditAddWaterMark tool;
    // Neither a picture nor a title is given; the export runs all the same and only the rate
    // matters here.
    tool.editWithURL(slow, out, std::nullopt, {0, 0}, "", 0, {0, 0}, nullptr, recorder());
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(reports_[0].success);
    const auto facts = testing_support::probeMovie(out);
    ASSERT_TRUE(facts);
    EXPECT_NEAR(facts->frameRate, 30.0, 0.01);
    // 4 s at 30 a second are 120 pictures, although the source has one every two seconds.
    EXPECT_EQ(facts->pictures, 120);
}

TEST_F(KSMediaEditTest, AJobThatCannotRunFailsCleanlyAndLeavesNoFile) {
    const std::string good = clip("good.mp4", 160, 120, 1.0);
    const std::string soundOnly = clip("sound.m4a", 160, 120, 1.0, false);
    const std::string garbage = home() + "/tmp/garbage.mp4";
    std::ofstream(garbage) << std::string(5000, '\x17');
    // This file serves as the occupied output path, and its text is read back at the end to show
    // that no job touched it.
    std::ofstream(dir_ + "/taken.mp4") << "keep me";
    struct Case {
        const char* name;
        std::string in, out;
        bool atOnce;  // reported before the edit call returns
    };
    // A bad input or an empty output path is reported inside the edit call. A path that can't be
    // written to comes out only once the export runs, so those two cases report later.
    const Case cases[] = {
        {"no video track", soundOnly, dir_ + "/a.mp4", true},
        {"corrupt input", garbage, dir_ + "/a.mp4", true},
        {"missing input", home() + "/tmp/none.mp4", dir_ + "/a.mp4", true},
        {"no input URL", "", dir_ + "/a.mp4", true},
        {"no output URL", good, "", true},
        {"unwritable output", good, dir_ + "/no-such-folder/a.mp4", false},
        {"output exists", good, dir_ + "/taken.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool watermark : {false, true}) {
            reports_.clear();
            // The tool has to outlive the wait below, since a released tool reports nothing. The
            // edit calls differ in their arguments, so each is made on the concrete type before
            // the pointer moves into the base.
            std::unique_ptr<KSMediaEditBase> tool;
            if (watermark) {
                auto t = std::make_unique<KSMediaEditAddWaterMark>();
                platform::Image mark(8, 8);
                mark.fill({0, 0, 255, 255});
                t->editWithURL(c.in, c.out, mark, {1, 1}, "", 0, {0, 0}, nullptr, recorder());
                tool = std::move(t);
            } else {
                auto t = std::make_unique<KSMediaEditResizePixel>();
                t->editWithURL(c.in, c.out, nullptr, recorder());
                tool = std::move(t);
            }
            EXPECT_EQ(reports_.size(), c.atOnce ? 1u : 0u);
            ASSERT_TRUE(waitForReports(1));
            // One more turn of the loop delivers a second report, if one was queued, before the
            // count is checked.
            RunLoop::main().poll();
            ASSERT_EQ(reports_.size(), 1u);
            EXPECT_FALSE(reports_[0].success);
            EXPECT_EQ(reports_[0].in, c.in);
            EXPECT_EQ(reports_[0].out, c.out);
            EXPECT_FALSE(tool->progressTimer());
            // Neither a partial output nor a temporary file may remain beside the file that was
            // there before.
            EXPECT_EQ(filesInDir(), std::vector<std::string>{"taken.mp4"});
        }
    }
    std::string kept;
    std::getline(std::ifstream(dir_ + "/taken.mp4"), kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(KSMediaEditTest, ACancelledOrReleasedJobReportsNothingAndLeavesNoFile) {
    // Long enough to be still running when the cancel follows the start on the same turn.
    const std::string in = clip("long.mp4", 320, 240, 20.0);
    {
        KSMediaEditResizePixel tool;
        tool.editWithURL(in, dir_ + "/a.mp4", nullptr, recorder());
        // The session exists as soon as the edit call returns, so the cancel below does hit a
        // running job.
        ASSERT_TRUE(tool.exportSession());
        tool.cancelEdit();
        EXPECT_FALSE(tool.exportSession());
        EXPECT_FALSE(tool.progressTimer());
    }
    {
        // Nothing cancels this job; the tool's destruction at the end of the block has to do it.
        KSMediaEditAddWaterMark tool;
        tool.editWithURL(in, dir_ + "/b.mp4", std::nullopt, {0, 0}, "", 0, {0, 0}, nullptr, recorder());
    }
    // Releasing an exporter waits for its thread, so whatever it posted is queued by now.
    RunLoop::main().poll();
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(KSMediaEditTest, AReplacedJobsEndIsNotReported) {
    const std::string in = clip("long.mp4", 320, 240, 20.0);
    const std::string shortIn = clip("short.mp4", 160, 120, 1.0);
    KSMediaEditResizePixel tool;
    std::vector<EditReport> first;
    tool.editWithURL(in, dir_ + "/first.mp4", nullptr,
                     [&](bool ok, const std::string& i, const std::string& o, std::nullptr_t) { first.push_back({ok, i, o}); });
    // Starting again on the same tool drops the job under way: its block is never called and its
    // partial file goes, while the new job ends normally.
    tool.editWithURL(shortIn, dir_ + "/second.mp4", nullptr, recorder());
    // The first exporter's end was posted before the second started (its thread was waited for).
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].success);
    EXPECT_EQ(reports_[0].out, dir_ + "/second.mp4");
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"second.mp4"});
}

TEST_F(KSMediaEditTest, ProgressIsReportedEverySecondUntilTheEnd) {
    // With virtual time the timers move only by the advance() calls, so the tick can be pinned to
    // the millisecond.
    RunLoop::main().setVirtualTime(true);
    const std::string in = clip("clip.mp4", 160, 120, 4.0);
    std::vector<double> progress;
    KSMediaEditResizePixel tool;
    tool.editWithURL(in, dir_ + "/a.mp4", [&](double p) { progress.push_back(p); }, recorder());
    // The first tick is due at 1000 ms: nothing after 999, one report after one more.
    RunLoop::main().advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(progress.empty());
    RunLoop::main().advance(std::chrono::milliseconds(1));
    ASSERT_EQ(progress.size(), 1u);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(reports_[0].success);
    // Together with the three seconds below, this is time enough for four more ticks, yet the
    // count must stay at one.
    RunLoop::main().advance(std::chrono::seconds(1));
    EXPECT_EQ(tool.exportSession()->progress(), 1.0f);
    RunLoop::main().advance(std::chrono::seconds(3));  // the timer stopped with the export
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_GE(progress[0], 0.0);
    EXPECT_LE(progress[0], 1.0);
}

}  // namespace
