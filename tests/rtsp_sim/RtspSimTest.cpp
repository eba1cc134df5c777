/*
 * Checks the sample clip encoder, the RTSP server that streams such a clip, and the camera
 * simulator's control over that server, by reading files and streams back with FFmpeg over
 * loopback TCP. Two helpers open streams: `Client` opens, probes and reads in the test's own
 * thread, while `PendingOpen` opens on another thread so that the test can act while a request is
 * held or the stream stands still. `wire` joins a simulator to a started server. Its callbacks
 * refer to that server, so the tests clear them before the server goes away.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "sim/camera/CameraSim.h"
#include "sim/rtsp/RtspServer.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace {

// Finds the first 00 00 01 and answers the low five bits of the byte after it, the H.264 unit
// type: 0x67 gives 7. A four-byte start code 00 00 00 01 is found one position later by the same
// test. The loop bound asks for one more byte after the header; without a match the answer is -1.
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
    // With the parameter sets in the stream, the extradata stays empty and key frames carry the
    // sets themselves; both are checked below.
    o.inBandParameterSets = true;
    std::string error;
    auto clip = sim::SampleMedia::encode(o, &error);
    ASSERT_TRUE(clip) << error;
    // One second at the default 25 pictures per second, so the times checked below are 1/25 s
    // apart.
    ASSERT_EQ(clip->video.size(), 25u);
    EXPECT_TRUE(clip->videoExtradata.empty()) << "parameter sets travel in the stream";
    for (std::size_t i = 0; i < clip->video.size(); ++i) {
        // A group of 10 puts the key frames at pictures 0, 10 and 20.
        EXPECT_EQ(clip->video[i].key, i % 10 == 0) << i;
        EXPECT_NEAR(clip->video[i].pts, i / 25.0, 1e-9);
    }
    EXPECT_EQ(nalType(clip->video[0].data), 7) << "a key frame begins with its sequence parameter set";
    // The second key frame carries the set again, so a decoder can start there and not just at the
    // clip's head.
    EXPECT_EQ(nalType(clip->video[10].data), 7);
    ASSERT_GE(clip->audioConfig.size(), 2u);
    // 0x12 is 00010 010 in bits: object type 2 (AAC LC), then the first three bits of the
    // frequency index 0100, which stands for 44.1 kHz. The index's last bit is in the next byte,
    // hence the size check of at least 2.
    EXPECT_EQ(clip->audioConfig[0], 0x12) << "AAC LC at 44.1 kHz";
    // An AAC frame holds 1024 samples, so a second is about 43 frames; the margin lets 41 to 45
    // pass.
    EXPECT_NEAR(clip->audio.size() * 1024.0 / 44100, 1.0, 0.05);
}

TEST(SampleMediaTest, RefusesWhatItCannotMake) {
    std::string error;
    sim::SampleMediaOptions o;
    o.width = 0;
    EXPECT_FALSE(sim::SampleMedia::encode(o, &error));
    EXPECT_FALSE(error.empty());
    // Back to the defaults, so that the zero width cannot be the reason for the next refusal.
    o = {};
    o.videoCodec = "no-such-encoder";
    EXPECT_FALSE(sim::SampleMedia::encode(o, &error));
    EXPECT_NE(error.find("no-such-encoder"), std::string::npos);
    // The options are the defaults here, which leaves the missing folder as the reason to fail.
    EXPECT_FALSE(sim::SampleMedia::writeFile("/nonexistent-folder/x.mp4", {}, &error));

    // Options stand on both sides of a plain argument. `--no-audio` takes no value, so it must not
    // swallow `out.mp4`, and the plain argument has to be what is left in `args`.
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
    // Only the length was set above, so this is the default width.
    EXPECT_EQ(ctx->streams[0]->codecpar->width, 640);
    EXPECT_EQ(ctx->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    // The container's duration is in microseconds (AV_TIME_BASE units).
    EXPECT_NEAR(ctx->duration / 1e6, 1.0, 0.1);
    avformat_close_input(&ctx);
    std::filesystem::remove_all(dir);
}

// The camera simulator's stream controls, wired to a stream server as the camera-sim executable does.
void wire(sim::CameraSim& camera, sim::RtspServer& server) {
    // The address is read once, here, and it contains the port, so the server has to be started
    // before it is wired. The callbacks below keep references to the server and must be cleared
    // before it is destroyed.
    camera.setRtspUrl(server.url());
    camera.setStreamControls({[&] { server.endStream(); }, [&](std::chrono::milliseconds d) { server.stall(d); },
                              [&](int w, int h) { return server.setResolution(w, h); },
                              [&](bool on) { server.setOnAir(on); },
                              [&](const std::string& request, bool on) {
                                  // An unknown request name gives no value; the callback then
                                  // answers false and holds nothing, which the control interface
                                  // reports as status 400.
                                  const auto r = sim::RtspServer::requestNamed(request);
                                  if (r) server.holdRequests(*r, on);
                                  return r.has_value();
                              },
                              [&](bool shared) { server.setShared(shared); }});
}

// Reads the stream with the library, as any client would. A stream that stops sending fails
// the open or read in progress after 10 s instead of holding the test.
struct Client {
    // Null when the open or the probe failed. Tests check it before they read, since the read
    // methods use it as it is.
    AVFormatContext* ctx = nullptr;
    std::chrono::steady_clock::time_point deadline;
    // Called before the open and again before each packet, so the 10 s limit one wait and not the
    // whole reading: a long read may go on as long as packets keep coming.
    void armDeadline() { deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); }
    // FFmpeg polls this during blocking network calls; a nonzero answer aborts the call with an
    // error.
    static int interrupted(void* self) {
        return std::chrono::steady_clock::now() > static_cast<Client*>(self)->deadline ? 1 : 0;
    }
    explicit Client(const std::string& url) {
        AVDictionary* o = nullptr;
        // Media then travels inside the RTSP connection itself, without UDP ports of its own.
        av_dict_set(&o, "rtsp_transport", "tcp", 0);
        // Allocated by hand because the callback must be in place before the open starts to block.
        // It keeps this object's address, so a Client has to stay where it was built.
        ctx = avformat_alloc_context();
        ctx->interrupt_callback = {&Client::interrupted, this};
        armDeadline();
        // The open and the probe share one deadline. A failed open has already freed the context
        // and set it to null, and closing null does nothing; after a failed probe the close below
        // frees it. Either way `ctx` ends up null.
        if (avformat_open_input(&ctx, url.c_str(), nullptr, &o) < 0 || avformat_find_stream_info(ctx, nullptr) < 0) {
            avformat_close_input(&ctx);
        }
        // The open leaves the entries it did not use in the dictionary, which stays ours to free.
        av_dict_free(&o);
    }
    ~Client() { avformat_close_input(&ctx); }
    // Packets until the stream ends (false) or `n` were read (true).
    bool read(int n) {
        AVPacket* p = av_packet_alloc();
        int got = 0;
        // The comma operator renews the deadline before each packet. Packets of both streams count
        // here, and any failed read ends the loop, a passed deadline included.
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
        // The unref sits in the loop's step so that a skipped packet is released by `continue` as
        // well.
        for (int got = 0; got < n && (armDeadline(), av_read_frame(ctx, p) >= 0); av_packet_unref(p)) {
            // Stream 0 is the video. Packets of other streams, or without a time, do not count
            // towards `n`.
            if (p->stream_index != 0 || p->pts == AV_NOPTS_VALUE) continue;
            ++got;
            AVStream* st = ctx->streams[0];
            // Time since the stream's start: with a time base of 1/90000, a pts of 189000 and a
            // start of 9000 give 2.0 s.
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
        // The block closes this client before the next one opens, so the second stream counted
        // below belongs to a new connection.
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
        // Far more packets than can come once the stream is ended, so `read` stops on a failed
        // read and not on its count.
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
        // -1 stands for no HTTP answer at all, which no expected status can match.
        return res ? res->status : -1;
    };
    EXPECT_EQ(post("/control/stream/end"), 404) << "no stream wired yet";
    wire(camera, server);
    EXPECT_NE(camera.connectToMapping().find("192.168.1.254:554=127.0.0.1:" + std::to_string(server.port())),
              std::string::npos);
    EXPECT_EQ(post("/control/stream/size?width=0&height=0"), 400);
    // Sent before the client opens, so the stream it is given has the new width and not the 160 of
    // the options.
    EXPECT_EQ(post("/control/stream/size?width=128&height=80"), 200);
    {
        Client client(server.url());
        ASSERT_TRUE(client.ctx);
        EXPECT_EQ(client.ctx->streams[0]->codecpar->width, 128);
        // Well below the client's 10 s deadline, so the pause delays a read without failing it.
        EXPECT_EQ(post("/control/stream/stall?ms=100"), 200);
        EXPECT_TRUE(client.read(20)) << "a short stall, then the stream goes on";
        EXPECT_EQ(post("/control/stream/end"), 200);
        EXPECT_FALSE(client.read(100000));
    }
    // The controls refer to `server`, which was declared after `camera` and is therefore destroyed
    // first.
    camera.setStreamControls({});
    server.stop();
    camera.stop();
}

// Opens the stream without probing it (no packets needed), on a thread of its own; the open
// gives up when `cancel` is set.
struct PendingOpen {
    // Declared before `result`, so it outlives the future. An opened context also keeps a pointer
    // to it, so callers must close the context while this object still exists.
    std::atomic<bool> cancel{false};
    std::future<AVFormatContext*> result;
    explicit PendingOpen(const std::string& url) {
        // `std::launch::async` makes the open start at once; a deferred one would run only inside
        // `get()`, and the test would wait for a request that was never sent. The address is
        // copied because the thread may outlast the argument.
        result = std::async(std::launch::async, [this, url]() -> AVFormatContext* {
            AVFormatContext* ctx = avformat_alloc_context();
            ctx->interrupt_callback.callback = [](void* c) { return static_cast<std::atomic<bool>*>(c)->load() ? 1 : 0; };
            ctx->interrupt_callback.opaque = &cancel;
            AVDictionary* o = nullptr;
            av_dict_set(&o, "rtsp_transport", "tcp", 0);
            const int r = avformat_open_input(&ctx, url.c_str(), nullptr, &o);
            av_dict_free(&o);
            // A failed open has already freed the context, so there is nothing to close.
            return r < 0 ? nullptr : ctx;
        });
    }
    ~PendingOpen() {
        // Set before waiting: the open may be stuck on a held request, and `result.get()` would
        // then wait with it.
        cancel = true;
        // The future is no longer valid once `get()` has been called, and the context then belongs
        // to the caller. Otherwise it is closed here, where null is harmless.
        if (result.valid()) {
            AVFormatContext* ctx = result.get();
            avformat_close_input(&ctx);
        }
    }
    // A wait of zero only looks. Valid only before `get()`, which empties the future.
    bool answered() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    AVFormatContext* get() {
        // Blocks until the open is over and can be called once. The caller takes over the context,
        // or gets null when the open failed.
        AVFormatContext* ctx = result.get();
        return ctx;
    }
};

std::string requestName(const testing::TestParamInfo<sim::RtspRequest>& info) {
    // Indexed by the enum's value, so the order here has to follow the enum's.
    static const char* const names[] = {"Describe", "Setup", "Play"};
    return names[static_cast<int>(info.param)];
}

// A camera that accepts the connection and then never answers a request of the stream's set-up.
class RtspHoldTest : public testing::TestWithParam<sim::RtspRequest> {};

TEST_P(RtspHoldTest, AHeldRequestIsAnsweredOnlyWhenReleased) {
    sim::RtspServerOptions options;
    options.media.seconds = 0.5;
    options.media.width = 160;
    options.media.height = 96;
    sim::RtspServer server(options);
    ASSERT_TRUE(server.start());
    const sim::RtspRequest held = GetParam();
    // Held before the client starts, so that the request cannot be answered first.
    server.holdRequests(held, true);
    PendingOpen open(server.url());
    // Once the server has the request in hand, an unanswered open means that it is being held and
    // not that the client has yet to send it.
    ASSERT_TRUE(server.waitForHeldRequests(held, 1, std::chrono::seconds(30)));
    EXPECT_FALSE(open.answered()) << "the client waits for an answer that does not come";
    // PLAY is the last of the three requests and counts as received even while held: 1 when PLAY
    // itself is held, 0 when DESCRIBE or SETUP keeps the client from getting that far.
    EXPECT_EQ(server.requestsReceived(sim::RtspRequest::Play), held == sim::RtspRequest::Play ? 1 : 0)
        << "nothing after the held request";
    server.holdRequests(held, false);
    AVFormatContext* ctx = open.get();
    ASSERT_NE(ctx, nullptr) << "released, the request is answered and the set-up goes on";
    EXPECT_EQ(server.requestsReceived(sim::RtspRequest::Play), 1);
    avformat_close_input(&ctx);

    // A server that stops lets go of the requests it holds.
    server.holdRequests(held, true);
    PendingOpen never(server.url());
    ASSERT_TRUE(server.waitForHeldRequests(held, 1, std::chrono::seconds(30)));
    // Has to come before `never.get()`, which would otherwise wait for an answer that is still
    // held.
    server.stop();
    EXPECT_FALSE(never.get()) << "the connection is closed instead";
}

INSTANTIATE_TEST_SUITE_P(Requests, RtspHoldTest,
                         testing::Values(sim::RtspRequest::Describe, sim::RtspRequest::Setup, sim::RtspRequest::Play),
                         requestName);

// As a live camera: nothing leaves before the client's PLAY (no pictures gather for it), the
// stream starts at a key frame, and the send log lists the pictures in the order they left.
TEST(RtspServerTest, PicturesLeaveOnlyOnceTheClientPlays) {
    const std::string dir = testing_support::makeTempDir("sends");
    sim::RtspServerOptions options;
    options.media.seconds = 1.0;
    options.media.width = 160;
    options.media.height = 96;
    options.sendLog = dir + "/sent.txt";
    sim::RtspServer server(options);
    ASSERT_TRUE(server.start());
    // Reads the log afresh on each call and keeps the first number of each line, the picture's,
    // dropping the time. A log that cannot be opened counts as empty.
    auto sends = [&] {
        std::vector<long> numbers;
        if (std::FILE* f = std::fopen(options.sendLog.c_str(), "r")) {
            long n = 0;
            long long ns = 0;
            while (std::fscanf(f, "%ld %lld", &n, &ns) == 2) numbers.push_back(n);
            std::fclose(f);
        }
        return numbers;
    };
    // PLAY is the last request of the set-up, so holding it stops the client at the point where
    // the stream is ready but not started.
    server.holdRequests(sim::RtspRequest::Play, true);
    PendingOpen open(server.url());
    ASSERT_TRUE(server.waitForHeldRequests(sim::RtspRequest::Play, 1, std::chrono::seconds(30)));
    EXPECT_TRUE(sends().empty()) << "the stream is prepared, but no picture has left before PLAY";
    server.holdRequests(sim::RtspRequest::Play, false);
    AVFormatContext* ctx = open.get();
    ASSERT_NE(ctx, nullptr);
    AVPacket* p = av_packet_alloc();
    bool firstIsKey = false;
    // The clip has sound too, so only video packets are counted. Thirty pictures are more than the
    // 25 of one pass, which takes the log past the point where the clip starts over.
    for (int pictures = 0; pictures < 30;) {
        ASSERT_GE(av_read_frame(ctx, p), 0);
        if (ctx->streams[p->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (pictures++ == 0) firstIsKey = (p->flags & AV_PKT_FLAG_KEY) != 0;
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&ctx);
    EXPECT_TRUE(firstIsKey) << "the client's first picture is a key frame";
    const std::vector<long> sent = sends();
    // There may be more than 30, as the server can be ahead of what the client has read.
    ASSERT_GE(sent.size(), 30u) << "every picture the client read was logged as it left";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The numbers start over with the clip: entry 24 is picture 24, entry 25 is picture 0.
        EXPECT_EQ(sent[i], static_cast<long>(i % 25)) << "the clip's pictures in order, from its key frame on; at " << i;
    }
    server.stop();
    std::filesystem::remove_all(dir);
}

// The camera's one stream: a second client comes in where the stream is, between key frames.
TEST(RtspServerTest, ASecondClientJoinsTheSharedStreamBetweenKeyFrames) {
    sim::RtspServerOptions options;
    options.media.seconds = 2.0;
    options.media.width = 160;
    options.media.height = 96;
    options.media.audio = false;
    // At 25 pictures per second the key frames are a second apart; five pictures in, the next one
    // is still 20 pictures away.
    options.media.gop = 25;
    sim::RtspServer server(options);
    ASSERT_TRUE(server.start());
    server.setShared(true);
    Client first(server.url());
    ASSERT_TRUE(first.ctx);
    // The first client is some pictures into the group; the stream then holds still while the
    // second one joins, so it cannot reach the next key frame first.
    AVPacket* p = av_packet_alloc();
    for (int pictures = 0; pictures < 5;) {
        ASSERT_GE(av_read_frame(first.ctx, p), 0);
        // Adds 1 for a video packet and 0 for another.
        pictures += p->stream_index == 0;
        av_packet_unref(p);
    }
    server.stall(std::chrono::minutes(5));
    // `PendingOpen` because it does not probe: `Client` would wait for packets that the stall
    // holds back, and give up at its deadline.
    PendingOpen second(server.url());
    AVFormatContext* ctx = second.get();
    ASSERT_NE(ctx, nullptr);
    // A stall of zero ends the long one; without it the reads below would find nothing to read.
    server.stall(std::chrono::milliseconds(0));
    int video = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
    }
    ASSERT_GE(video, 0);
    bool firstIsKey = true;
    // Skips to the first video packet and looks at that one alone, since a later one may well be a
    // key frame.
    for (;;) {
        ASSERT_GE(av_read_frame(ctx, p), 0);
        if (p->stream_index == video) {
            firstIsKey = (p->flags & AV_PKT_FLAG_KEY) != 0;
            av_packet_unref(p);
            break;
        }
        av_packet_unref(p);
    }
    EXPECT_FALSE(firstIsKey) << "the late client starts between key frames";
    EXPECT_EQ(server.streamsStarted(), 1) << "both clients watch the one stream";
    EXPECT_EQ(server.activeStreams(), 1);
    av_packet_free(&p);
    avformat_close_input(&ctx);
}

// The camera streams in recording mode only: playback mode and the firmware update take the
// stream off the air, recording mode brings it back.
TEST(RtspServerTest, TheStreamIsOnTheAirOnlyInRecordingMode) {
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
    wire(camera, server);
    httplib::Client commands("127.0.0.1", camera.httpPort());
    auto mode = [&](const std::string& m) {
        auto res = commands.Get(("/?custom=1&cmd=3001&par=" + m).c_str());
        // The command counts as done only with an HTTP 200 and a status of 0 in the body, so a
        // refusal in the body fails the test as well.
        return res && res->status == 200 && res->body.find("<Status>0</Status>") != std::string::npos;
    };
    for (const std::string off : {"2", "3"}) {
        SCOPED_TRACE("mode " + off);
        // Opened while the stream is on the air, to show that the change of mode ends a running
        // stream and does not just refuse new ones.
        Client watching(server.url());
        ASSERT_TRUE(watching.ctx);
        ASSERT_TRUE(watching.read(5));
        ASSERT_TRUE(mode(off));
        EXPECT_FALSE(server.isOnAir());
        EXPECT_FALSE(watching.read(100000)) << "the stream being played ends";
        EXPECT_FALSE(Client(server.url()).ctx) << "no new stream either";
        // Also needed by the loop's next pass, which opens its client in recording mode.
        ASSERT_TRUE(mode("1"));
        EXPECT_TRUE(server.isOnAir());
        Client back(server.url());
        ASSERT_TRUE(back.ctx) << "back in recording mode, the stream is there again";
        EXPECT_TRUE(back.read(5));
    }
    // Changes of the state made through the simulator itself count as well.
    camera.updateState([](sim::CameraState& s) { s.mode = 2; });
    EXPECT_FALSE(server.isOnAir());
    camera.updateState([](sim::CameraState& s) { s.mode = 1; });
    EXPECT_TRUE(server.isOnAir());

    // The control interface reaches the other switches.
    httplib::Client control("127.0.0.1", camera.controlPort());
    auto post = [&](const std::string& path) {
        auto res = control.Post(path.c_str(), "", "text/plain");
        return res ? res->status : -1;
    };
    // Only the requests that `requestNamed` knows can be held; TEARDOWN is not among them.
    EXPECT_EQ(post("/control/stream/hold?request=TEARDOWN&on=1"), 400);
    // Written in small letters here and in capitals when released below: both name the same
    // request.
    EXPECT_EQ(post("/control/stream/hold?request=describe&on=1"), 200);
    {
        PendingOpen open(server.url());
        ASSERT_TRUE(server.waitForHeldRequests(sim::RtspRequest::Describe, 1, std::chrono::seconds(30)));
        EXPECT_EQ(post("/control/stream/hold?request=DESCRIBE&on=0"), 200);
        AVFormatContext* ctx = open.get();
        // Not an ASSERT, as the close below accepts null.
        EXPECT_NE(ctx, nullptr);
        avformat_close_input(&ctx);
    }
    // Sharing itself is shown by the joining test above; here, that the switch reaches it.
    EXPECT_EQ(post("/control/stream/shared?on=1"), 200);
    EXPECT_TRUE(server.isShared());
    EXPECT_EQ(post("/control/stream/shared?on=0"), 200);
    EXPECT_FALSE(server.isShared());
    // Cleared before the server stops, so that the simulator no longer calls into it.
    camera.setStreamControls({});
    server.stop();
    camera.stop();
}

}  // namespace
