/*
 * Checks how the renderer turns waiting frames into queue buffers, mostly without running the
 * output. The fixture sets a format, takes one extra buffer from the resulting queue and passes it
 * to enqueueAudioBuffer by hand, so a refill happens at a known point and its bytes, play position
 * and remaining frames can be read straight after. Frames have to be added after the format is
 * set, because an output that is not set up drops them. The last test instead starts playing and
 * looks at the samples that reach the sink.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MediaFixtures.h"
#include "media/KSAudioFrame.h"
#include "media/KSAudioRenderImp.h"

namespace {

using media_test::MediaTest;
using platform::AudioQueue;

// The non-zero default fill keeps a frame's bytes distinct from silence; a size of 0 makes a frame
// without samples.
std::shared_ptr<KSAudioFrame> frame(double position, std::size_t bytes, std::uint8_t fill = 1) {
    auto f = std::make_shared<KSAudioFrame>();
    f->setPosition(position);
    f->setSamples(platform::Data(bytes, fill));
    return f;
}

class AudioRenderTest : public MediaTest {
protected:
    // An output set up (not started) with a spare buffer of its queue to refill by hand.
    void setUpOutput(int rate = 8000, int channels = 1) {
        ASSERT_TRUE(render_.setAudioFormat(rate, channels));
        queue_ = render_.playAudioQueue();
        ASSERT_TRUE(queue_);
        spare_ = queue_->allocateBuffer(KSAudioRenderImp::kBufferBytes);
        ASSERT_TRUE(spare_);
    }
    void refill() {
        // Cleared first so that a size left by an earlier refill cannot pass for the result of
        // this one.
        spare_->byteSize = 0;
        render_.enqueueAudioBuffer(*queue_, spare_);
    }
    KSAudioRenderImp render_;
    // Both pointers are borrowed from the renderer's current queue. Closing the renderer ends that
    // queue, so setUpOutput has to run again before the next refill.
    AudioQueue* queue_ = nullptr;
    AudioQueue::Buffer* spare_ = nullptr;
};

TEST_F(AudioRenderTest, NothingWaitingPlaysSilence) {
    setUpOutput();
    refill();
    ASSERT_EQ(spare_->byteSize, KSAudioRenderImp::kSilenceBytes);
    for (std::uint32_t i = 0; i < spare_->byteSize; ++i) {
        ASSERT_EQ(spare_->audioData[i], 0);
    }
    EXPECT_EQ(render_.playPosition(), 0.0) << "silence moves no position";
}

TEST_F(AudioRenderTest, TooManyWaitingFramesDropTheOldestTwenty) {
    struct Case {
        int waiting;
        double played;       // position of the frame the refill plays
        std::size_t left;    // frames still waiting afterwards
    };
    // The two cases sit on either side of the limit: with 51 waiting, frames 0 to 19 go, 20 plays
    // and 30 stay; with 50 nothing is dropped, 0 plays and 49 stay.
    for (const Case& c : {Case{51, 20.0, 30}, Case{50, 0.0, 49}}) {
        SCOPED_TRACE(c.waiting);
        setUpOutput();
        for (int i = 0; i < c.waiting; ++i) {
            // The index doubles as the position, so the play position tells which frame was taken.
            render_.addAudioBuffer(frame(i, 100));
        }
        refill();
        EXPECT_EQ(render_.playPosition(), c.played);
        EXPECT_EQ(render_.waitingFrameCount(), c.left);
        EXPECT_EQ(spare_->byteSize, 100u);
        // Closing discards the frames still waiting, so the next case counts from zero.
        render_.close();
    }
}

TEST_F(AudioRenderTest, AFrameLargerThanABufferIsSplitNotOverflowed) {
    setUpOutput(44100, 2);
    const std::size_t size = KSAudioRenderImp::kBufferBytes + 4464;
    auto big = std::make_shared<KSAudioFrame>();
    big->setPosition(3.0);
    platform::Data samples(size);
    // 251 does not divide the buffer size, so the second part starts at a different value (65536 %
    // 251 = 25) and a repeat of the first part would not match.
    for (std::size_t i = 0; i < size; ++i) samples[i] = static_cast<std::uint8_t>(i % 251);
    big->setSamples(samples);
    render_.addAudioBuffer(big);
    refill();
    ASSERT_EQ(spare_->byteSize, KSAudioRenderImp::kBufferBytes);
    EXPECT_EQ(std::memcmp(spare_->audioData, samples.data(), spare_->byteSize), 0);
    EXPECT_EQ(render_.waitingFrameCount(), 1u) << "the rest waits";
    refill();
    ASSERT_EQ(spare_->byteSize, 4464u);
    EXPECT_EQ(std::memcmp(spare_->audioData, samples.data() + KSAudioRenderImp::kBufferBytes, 4464), 0);
    // At 4 bytes per stereo sample pair, the first 65536 bytes last about 0.372 s, so the rest is
    // positioned near 3.372.
    EXPECT_NEAR(render_.playPosition(), 3.0 + 65536.0 / (44100 * 4), 1e-9) << "the rest plays later than the start";
    EXPECT_EQ(render_.waitingFrameCount(), 0u);
}

TEST_F(AudioRenderTest, FramesWithoutSamplesDoNotStopTheQueue) {
    setUpOutput();
    render_.addAudioBuffer(frame(1.0, 0));
    // Two empty frames in a row show that one refill skips as many as it meets until it finds
    // samples.
    render_.addAudioBuffer(frame(2.0, 0));
    render_.addAudioBuffer(frame(3.0, 10));
    refill();
    EXPECT_EQ(spare_->byteSize, 10u);
    EXPECT_EQ(render_.playPosition(), 3.0);
    EXPECT_EQ(queue_->queuedBufferCount(), 4u) << "three primed buffers and the refilled one";
}

TEST_F(AudioRenderTest, PullingForwardDropsOlderFramesOnly) {
    setUpOutput();
    for (double p : {1.0, 1.5, 2.0, 2.5}) {
        render_.addAudioBuffer(frame(p, 10));
    }
    refill();  // plays 1.0
    EXPECT_EQ(render_.playPosition(), 1.0);
    render_.setPlayPosition(0.5);
    EXPECT_EQ(render_.waitingFrameCount(), 3u) << "a position behind the sound removes nothing";
    // Drops 1.5 and 2.0 and keeps 2.5. The play position becomes 2.2 at once, before another frame
    // plays.
    render_.setPlayPosition(2.2);
    EXPECT_EQ(render_.waitingFrameCount(), 1u);
    EXPECT_EQ(render_.playPosition(), 2.2);
    refill();
    EXPECT_EQ(render_.playPosition(), 2.5);
}

TEST_F(AudioRenderTest, FramesOutsideASetUpOutputAreDropped) {
    render_.addAudioBuffer(frame(0, 10));
    EXPECT_EQ(render_.waitingFrameCount(), 0u);
    EXPECT_FALSE(render_.isInitialize());
    render_.startPlay();  // nothing to start
    setUpOutput();
    render_.addAudioBuffer(frame(0, 10));
    EXPECT_EQ(render_.waitingFrameCount(), 1u);
    render_.close();
    EXPECT_EQ(render_.waitingFrameCount(), 0u);
    EXPECT_EQ(render_.playAudioQueue(), nullptr);
    render_.addAudioBuffer(frame(0, 10));
    EXPECT_EQ(render_.waitingFrameCount(), 0u);
}

TEST_F(AudioRenderTest, SettingTheFormatAgainReplacesTheQueue) {
    ASSERT_TRUE(render_.setAudioFormat(8000, 1));
    ASSERT_TRUE(render_.setAudioFormat(44100, 2));
    ASSERT_TRUE(render_.playAudioQueue());
    EXPECT_EQ(render_.playAudioQueue()->format(), (platform::AudioFormat{44100, 2}));
    EXPECT_EQ(render_.playAudioQueue()->volume(), 2.0);
    EXPECT_EQ(render_.playAudioQueue()->queuedBufferCount(), 3u) << "primed with silence";
    // A refused format also takes down the output set up before it, rather than leaving the old
    // one running.
    EXPECT_FALSE(render_.setAudioFormat(0, 2));
    EXPECT_FALSE(render_.isInitialize());
}

TEST_F(AudioRenderTest, PlayedSoundReachesTheSinkAtTwiceTheVolume) {
    ASSERT_TRUE(render_.setAudioFormat(48000, 2));
    auto f = std::make_shared<KSAudioFrame>();
    f->setPosition(0.0);
    // 800 sample pairs of two channels at 2 bytes each: 3200 bytes, or 1600 samples.
    platform::Data samples(800 * 2 * 2);
    auto* s = reinterpret_cast<std::int16_t*>(samples.data());
    for (int i = 0; i < 1600; ++i) s[i] = static_cast<std::int16_t>(i % 2 ? 1000 : 30000);
    f->setSamples(samples);
    render_.addAudioBuffer(f);
    render_.startPlay();
    // Three primed silences (3 x 43 ms) play first; then the frame.
    ASSERT_TRUE(media_test::waitFor(
        [&] {
            auto got = captured_->copy();
            // Waits for the quieter channel's doubled value, which follows the clamped one in each
            // pair, so the element after the first 32767 exists when it is read below.
            return std::find(got.begin(), got.end(), 2000) != got.end();
        },
        5.0));
    auto got = captured_->copy();
    const auto at = std::find(got.begin(), got.end(), 32767);
    ASSERT_NE(at, got.end()) << "30000 doubled is clamped";
    EXPECT_EQ(*(at + 1), 2000);
    render_.close();
}

}  // namespace
