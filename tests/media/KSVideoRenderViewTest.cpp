#include "media/KSVideoRenderView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "KSMp4WriterFixtures.h"
#include "MediaFixtures.h"
#include "media/KSMediaPlayer.h"
#include "media/KSRecordMannger.h"

using media_test::sampleFile;
using media_test::waitFor;

namespace {

// The player with the real render view and recorder, as the live view uses them.
class KSVideoRenderViewTest : public media_test::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        KSRecordMannger::registerFactory();  // other tests put their own recorders in
        view_ = KSVideoRenderView::initWithFrame(platform::Rect(0, 0, 40, 24));
        ASSERT_TRUE(view_) << "no OpenGL ES renderer on this machine";
        delegate_ = std::make_shared<media_test::RecordingPlayerDelegate>();
        player_ = KSMediaPlayer::initWithRenderView(view_);
        player_->setDelegate(delegate_);
        player_->setUrl("file:" + sampleFile("clip.mp4"));
    }
    void TearDown() override {
        player_.reset();
        MediaTest::TearDown();
    }
    // The stream plays on the test's clock: it stands still until the test moves it, so the clip
    // cannot run out behind the test's back. Set before play.
    void playOnTheTestsClock() { player_->setClock(clock_.source()); }
    // The clock starts with the first decoded picture (which a snapshot then shows): moving it
    // before that would be lost.
    bool firstPictureDecoded() {
        return waitFor([&] { return player_->snapshot().has_value(); }, 10);
    }
    // Moves the clock by less than the file clock's drift limit, so every picture up to it plays.
    void advance(double seconds) { clock_.now.fetch_add(seconds); }
    // Waits for the stream to play on as far as `pred` asks, with the clock moving a little at
    // each look (ManualClock::tick).
    bool waitPlaying(const std::function<bool()>& pred) {
        return waitFor(
            [&] {
                clock_.tick();
                return pred();
            },
            10);
    }
    double lastReportedTime() const {
        auto times = delegate_->times();
        return times.empty() ? 0.0 : times.back().first;
    }

    media_test::ManualClock clock_;  // outlives the player
    std::shared_ptr<KSVideoRenderView> view_;
    std::shared_ptr<media_test::RecordingPlayerDelegate> delegate_;
    std::shared_ptr<KSMediaPlayer> player_;
};

bool hasPicture(const platform::Image& image) {
    for (int y = 0; y < image.pixelHeight(); y += 4) {
        for (int x = 0; x < image.pixelWidth(); x += 4) {
            auto p = image.pixel(x, y);
            if (p.r + p.g + p.b > 60) return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(KSVideoRenderViewTest, ThePlayerDrawsTheStreamIntoTheView) {
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->presentedCount() >= 5; }, 10));
    int w = 0, h = 0;
    view_->getDataSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_FLOAT_EQ(view_->layerScale(), 2.0f);
    auto frame = view_->currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 80) << "40 points at the player's scale of 2";
    EXPECT_EQ(frame->pixelHeight(), 48);
    EXPECT_TRUE(hasPicture(*frame));
}

TEST_F(KSVideoRenderViewTest, NothingIsDrawnWhileTheAppIsInTheBackground) {
    playOnTheTestsClock();
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(firstPictureDecoded());
    advance(0.1);  // the pictures at 0, 0.04 and 0.08 s
    ASSERT_TRUE(waitPlaying([&] { return view_->presentedCount() >= 3; }));
    view_->moving2Background();
    const auto shown = view_->presentedCount();
    // The player goes on handing pictures to the view for half a second of the stream.
    advance(0.3);
    ASSERT_TRUE(waitPlaying([&] { return lastReportedTime() > 0.35; }));
    advance(0.3);
    ASSERT_TRUE(waitPlaying([&] { return lastReportedTime() > 0.65; }));
    EXPECT_EQ(view_->presentedCount(), shown);
    view_->moving2Foreground();
    advance(0.1);
    EXPECT_TRUE(waitPlaying([&] { return view_->presentedCount() > shown; }));
}

// The record path is idle: the player's default recorder makes the MP4 file, and the decoder
// hands it no packets, so the finished file holds no samples.
TEST_F(KSVideoRenderViewTest, TheDefaultRecorderMakesAnMp4FileThatTheIdleFeedLeavesEmpty) {
    playOnTheTestsClock();
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(firstPictureDecoded());
    advance(0.1);  // three pictures
    ASSERT_TRUE(waitPlaying([&] { return view_->presentedCount() >= 1; }));
    const std::string path = home() + "/recording.mp4";
    ASSERT_TRUE(player_->startRecord(path));
    EXPECT_TRUE(player_->isRecording());
    // Pictures go on arriving while it records.
    const auto shown = view_->presentedCount();
    advance(0.3);  // seven more
    ASSERT_TRUE(waitPlaying([&] { return view_->presentedCount() > shown + 5; }));
    EXPECT_EQ(player_->stopRecord(), path);
    EXPECT_FALSE(player_->isRecording());
    auto p = recorder_test::probe(path);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.movieTimeScale, 90000u);
    EXPECT_EQ(p.videoPackets, 0);
    EXPECT_EQ(p.audioPackets, 0);
}
