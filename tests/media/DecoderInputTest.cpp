#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "MediaFixtures.h"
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

}  // namespace
