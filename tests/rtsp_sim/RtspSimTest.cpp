#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "sim/camera/CameraSim.h"
#include "sim/rtsp/RtspServer.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace {

int nalType(const platform::Data& d) {
    // The first NAL unit after a start code.
    for (std::size_t i = 0; i + 4 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return d[i + 3] & 0x1F;
    }
    return -1;
}

TEST(SampleMediaTest, EncodesAClipForStreaming) {
    sim::SampleMediaOptions o;
    o.width = 320;
    o.height = 180;
    o.seconds = 1.0;
    o.gop = 10;
    o.inBandParameterSets = true;
    std::string error;
    auto clip = sim::SampleMedia::encode(o, &error);
    ASSERT_TRUE(clip) << error;
    ASSERT_EQ(clip->video.size(), 25u);
    EXPECT_TRUE(clip->videoExtradata.empty()) << "parameter sets travel in the stream";
    for (std::size_t i = 0; i < clip->video.size(); ++i) {
        EXPECT_EQ(clip->video[i].key, i % 10 == 0) << i;
        EXPECT_NEAR(clip->video[i].pts, i / 25.0, 1e-9);
    }
    EXPECT_EQ(nalType(clip->video[0].data), 7) << "a key frame begins with its sequence parameter set";
    EXPECT_EQ(nalType(clip->video[10].data), 7);
    ASSERT_GE(clip->audioConfig.size(), 2u);
    EXPECT_EQ(clip->audioConfig[0], 0x12) << "AAC LC at 44.1 kHz";
    EXPECT_NEAR(clip->audio.size() * 1024.0 / 44100, 1.0, 0.05);
}

TEST(SampleMediaTest, RefusesWhatItCannotMake) {
    std::string error;
    sim::SampleMediaOptions o;
    o.width = 0;
    EXPECT_FALSE(sim::SampleMedia::encode(o, &error));
    EXPECT_FALSE(error.empty());
    o = {};
    o.videoCodec = "no-such-encoder";
    EXPECT_FALSE(sim::SampleMedia::encode(o, &error));
    EXPECT_NE(error.find("no-such-encoder"), std::string::npos);
    EXPECT_FALSE(sim::SampleMedia::writeFile("/nonexistent-folder/x.mp4", {}, &error));

    std::vector<std::string> args = {"--width", "1280", "--no-audio", "out.mp4", "--fps", "30"};
    sim::SampleMediaOptions parsed;
    ASSERT_TRUE(sim::SampleMedia::takeArguments(args, parsed, &error));
    EXPECT_EQ(parsed.width, 1280);
    EXPECT_EQ(parsed.fps, 30);
    EXPECT_FALSE(parsed.audio);
    EXPECT_EQ(args, std::vector<std::string>{"out.mp4"});
    std::vector<std::string> bad = {"--height", "tall"};
    EXPECT_FALSE(sim::SampleMedia::takeArguments(bad, parsed, &error));
}

TEST(SampleMediaTest, WritesAFileTheLibraryReadsBack) {
    const std::string dir = testing_support::makeTempDir("sample");
    const std::string path = dir + "/clip.mp4";
    sim::SampleMediaOptions o;
    o.seconds = 1.0;
    std::string error;
    ASSERT_TRUE(sim::SampleMedia::writeFile(path, o, &error)) << error;
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(avformat_open_input(&ctx, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    ASSERT_EQ(ctx->nb_streams, 2u);
    EXPECT_EQ(ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(ctx->streams[0]->codecpar->width, 640);
    EXPECT_EQ(ctx->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    EXPECT_NEAR(ctx->duration / 1e6, 1.0, 0.1);
    avformat_close_input(&ctx);
    std::filesystem::remove_all(dir);
}

// Reads the stream with the library, as any client would. A stream that stops sending fails
// the open or read in progress after 10 s instead of holding the test.
struct Client {
    AVFormatContext* ctx = nullptr;
    std::chrono::steady_clock::time_point deadline;
    void armDeadline() { deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); }
    static int interrupted(void* self) {
        return std::chrono::steady_clock::now() > static_cast<Client*>(self)->deadline ? 1 : 0;
    }
    explicit Client(const std::string& url) {
        AVDictionary* o = nullptr;
        av_dict_set(&o, "rtsp_transport", "tcp", 0);
        ctx = avformat_alloc_context();
        ctx->interrupt_callback = {&Client::interrupted, this};
        armDeadline();
        if (avformat_open_input(&ctx, url.c_str(), nullptr, &o) < 0 || avformat_find_stream_info(ctx, nullptr) < 0) {
            avformat_close_input(&ctx);
        }
        av_dict_free(&o);
    }
    ~Client() { avformat_close_input(&ctx); }
    // Packets until the stream ends (false) or `n` were read (true).
    bool read(int n) {
        AVPacket* p = av_packet_alloc();
        int got = 0;
        while (got < n && (armDeadline(), av_read_frame(ctx, p) >= 0)) {
            ++got;
            av_packet_unref(p);
        }
        av_packet_free(&p);
        return got == n;
    }
    // Reads until `n` pictures came (or the stream ends) and answers the last picture's time in
    // seconds (-1 without any).
    double readPictures(int n) {
        AVPacket* p = av_packet_alloc();
        double last = -1;
        for (int got = 0; got < n && (armDeadline(), av_read_frame(ctx, p) >= 0); av_packet_unref(p)) {
            if (p->stream_index != 0 || p->pts == AV_NOPTS_VALUE) continue;
            ++got;
            AVStream* st = ctx->streams[0];
            last = double(p->pts - (st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time)) * av_q2d(st->time_base);
        }
        av_packet_free(&p);
        return last;
    }
};

TEST(RtspServerTest, ServesTheCameraStreamUntilItIsEnded) {
    sim::RtspServerOptions options;
    options.media.seconds = 1.0;
    options.media.width = 320;
    options.media.height = 180;
    sim::RtspServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.url(), "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/xxxx.mp4");
    {
        Client client(server.url());
        ASSERT_TRUE(client.ctx);
        ASSERT_EQ(client.ctx->nb_streams, 2u);
        EXPECT_EQ(client.ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(client.ctx->streams[0]->codecpar->width, 320);
        EXPECT_EQ(client.ctx->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
        // One pass of the 1 s clip holds 25 pictures: past two passes, on a time line that goes on.
        EXPECT_GT(client.readPictures(2 * 25 + 5), 2.0) << "the clip loops on";
        EXPECT_EQ(server.activeStreams(), 1);
        server.endStream();
        EXPECT_FALSE(client.read(100000)) << "the stream ends";
    }
    Client again(server.url());
    ASSERT_TRUE(again.ctx) << "a new client gets a new stream";
    EXPECT_EQ(server.streamsStarted(), 2);
    EXPECT_FALSE(Client("rtsp://127.0.0.1:" + std::to_string(server.port()) + "/other.mp4").ctx);
    server.stop();
    EXPECT_FALSE(server.isRunning());
}

// camera-sim's control interface steers the stream.
TEST(RtspServerTest, TheCameraSimulatorsControlInterfaceSteersTheStream) {
    sim::CameraSim::Options camOptions;
    camOptions.controlPort = 0;
    sim::CameraSim camera(camOptions);
    ASSERT_TRUE(camera.start());
    sim::RtspServerOptions options;
    options.media.seconds = 0.5;
    options.media.width = 160;
    options.media.height = 96;
    options.media.audio = false;
    sim::RtspServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client control("127.0.0.1", camera.controlPort());
    auto post = [&](const std::string& path) {
        auto res = control.Post(path.c_str(), "", "text/plain");
        return res ? res->status : -1;
    };
    EXPECT_EQ(post("/control/stream/end"), 404) << "no stream wired yet";
    camera.setRtspUrl(server.url());
    camera.setStreamControls({[&] { server.endStream(); }, [&](std::chrono::milliseconds d) { server.stall(d); },
                              [&](int w, int h) { return server.setResolution(w, h); }});
    EXPECT_NE(camera.connectToMapping().find("192.168.1.254:554=127.0.0.1:" + std::to_string(server.port())),
              std::string::npos);
    EXPECT_EQ(post("/control/stream/size?width=0&height=0"), 400);
    EXPECT_EQ(post("/control/stream/size?width=128&height=80"), 200);
    {
        Client client(server.url());
        ASSERT_TRUE(client.ctx);
        EXPECT_EQ(client.ctx->streams[0]->codecpar->width, 128);
        EXPECT_EQ(post("/control/stream/stall?ms=100"), 200);
        EXPECT_TRUE(client.read(20)) << "a short stall, then the stream goes on";
        EXPECT_EQ(post("/control/stream/end"), 200);
        EXPECT_FALSE(client.read(100000));
    }
    camera.setStreamControls({});
    server.stop();
    camera.stop();
}

}  // namespace
