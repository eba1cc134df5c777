/*
 * Drives a recorder through creating a file, starting, queueing packets and closing, then probes
 * the finished MP4 wherever one was made. Packets queued by the calling thread are taken by a
 * writer thread, so the tests poll the queue length before they judge what reached the file. The
 * order matters: a packet counts only between a successful start and the close, and a start needs
 * a file created first. The last two tests add pressure from a second thread and real packets from
 * an RTSP stream.
 */
#include "media/KSRecordMannger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KSMp4WriterFixtures.h"
#include "media/KSMediaPacket.h"
#include "media/MediaInfo_t.h"
#include "sim/rtsp/RtspServer.h"
#include "support/TestHome.h"

namespace {

class KSRecordManngerTest : public testing_support::TestHome {
protected:
    std::string file(const std::string& name) const { return home() + "/" + name; }
};

// Waits (a few seconds at most) until the writer has taken every queued packet.
bool writerIsIdle(KSRecordMannger& recorder) {
    // 500 looks with 10 ms between them give about 5 seconds before the wait counts as failed. A
    // count of zero says the queue is empty, not that the last packet is already in the file; the
    // tests call close() before they probe.
    for (int i = 0; i < 500; ++i) {
        if (recorder.waitingPacketCount() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// Sends packets in every state of the recorder. Only those queued while it records may show up, so
// the file must hold exactly the clip's 20 packets: the one sent before the start, the null one
// and the one sent after closing add nothing.
TEST_F(KSRecordManngerTest, WritesQueuedPacketsOnItsOwnThread) {
    auto clip = recorder_test::encodeVideo(160, 120, 25, 20);
    ASSERT_TRUE(clip.info.setFilePath(file("rec.mp4")));
    KSRecordMannger recorder;
    // Not started: packets are dropped.
    recorder.addMediaPacket(clip.packets[0]);
    EXPECT_EQ(recorder.waitingPacketCount(), 0u);
    EXPECT_FALSE(recorder.isRecording());

    ASSERT_TRUE(recorder.createFileWithMediaInfo(clip.info));
    recorder.startRecord();
    EXPECT_TRUE(recorder.isRecording());
    recorder.addMediaPacket(nullptr);
    for (const auto& p : clip.packets) recorder.addMediaPacket(p);
    ASSERT_TRUE(writerIsIdle(recorder));
    // The first close returns the path of the finished file; a second has no file to report and
    // returns nullopt.
    EXPECT_EQ(recorder.close(), file("rec.mp4"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.close(), std::nullopt);
    recorder.addMediaPacket(clip.packets[1]);  // closed: dropped

    auto p = recorder_test::probe(file("rec.mp4"));
    EXPECT_EQ(p.videoPackets, 20);
    EXPECT_EQ(p.decodedPictures, 20);
}

TEST_F(KSRecordManngerTest, ClosingEndsAWaitingWriterAndTheRecorderCanRecordAgain) {
    auto clip = recorder_test::encodeVideo(64, 48, 30, 3);
    KSRecordMannger recorder;
    // One recorder makes both files, so state left over from the first round would show in the
    // second. Only the path in the clip's info changes between rounds, and the same first packet
    // goes into both files.
    for (const char* name : {"first.mp4", "second.mp4"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(clip.info.setFilePath(file(name)));
        ASSERT_TRUE(recorder.createFileWithMediaInfo(clip.info));
        recorder.startRecord();
        recorder.startRecord();  // already running: one writer
        ASSERT_TRUE(recorder.isRecording());
        recorder.addMediaPacket(clip.packets[0]);
        ASSERT_TRUE(writerIsIdle(recorder));
        // The writer now waits for packets; closing wakes it and it ends.
        EXPECT_EQ(recorder.close(), file(name));
        EXPECT_FALSE(recorder.isRecording());
        // One packet was queued, so one must be read back, even though startRecord was called
        // twice.
        EXPECT_EQ(recorder_test::probe(file(name)).videoPackets, 1);
    }
}

TEST_F(KSRecordManngerTest, FailedCreationLeavesItClosed) {
    MediaInfo_t info = recorder_test::validVideoInfo(file("never.mp4"));
    // A frame rate of zero makes creation fail. With no file, startRecord must leave the recorder
    // stopped and close has no path to return.
    info.fps = 0;
    KSRecordMannger recorder;
    EXPECT_FALSE(recorder.createFileWithMediaInfo(info));
    recorder.startRecord();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.close(), std::nullopt);
}

TEST_F(KSRecordManngerTest, ClosingWhilePacketsArriveFromAnotherThread) {
    auto clip = recorder_test::encodeVideo(64, 48, 25, 10);
    ASSERT_TRUE(clip.info.setFilePath(file("busy.mp4")));
    KSRecordMannger recorder;
    ASSERT_TRUE(recorder.createFileWithMediaInfo(clip.info));
    recorder.startRecord();
    recorder.addMediaPacket(clip.packets[0]);
    // The first packet has been taken before the feeder starts, so the file does not depend on how
    // the threads are scheduled for its opening key frame.
    ASSERT_TRUE(writerIsIdle(recorder));
    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    // The feeder cycles through packets 0 to 9 and back to 0 until told to stop. It uses this
    // test's locals by reference, so it must be joined before they go. No ASSERT may stand between
    // here and the join: its early return would destroy a joinable thread, which terminates the
    // process.
    std::thread feeder([&] {
        for (int i = 0; !stop; i = (i + 1) % 10) {
            recorder.addMediaPacket(clip.packets[static_cast<std::size_t>(i)]);
            ++added;
        }
    });
    while (added < 200) std::this_thread::yield();
    // Closes while the feeder is still adding; stop is set only afterwards, so packets can arrive
    // before, during and after the close.
    const auto path = recorder.close();
    stop = true;
    feeder.join();
    EXPECT_EQ(path, file("busy.mp4"));
    auto p = recorder_test::probe(file("busy.mp4"));
    EXPECT_TRUE(p.opened) << "the file was finalised between two writes";
    EXPECT_TRUE(p.firstVideoPacketIsKey);
    // How many packets got in depends on timing, so the two counts are compared with each other
    // and not with a fixed number.
    EXPECT_EQ(p.decodedPictures, p.videoPackets);
}

TEST_F(KSRecordManngerTest, RecordsTheSimulatorsLiveStream) {
    sim::RtspServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;

    // Read the live stream as the player's decoder does and hand its packets to the recorder.
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    // Over TCP the media shares the RTSP connection, so no packet is lost on the way as could
    // happen with UDP.
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    ASSERT_GE(avformat_open_input(&input, server.url().c_str(), nullptr, &options), 0);
    av_dict_free(&options);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    const AVCodecParameters* vp = input->streams[video]->codecpar;
    const AVCodecParameters* ap = input->streams[audio]->codecpar;

    MediaInfo_t info{};
    info.videoValid = true;
    info.width = vp->width;
    info.height = vp->height;
    info.fps = static_cast<float>(av_q2d(input->streams[video]->avg_frame_rate));
    // An unknown average rate is 0/0, which av_q2d turns into NaN. The negated test catches NaN as
    // well as zero, where `fps <= 0` would let NaN through.
    if (!(info.fps > 0)) info.fps = static_cast<float>(av_q2d(input->streams[video]->r_frame_rate));
    ASSERT_TRUE(info.fillParameterSets(vp->extradata, static_cast<std::size_t>(vp->extradata_size)));
    info.audioValid = true;
    info.samples = ap->sample_rate;
    info.channels = ap->ch_layout.nb_channels;
    ASSERT_TRUE(info.fillAacInfo(ap->extradata, static_cast<std::size_t>(ap->extradata_size), ap->sample_rate,
                                 ap->ch_layout.nb_channels));
    ASSERT_TRUE(info.setFilePath(file("live.mp4")));

    KSRecordMannger recorder;
    ASSERT_TRUE(recorder.createFileWithMediaInfo(info));
    recorder.startRecord();
    int pictures = 0;  // from the first key frame on
    AVPacket* packet = av_packet_alloc();
    // The picture count is checked first, so nothing more is read once 30 are reached.
    while (pictures < 30 && av_read_frame(input, packet) >= 0) {
        auto p = std::make_shared<KSMediaPacket>();
        p->setData(platform::Data(packet->data, packet->data + packet->size));
        if (packet->stream_index == video) {
            const bool key = packet->flags == AV_PKT_FLAG_KEY;
            p->setType(key ? KSMediaPacket::kTypeH264KeyFrame : KSMediaPacket::kTypeH264Frame);
            // Video packets ahead of the first key frame go to the recorder but are not counted.
            // With two of them, 32 packets are handed over and 30 counted, and the file must hold
            // those 30.
            if (key || pictures > 0) ++pictures;
            recorder.addMediaPacket(p);
        } else if (packet->stream_index == audio) {
            p->setType(KSMediaPacket::kTypeAAC);
            recorder.addMediaPacket(p);
        }
        // Each successful read gives the packet a new reference, which must be dropped before the
        // next read or its buffer leaks.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // This also frees the codec parameters behind vp and ap; the checks below use the width kept
    // in info.
    avformat_close_input(&input);
    ASSERT_TRUE(writerIsIdle(recorder));
    EXPECT_EQ(recorder.close(), file("live.mp4"));
    server.stop();

    auto p = recorder_test::probe(file("live.mp4"));
    ASSERT_TRUE(recorder_test::isRecordingWithBothTracks(p));
    EXPECT_EQ(p.width, info.width);
    EXPECT_EQ(p.videoPackets, 30);
    EXPECT_GT(p.audioPackets, 10);
    EXPECT_TRUE(p.firstVideoPacketIsKey);
    EXPECT_EQ(p.decodedPictures, p.videoPackets) << "every picture decodes, from the first";
    EXPECT_EQ(p.decodedWidth, info.width);
}
