#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "MediaFixtures.h"
#include "media/KSByteSource.h"
#include "media/KSDecoderInput.h"
#include "sim/rtsp/RtspServer.h"

namespace {

using media_test::sampleFile;

class DecoderInputTest : public media_test::MediaTest {
protected:
    std::vector<std::string> lines_;
    KSDecoderInput input_{[this](const std::string& line) { lines_.push_back(line); }, [] { return false; }};
};

TEST_F(DecoderInputTest, OpensAFileListsItsStreamsAndReadsIt) {
    ASSERT_TRUE(input_.open(sampleFile("clip.mp4"), 3.0));
    EXPECT_TRUE(input_.isOpen());
    EXPECT_FALSE(input_.isNetwork());
    EXPECT_FALSE(input_.isReady()) << "ready once the decoder has chosen its streams";
    EXPECT_FALSE(input_.open(sampleFile("clip.mp4"), 3.0)) << "already open";
    const auto video = input_.streamsOfType(AVMEDIA_TYPE_VIDEO);
    const auto audio = input_.streamsOfType(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    ASSERT_NE(input_.stream(video[0]), nullptr);
    EXPECT_EQ(input_.stream(99), nullptr);

    input_.setVideoStream(video[0]);
    input_.setAudioStream(audio[0]);
    input_.readTimes();
    input_.markReady();
    EXPECT_NEAR(input_.duration(), 2.0, 0.1);
    EXPECT_EQ(input_.startTime(), 0.0);
    const nlohmann::json info = input_.describe();
    EXPECT_NE(info["format"].get<std::string>().find("mp4"), std::string::npos);
    EXPECT_EQ(info["video"].size(), 1u);
    EXPECT_EQ(info["audio"].size(), 1u);

    AVPacket* packet = av_packet_alloc();
    ASSERT_GE(input_.read(packet), 0);
    EXPECT_GT(packet->size, 0);
    av_packet_unref(packet);
    EXPECT_TRUE(input_.seek(video[0], 0));

    input_.close();
    EXPECT_FALSE(input_.isOpen());
    EXPECT_FALSE(input_.isReady());
    EXPECT_EQ(input_.videoStream(), -1);
    EXPECT_LT(input_.read(packet), 0) << "nothing to read once closed";
    EXPECT_FALSE(input_.seek(0, 0));
    EXPECT_EQ(input_.describe(), nlohmann::json::object());
    av_packet_free(&packet);
}

TEST_F(DecoderInputTest, AMissingFileFailsWithALogLine) {
    EXPECT_FALSE(input_.open(home() + "/missing.mp4", 3.0));
    EXPECT_FALSE(input_.isOpen());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "打来播放流失败，原因: " + std::to_string(AVERROR(ENOENT)));
}

TEST_F(DecoderInputTest, AnAbortedInputDoesNotOpen) {
    input_.abort();
    EXPECT_FALSE(input_.open(sampleFile("clip.mp4"), 3.0));
    EXPECT_FALSE(input_.isOpen());
}

// The camera is set up by the open and starts sending only when played, so its first pictures
// do not wait in the socket while the decoders open; a file plays from the open on.
TEST_F(DecoderInputTest, ALiveStreamStartsSendingOnlyWhenPlayed) {
    sim::RtspServer server(media_test::smallLiveStream());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(input_.open(server.url(), 3.0));
    EXPECT_TRUE(input_.isRtsp());
    EXPECT_GE(server.requestsReceived(sim::RtspRequest::Setup), 1);
    EXPECT_EQ(server.requestsReceived(sim::RtspRequest::Play), 0) << "set up, not playing";
    ASSERT_TRUE(input_.play());
    EXPECT_EQ(server.requestsReceived(sim::RtspRequest::Play), 1);
    AVPacket* packet = av_packet_alloc();
    EXPECT_GE(input_.read(packet), 0) << "the stream comes";
    av_packet_free(&packet);
    input_.close();
    EXPECT_FALSE(input_.play()) << "nothing to play once closed";
    server.stop();

    KSDecoderInput file([](const std::string&) {}, [] { return false; });
    ASSERT_TRUE(file.open(sampleFile("clip.mp4"), 3.0));
    EXPECT_TRUE(file.play());
}

// A file's bytes from memory, keeping where it is told that what plays now begins.
class MemorySource : public KSByteSource {
public:
    explicit MemorySource(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    int read(std::uint8_t* buffer, int size, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        if (position_ >= std::int64_t(bytes_.size())) return kEnd;
        const int n = int(std::min<std::int64_t>(size, std::int64_t(bytes_.size()) - position_));
        std::memcpy(buffer, bytes_.data() + position_, std::size_t(n));
        position_ += n;
        return n;
    }
    bool seek(std::int64_t offset) override {
        std::lock_guard lock(mutex_);
        if (offset < 0 || offset > std::int64_t(bytes_.size())) return false;
        position_ = offset;
        return true;
    }
    std::int64_t size() override { return std::int64_t(bytes_.size()); }
    std::string failure() const override { return {}; }
    void playingFrom(std::int64_t offset) override {
        std::lock_guard lock(mutex_);
        told_.push_back(offset);
    }
    std::vector<std::int64_t> told() const {
        std::lock_guard lock(mutex_);
        return told_;
    }

private:
    std::string bytes_;
    mutable std::mutex mutex_;
    std::int64_t position_ = 0;
    std::vector<std::int64_t> told_;
};

// The input keeps where the key frames it read begin, a bounded number of them, to tell the
// source where what plays now begins. Read to the end of a video with more key frames than it
// keeps, then from its start again: the key frames read again are kept (the farthest in time go,
// at the video's end), and the source hears each one as playing passes it.
TEST_F(DecoderInputTest, AfterASeekBackTheKeyFramesReadAgainAreKeptAndTold) {
    // Every picture a key frame, more of them than are kept.
    sim::SampleMediaOptions options;
    options.width = 64;
    options.height = 48;
    options.audio = false;
    options.gop = 1;
    options.faststart = true;
    options.seconds = (KSDecoderInput::kMostKeyFrames + 100) / 25.0;
    const std::string path = sampleFile("every-picture-a-key-frame.mp4", options);
    auto source = std::make_shared<MemorySource>(path);
    input_.setByteSource(source, [] { return false; });
    ASSERT_TRUE(input_.open("http://media.dashcam-cloud.example/static/key-frames.mp4", 3.0));
    const auto video = input_.streamsOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(video.size(), 1u);
    input_.setVideoStream(video[0]);
    input_.readTimes();
    input_.markReady();
    const double timeBase = av_q2d(input_.stream(video[0])->time_base);

    // Where each picture begins, by its time, as read to the end.
    std::map<double, std::int64_t> at;
    AVPacket* packet = av_packet_alloc();
    while (input_.read(packet) >= 0) {
        EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY);
        at[double(packet->pts) * timeBase] = packet->pos;
        av_packet_unref(packet);
    }
    ASSERT_GT(at.size(), KSDecoderInput::kMostKeyFrames + 50);
    const double last = at.rbegin()->first;
    input_.playing(last);
    ASSERT_FALSE(source->told().empty());
    EXPECT_EQ(source->told().back(), at.rbegin()->second) << "the last key frame read";

    // From the start again: ten pictures read, each one's own position told as it plays.
    ASSERT_TRUE(input_.seek(video[0], 0));
    std::vector<double> readAgain;
    for (int i = 0; i < 10 && input_.read(packet) >= 0; ++i) {
        readAgain.push_back(double(packet->pts) * timeBase);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ASSERT_EQ(readAgain.size(), 10u);
    EXPECT_NEAR(readAgain.front(), 0, 1e-6);
    for (const double t : readAgain) {
        SCOPED_TRACE(t);
        const std::size_t before = source->told().size();
        input_.playing(t);
        ASSERT_EQ(source->told().size(), before + 1) << "told where what plays now begins";
        EXPECT_EQ(source->told().back(), at[t]) << "the key frame of what plays, not another";
    }
    // The key frames kept from the first reading before the video's end still answer.
    const auto middle = std::next(at.begin(), std::ptrdiff_t(at.size() / 2));
    input_.playing(middle->first);
    EXPECT_EQ(source->told().back(), middle->second);
}

}  // namespace
