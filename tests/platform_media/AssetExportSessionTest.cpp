/*
 * Runs real exports of generated clips and checks the result from outside: the probed movie, the
 * files left in the output folder, and the session's status and error. A test writes a clip, loads
 * it, builds a composition from its tracks, starts the session and blocks until the completion
 * handler has run; only then does it read the outcome. Clips are kept outside the output folder,
 * so a listing of that folder shows only what the test or the exporter put there. The size rule of
 * the presets is checked on its own, without an export.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "movie_probe/MovieProbe.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/MovieAsset.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using platform::AssetExportSession;
using platform::MediaComposition;
using platform::MovieAsset;
using Status = AssetExportSession::Status;

// Waits for the completion handler, which comes on the exporter's own thread.
class CompletionWait {
public:
    // The handler keeps a pointer to this object, so the object must live until the session has
    // called it. Calls are counted, not just flagged, so a test can tell one completion from two.
    std::function<void()> handler() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++calls_;
            thread_ = std::this_thread::get_id();
            // Notifying with the lock held keeps the waiter from returning, and destroying this
            // object, before the handler has finished with cv_.
            cv_.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // The count is checked before sleeping, so a completion that came before wait() is not
        // missed. After 90 seconds without one the result is false.
        return cv_.wait_for(lock, std::chrono::seconds(90), [&] { return calls_ > 0; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::thread::id thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int calls_ = 0;
    std::thread::id thread_;
};

class AssetExportSessionTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // The clips go to the folder above this one, which keeps them out of filesInDir().
        dir_ = home() + "/tmp/export";
        fs::create_directories(dir_);
    }

    std::string clip(const std::string& name, int width, int height, double seconds, bool audio = true) {
        sim::SampleMediaOptions o;
        o.width = width;
        o.height = height;
        o.fps = 25;
        o.seconds = seconds;
        o.audio = audio;
        const std::string path = home() + "/tmp/" + name;
        std::string error;
        // A failed write is recorded but the path is still returned; the ASSERT on the loaded
        // asset then ends the test.
        EXPECT_TRUE(sim::SampleMedia::writeFile(path, o, &error)) << error;
        return path;
    }

    // The whole file, its picture and its sound, from time 0.
    static MediaComposition wholeFile(const MovieAsset& asset) {
        MediaComposition c;
        // A kind the file lacks is skipped, so a silent clip gives a composition with a picture
        // track alone. The picture track is added first; the export test below names track 1 in
        // its video composition.
        for (auto type : {MovieAsset::TrackType::Video, MovieAsset::TrackType::Audio}) {
            if (const auto* t = asset.firstTrack(type)) {
                const int id = c.addMutableTrack(type);
                EXPECT_TRUE(c.insertTimeRange(id, asset, *t, 0, asset.duration(), 0));
            }
        }
        return c;
    }

    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // Directory order is unspecified, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

TEST_F(AssetExportSessionTest, PresetSizesKeepTheAspectInEvenNumbers) {
    struct Case {
        platform::Size render;
        AssetExportSession::Preset preset;
        platform::Size expected;
    };
    using P = AssetExportSession::Preset;
    // The 640x480 preset scales by the smaller of 640/width and 480/height: 2000x1000 gives 0.32
    // and 0.48, so 0.32 is used and the result is 640x320. Small pictures grow by the same rule,
    // 160x120 by 4. HighestQuality keeps the size but takes odd sides down by one, and an empty
    // size stays empty.
    const Case cases[] = {
        {{160, 120}, P::Preset640x480, {640, 480}},   // 4:3 grows to fill
        {{1280, 720}, P::Preset640x480, {640, 360}},  // 16:9 fits the width
        {{720, 1280}, P::Preset640x480, {270, 480}},  // upright fits the height
        {{2000, 1000}, P::Preset640x480, {640, 320}},
        {{1280, 720}, P::HighestQuality, {1280, 720}},
        {{161, 121}, P::HighestQuality, {160, 120}},  // the encoder needs even sizes
        {{0, 0}, P::HighestQuality, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssetExportSession::outputSize(c.render, c.preset), c.expected)
            << c.render.width << "x" << c.render.height;
}

// The render size, the frame rate and the preset all differ from one another's defaults in the
// clip: 320x180 at 25 a second goes in, 640x360 at 20 a second must come out.
TEST_F(AssetExportSessionTest, ExportsAtThePresetSizeAndTheCompositionsRateWithTheSound) {
    const auto asset = MovieAsset::load(clip("wide.mp4", 320, 180, 2.0));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->firstTrack(MovieAsset::TrackType::Video)->naturalSize, (platform::Size{320, 180}));
    EXPECT_DOUBLE_EQ(asset->firstTrack(MovieAsset::TrackType::Video)->nominalFrameRate, 25.0);

    AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::Preset640x480);
    platform::VideoComposition vc;
    vc.renderSize = {320, 180};
    // One twentieth of a second for each picture, against the 25 a second of the clip.
    vc.frameDuration = {1, 20};
    vc.trackID = 1;
    session.setVideoComposition(vc);
    const std::string out = dir_ + "/out.mp4";
    // Given as a file URL here, while the other tests pass a plain path; the session has to take
    // both.
    session.setOutputURL("file://" + out);
    CompletionWait done;
    session.exportAsynchronously(done.handler());
    ASSERT_TRUE(done.wait());
    ASSERT_EQ(session.status(), Status::Completed) << (session.error() ? session.error()->description : "");
    // The status is read only after wait(), because the export runs on another thread, which is
    // also where the handler must have been called.
    EXPECT_NE(done.thread(), std::this_thread::get_id());
    EXPECT_FLOAT_EQ(session.progress(), 1.0f);

    const auto facts = testing_support::probeMovie(out);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 640);
    EXPECT_EQ(facts->height, 360);
    EXPECT_NEAR(facts->frameRate, 20.0, 0.01);
    // 20 a second (from 25) over the whole time line, which the sound makes a little longer than 2 s.
    EXPECT_EQ(facts->pictures, int(std::ceil(asset->duration() * 20 - 1e-6)));
    // The 2 s of picture alone make 40. A time line of 2.02 s would give 40.4, which rounds up to
    // 41; the 1e-6 taken off above keeps a tiny rounding error over 40 from counting as one more
    // picture.
    EXPECT_GE(facts->pictures, 40);
    EXPECT_TRUE(facts->hasAudio);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"out.mp4"});  // no temporary left beside it
}

// With a 1280x720 render size the preset gives 640x360, so positions and sizes of the overlays are
// halved on the way to the output.
TEST_F(AssetExportSessionTest, OverlaysAreScaledFromTheRenderSpaceWithTheirOpacity) {
    const auto asset = MovieAsset::load(clip("hd.mp4", 1280, 720, 1.0));
    ASSERT_TRUE(asset);
    AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::Preset640x480);
    platform::VideoComposition vc;
    vc.renderSize = {1280, 720};
    vc.frameDuration = {1, 25};
    platform::Image red(100, 50), green(100, 50);
    red.fill({255, 0, 0, 255});
    green.fill({0, 255, 0, 255});
    // Bottom-up frames: the red one 10 px from the top left, the green one half seen, lower down.
    vc.overlayLayers.push_back({red, platform::Rect(10, 660, 100, 50), 1.0});
    // The top edge is at 520 + 50 = 570, which is 150 px below the top of a 720 px frame; halved,
    // that is row 75. The left edge at 200 becomes column 100.
    vc.overlayLayers.push_back({green, platform::Rect(200, 520, 100, 50), 0.5});
    session.setVideoComposition(vc);
    session.setOutputURL(dir_ + "/out.mp4");
    CompletionWait done;
    session.exportAsynchronously(done.handler());
    ASSERT_TRUE(done.wait());
    ASSERT_EQ(session.status(), Status::Completed);

    const auto facts = testing_support::probeMovie(dir_ + "/out.mp4");
    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->width, 640);
    ASSERT_EQ(facts->height, 360);
    const auto& picture = facts->firstPicture;
    // Half size in the output: red over rows 5-29 and columns 5-54.
    for (int y = 7; y < 28; ++y)
        for (int x = 7; x < 53; ++x) {
            // The loops stay about two pixels inside the red area and the limits are loose,
            // because lossy coding blurs edges and shifts colours a little.
            const auto p = picture.pixel(x, y);
            ASSERT_TRUE(p.r > 200 && p.g < 50 && p.b < 50) << x << "," << y;
        }
    // Same height as the red area but six columns past its last one, 54: a layer left at its full
    // size would reach column 109 and fail here.
    EXPECT_FALSE(picture.pixel(60, 17).r > 200 && picture.pixel(60, 17).g < 50);
    // The green one at rows 75-99, columns 100-149: green, with the picture showing through.
    const auto g = picture.pixel(125, 87);
    // At opacity 0.5 green must lead red clearly, yet stay below the nearly full value that an
    // opaque layer would give.
    EXPECT_GT(int(g.g), int(g.r) + 20);
    EXPECT_LT(int(g.g), 250);
}

// Goes through the ways an export can fail and asks the same of each: status Failed, the code from
// the table, one call of the handler, and a folder that lists as it did before.
TEST_F(AssetExportSessionTest, FailuresReportAndLeaveNoFile) {
    const std::string good = clip("good.mp4", 160, 120, 1.0);
    enum class Source { Good, DamagedAfterReading, CutInHalf, SoundOnly };
    struct Case {
        const char* name;
        Source source;
        std::string output;  // in the export folder; empty: none
        int code;
    };
    const Case cases[] = {
        {"output exists", Source::Good, "taken.mp4", 1},
        {"source damaged after it was read", Source::DamagedAfterReading, "out.mp4", 2},
        {"source cut in half", Source::CutInHalf, "out.mp4", 2},
        {"no picture track", Source::SoundOnly, "out.mp4", 3},
        {"folder missing", Source::Good, "none/out.mp4", 4},
        {"no output", Source::Good, "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder left by the case before, so that taken.mp4 is the only file at the
        // start of each case.
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        std::ofstream(dir_ + "/taken.mp4") << "keep me";
        const std::string source = home() + "/tmp/source.mp4";
        fs::copy_file(good, source, fs::copy_options::overwrite_existing);
        // The asset is loaded while the file is still good. The damage comes afterwards, so it has
        // to be noticed by the export, not by load().
        const auto asset = MovieAsset::load(source);
        ASSERT_TRUE(asset);
        MediaComposition composition = wholeFile(*asset);
        if (c.source == Source::DamagedAfterReading) std::ofstream(source, std::ios::trunc) << std::string(4096, 'x');
        if (c.source == Source::CutInHalf) fs::resize_file(source, fs::file_size(source) / 2);
        // The asset does have a picture, but only its sound is put into the composition, so the
        // failure comes from the composition and not from the file.
        if (c.source == Source::SoundOnly) {
            MediaComposition soundOnly;
            const int id = soundOnly.addMutableTrack(MovieAsset::TrackType::Audio);
            ASSERT_TRUE(soundOnly.insertTimeRange(id, *asset, *asset->firstTrack(MovieAsset::TrackType::Audio), 0,
                                                  asset->duration(), 0));
            composition = soundOnly;
        }
        // Taken just before the export, so a half-written output or a temporary file would show up
        // as a difference.
        const auto before = filesInDir();

        AssetExportSession session(composition, AssetExportSession::Preset::HighestQuality);
        // An empty name is passed on as an empty URL; joined to the folder it would name the
        // folder itself.
        session.setOutputURL(c.output.empty() ? std::string() : dir_ + "/" + c.output);
        CompletionWait done;
        session.exportAsynchronously(done.handler());
        ASSERT_TRUE(done.wait());
        EXPECT_EQ(session.status(), Status::Failed);
        // Asserted before the code is read, as the error is optional.
        ASSERT_TRUE(session.error());
        EXPECT_EQ(session.error()->code, c.code) << session.error()->description;
        EXPECT_EQ(done.calls(), 1);
        EXPECT_EQ(filesInDir(), before);
    }
}

TEST_F(AssetExportSessionTest, AnExistingOutputIsLeftAsItWas) {
    const auto asset = MovieAsset::load(clip("small.mp4", 160, 120, 1.0));
    ASSERT_TRUE(asset);
    const std::string out = dir_ + "/taken.mp4";
    std::ofstream(out) << "keep me";
    AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::HighestQuality);
    session.setOutputURL(out);
    CompletionWait done;
    session.exportAsynchronously(done.handler());
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(session.status(), Status::Failed);
    std::string text;
    // The listing in the failure table compares names only; this one reads the content, which is a
    // single line without a newline.
    std::getline(std::ifstream(out), text);
    EXPECT_EQ(text, "keep me");
}

// The cancel is remembered until the start, and the handler must still be called, or a caller
// waiting for it would hang. A cancelled session carries no error, which sets it apart from a
// failed one.
TEST_F(AssetExportSessionTest, ACancelBeforeTheStartReportsCancelledAndWritesNothing) {
    const auto asset = MovieAsset::load(clip("small.mp4", 160, 120, 1.0));
    ASSERT_TRUE(asset);
    AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::HighestQuality);
    session.setOutputURL(dir_ + "/out.mp4");
    session.cancelExport();
    CompletionWait done;
    session.exportAsynchronously(done.handler());
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(session.status(), Status::Cancelled);
    EXPECT_FALSE(session.error());
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(AssetExportSessionTest, ACancelDuringTheExportRemovesTheUnfinishedFile) {
    // Long enough that the export is still running when the cancel comes right after the start.
    const auto asset = MovieAsset::load(clip("long.mp4", 320, 240, 20.0));
    ASSERT_TRUE(asset);
    {
        // The inner scope destroys the session before the folder is listed, so the listing cannot
        // race with its thread.
        AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::HighestQuality);
        session.setOutputURL(dir_ + "/out.mp4");
        CompletionWait done;
        session.exportAsynchronously(done.handler());
        session.cancelExport();
        ASSERT_TRUE(done.wait());
        EXPECT_EQ(session.status(), Status::Cancelled);
        EXPECT_EQ(done.calls(), 1);
    }
    EXPECT_TRUE(filesInDir().empty());
    {
        // Releasing a running session cancels it and waits for its thread.
        AssetExportSession session(wholeFile(*asset), AssetExportSession::Preset::HighestQuality);
        session.setOutputURL(dir_ + "/out.mp4");
        // Without a handler there is no completion to wait for; the end of this scope is the only
        // sign that the export is over.
        session.exportAsynchronously(nullptr);
    }
    EXPECT_TRUE(filesInDir().empty());
}

}  // namespace
