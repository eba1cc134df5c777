#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>
#include <tuple>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "MediaFixtures.h"
#include "media/KSAudioFrame.h"
#include "media/KSAudioRender.h"
#include "media/KSAudioRenderImp.h"
#include "media/KSDecoderModule.h"
#include "media/KSMediaPacket.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/Error.h"
#include "platform/Image.h"
#include "sim/rtsp/RtspServer.h"

namespace {

using media_test::ManualClock;
using media_test::MediaTest;
using media_test::RecordingDecoderDelegate;
using media_test::sampleFile;
using media_test::waitFor;

std::string clip() { return sampleFile("clip.mp4"); }

sim::SampleMediaOptions opts(std::function<void(sim::SampleMediaOptions&)> change) {
    sim::SampleMediaOptions o;
    change(o);
    return o;
}

std::shared_ptr<KSDecoderModule> openDecoder(const std::string& path,
                                             const std::shared_ptr<RecordingDecoderDelegate>& delegate = nullptr) {
    platform::Error error;
    auto d = KSDecoderModule::decoderWithStreamPath(path, &error);
    if (d && delegate) {
        d->setDelegate(delegate);
    }
    return d;
}

std::shared_ptr<KSVideoFrameYUV> videoFrame(double position) {
    auto f = std::make_shared<KSVideoFrameYUV>();
    f->setPosition(position);
    f->setWidth(2);
    f->setHeight(2);
    f->resizeYUVBuffer(6);
    return f;
}

class DecoderTest : public MediaTest {};

TEST(DecoderStreamTypeTest, ByAddress) {
    const std::pair<const char*, unsigned> cases[] = {
        {"rtsp://192.168.1.254/xxxx.mp4", 3}, {"HTTP://example/clip.mp4", 2}, {"https://a/b", 2},
        {"file:///tmp/a.mp4", 1},            {"/var/mobile/clip.mp4", 3},    {"", 3},
    };
    for (const auto& [address, type] : cases) {
        EXPECT_EQ(KSDecoderModule::streamType(address), type) << address;
    }
    EXPECT_EQ(KSDecoderModule::queueLimit(0), 256u);
    EXPECT_EQ(KSDecoderModule::queueLimit(1), 48u);
    EXPECT_EQ(KSDecoderModule::queueLimit(2), 80u);
    EXPECT_EQ(KSDecoderModule::queueLimit(3), 256u);
}

TEST_F(DecoderTest, OpensAFileAndDescribesIt) {
    auto d = openDecoder(clip());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->validVideo());
    EXPECT_TRUE(d->validAudio());
    EXPECT_TRUE(d->isH264Stream());
    EXPECT_EQ(d->frameWidth(), 640u);
    EXPECT_EQ(d->frameHeight(), 360u);
    EXPECT_DOUBLE_EQ(d->fps(), 25.0);
    EXPECT_EQ(d->sampleRate(), 44100.0);
    EXPECT_EQ(d->channels(), 2);
    EXPECT_NEAR(d->duration(), 2.0, 0.1);
    EXPECT_EQ(d->startTime(), 0.0);
    EXPECT_EQ(d->videoStreamFormatName(), "yuv420p");
    EXPECT_EQ(d->selectedAudioStream(), 0);
    EXPECT_EQ(d->maxBufferTime(), 0.5);
    EXPECT_EQ(d->url(), clip());
    EXPECT_EQ(d->type(), 3u) << "a plain path is treated like a live stream";
    EXPECT_FALSE(d->canSeek());
    EXPECT_FALSE(d->pasue());
    const nlohmann::json info = d->info();
    EXPECT_NE(info.value("format", "").find("mp4"), std::string::npos);
    ASSERT_TRUE(info.contains("video") && info["video"].is_array());
    EXPECT_NE(info["video"][0].get<std::string>().find("h264"), std::string::npos);
    EXPECT_EQ(info["video"][0].get<std::string>().rfind("Video: ", 0), std::string::npos);
    ASSERT_TRUE(info.contains("audio"));
    EXPECT_NE(info["audio"][0].get<std::string>().find("aac"), std::string::npos);
    EXPECT_TRUE(info.contains("bitrate"));

    d->close();
    d->close();  // a second close finds nothing open
    EXPECT_FALSE(d->validVideo());
    EXPECT_EQ(d->frameWidth(), 0u);
    EXPECT_EQ(d->duration(), 0.0);
    EXPECT_FALSE(d->videoStreamFormatName());
    EXPECT_EQ(d->startDecode(), 2) << "a closed decoder is not reused";
    EXPECT_FALSE(d->open(clip()));
}

TEST_F(DecoderTest, InputsThatCannotPlay) {
    platform::Error error;
    EXPECT_FALSE(KSDecoderModule::decoderWithStreamPath(home() + "/missing.mp4", &error));
    EXPECT_EQ(error, (platform::Error{"decoder", 1, ""}));
    const std::string text = home() + "/notes.mp4";
    ASSERT_TRUE(platform::writeFileAtomically(text, platform::dataFromString("not a video at all")));
    EXPECT_FALSE(KSDecoderModule::decoderWithStreamPath(text, nullptr));
    auto d = std::make_shared<KSDecoderModule>();
    EXPECT_EQ(d->startDecode(), 2) << "no input";
    EXPECT_EQ(d->duration(), 0.0);
}

TEST_F(DecoderTest, StreamsOfEveryShape) {
    // Cover art beside sound: the picture is no video stream.
    auto cover = openDecoder(sampleFile("cover.m4a", opts([](auto& o) {
        o.video = false;
        o.coverArt = true;
        o.seconds = 0.5;
    })));
    ASSERT_TRUE(cover);
    EXPECT_FALSE(cover->validVideo());
    EXPECT_TRUE(cover->validAudio());
    EXPECT_FALSE(cover->videoStreamFormatName());

    // A raw H.264 stream knows no duration.
    auto raw = openDecoder(sampleFile("raw.h264", opts([](auto& o) {
        o.audio = false;
        o.seconds = 0.5;
    })));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->duration(), KSDecoderModule::kUnknownDuration);
    EXPECT_FALSE(raw->validAudio());
    EXPECT_EQ(raw->selectedAudioStream(), -1);
}

TEST_F(DecoderTest, BufferingTimeByStreamType) {
    struct Case {
        std::string address;
        double asked, stored;
    };
    const Case cases[] = {
        {clip(), -1, 0}, {"file:" + clip(), 5, 3}, {clip(), 5, 5}, {"file:" + clip(), 2.5, 2.5},
    };
    for (const Case& c : cases) {
        auto d = openDecoder(c.address);
        ASSERT_TRUE(d) << c.address;
        d->setMaxBufferingTime(c.asked);
        EXPECT_EQ(d->maxBufferTime(), c.stored) << c.address << " " << c.asked;
    }
}

TEST_F(DecoderTest, FrameFormatFollowsThePictureLayout) {
    struct Case {
        std::string file;
        sim::SampleMediaOptions options;
        unsigned asked;
        bool answer;
        unsigned format;
    };
    auto small = [](std::function<void(sim::SampleMediaOptions&)> f) {
        return opts([&](auto& o) {
            o.audio = false;
            o.seconds = 0.2;
            f(o);
        });
    };
    const Case cases[] = {
        {"clip.mp4", {}, 0, true, 0},
        {"clip.mp4", {}, 1, true, 1},
        {"mjpeg.mkv", small([](auto& o) { o.videoCodec = "mjpeg"; }), 0, true, 0},      // yuvj420p
        {"yuv422.mkv", small([](auto& o) { o.pixelFormat = "yuv422p"; }), 0, false, 1},
        {"rgb.mkv", small([](auto& o) { o.videoCodec = "png"; }), 0, false, 1},
        {"audio.m4a", opts([](auto& o) { o.video = false; o.seconds = 0.3; }), 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " asks " + std::to_string(c.asked));
        auto d = openDecoder(sampleFile(c.file, c.options));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->setupVideoFrameFormat(c.asked), c.answer);
        EXPECT_EQ(d->currentVideoFormat(), c.format);
    }
}

// Feeds packets by hand to a decoder on a network address (whose decoding reports a broken
// packet with that packet).
class KeyFrameRuleTest : public DecoderTest {
protected:
    void SetUp() override {
        DecoderTest::SetUp();
        server_ = std::make_unique<media_test::HttpFolderServer>(std::filesystem::path(clip()).parent_path());
        delegate_ = std::make_shared<RecordingDecoderDelegate>();
        decoder_ = openDecoder(server_->url("clip.mp4"), delegate_);
        ASSERT_TRUE(decoder_);
        packets_ = media_test::videoPackets(clip());
        ASSERT_GE(packets_.size(), 50u);
        ASSERT_EQ(packets_[0]->flags, AV_PKT_FLAG_KEY);
        ASSERT_EQ(packets_[25]->flags, AV_PKT_FLAG_KEY);
        bad_ = media_test::alteredPacket(*packets_[25], AV_PKT_FLAG_KEY, true);
    }
    void TearDown() override {
        decoder_.reset();
        server_.reset();
        DecoderTest::TearDown();
    }
    void feed(const std::shared_ptr<AVPacket>& p, int times = 1) {
        for (int i = 0; i < times; ++i) decoder_->decodeVideo(p.get());
    }
    std::unique_ptr<media_test::HttpFolderServer> server_;
    std::shared_ptr<RecordingDecoderDelegate> delegate_;
    std::shared_ptr<KSDecoderModule> decoder_;
    std::vector<std::shared_ptr<AVPacket>> packets_;
    std::shared_ptr<AVPacket> bad_;
};

TEST_F(KeyFrameRuleTest, FiveBadKeyPacketsPassTheSixthEndsTheStream) {
    EXPECT_EQ(decoder_->type(), 2u);
    feed(packets_[0]);
    ASSERT_EQ(decoder_->queuedFrameCount(), 1u) << "a good key frame decodes";
    feed(bad_, 5);
    EXPECT_EQ(delegate_->endOfStream, 0);
    feed(packets_[25]);
    EXPECT_EQ(decoder_->queuedFrameCount(), 2u);
    feed(bad_, 5);
    EXPECT_EQ(delegate_->endOfStream, 0) << "a good key frame starts the count again";
    feed(bad_);
    EXPECT_EQ(delegate_->endOfStream, 1);
    EXPECT_TRUE(delegate_->logged("连续IFrame解码错误，将强行停止播放"));
    feed(bad_);
    EXPECT_EQ(delegate_->endOfStream, 2) << "every further failure reports again";
}

TEST_F(KeyFrameRuleTest, AfterABadKeyPacketOnlyKeyPacketsAreDecoded) {
    feed(packets_[0]);
    feed(bad_);
    for (int i = 26; i < 30; ++i) feed(packets_[i]);
    EXPECT_EQ(decoder_->queuedFrameCount(), 1u) << "frames after a broken key frame are skipped";
    // A key flag combined with another flag is no key packet: it is skipped too, and counts nothing.
    auto flagged = media_test::alteredPacket(*packets_[25], AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT, false);
    feed(flagged);
    EXPECT_EQ(decoder_->queuedFrameCount(), 1u);
    feed(packets_[25]);
    EXPECT_EQ(decoder_->queuedFrameCount(), 2u);
    feed(packets_[26]);
    EXPECT_EQ(decoder_->queuedFrameCount(), 3u) << "once a key frame decodes, the rest follows";
}

// During playback the present thread takes each picture as it comes, so the queue is often
// empty while a picture is on the screen: a snapshot then is of the last decoded picture.
TEST_F(KeyFrameRuleTest, ASnapshotOfAnEmptyQueueIsTheLastDecodedPicture) {
    EXPECT_FALSE(decoder_->snapShot()) << "nothing decoded yet";
    feed(packets_[0]);
    ASSERT_EQ(decoder_->queuedFrameCount(), 1u);
    decoder_->refreahBuffer();
    ASSERT_EQ(decoder_->queuedFrameCount(), 0u);
    const auto snap = decoder_->snapShot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(static_cast<unsigned>(snap->pixelWidth()), decoder_->frameWidth());
    decoder_->close();
    EXPECT_FALSE(decoder_->snapShot()) << "closed";
}

TEST_F(KeyFrameRuleTest, PicturesWithoutTimeStampsFollowOnFromTheLastOne) {
    ManualClock clock;
    decoder_->setClock(clock.source());
    for (int i = 0; i < 5; ++i) {
        auto p = media_test::alteredPacket(*packets_[static_cast<std::size_t>(i)], packets_[static_cast<std::size_t>(i)]->flags, false);
        p->pts = p->dts = AV_NOPTS_VALUE;
        feed(p);
    }
    ASSERT_EQ(decoder_->queuedFrameCount(), 5u);
    std::vector<double> shown;
    delegate_->onVideo = [&](const KSVideoFrameYUV& f) { shown.push_back(f.position()); };
    for (int i = 0; i < 5; ++i) {
        clock.now = clock.now + 1.0;
        decoder_->presentPass();
    }
    ASSERT_EQ(shown.size(), 5u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i], 0.04 * static_cast<double>(i), 1e-9) << "unknown, not a huge negative time";
    }
}

TEST_F(KeyFrameRuleTest, CollectedPacketsReachTheRecorderInOrder) {
    for (int i = 0; i < 3; ++i) {
        feed(packets_[static_cast<std::size_t>(i)]);
        decoder_->addH264Packet(packets_[static_cast<std::size_t>(i)].get());
    }
    EXPECT_FALSE(decoder_->isRecording());
    ASSERT_TRUE(decoder_->startRecord());
    EXPECT_TRUE(decoder_->isRecording());
    ASSERT_TRUE(waitFor([&] { return delegate_->packets().size() == 3; }, 5));
    const auto packets = delegate_->packets();
    EXPECT_EQ(packets[0]->type(), KSMediaPacket::kTypeH264KeyFrame);
    EXPECT_EQ(packets[1]->type(), KSMediaPacket::kTypeH264Frame);
    EXPECT_EQ(packets[0]->data().size(), static_cast<std::size_t>(packets_[0]->size));
    decoder_->stopRecord();
    EXPECT_FALSE(decoder_->isRecording());
    // The list keeps about the last ten seconds.
    decoder_->addH264Packet(packets_[3].get());  // placed at 0 s
    decoder_->checkRecordBufferDuration(10.5);
    for (std::size_t i = 4; i <= 30; ++i) feed(packets_[i]);
    decoder_->addH264Packet(packets_[30].get());  // placed at 1 s: kept
    decoder_->startRecord();
    // The feed hands packets on in order: once the kept one has come, a packet before it would have.
    const platform::Data kept(packets_[30]->data, packets_[30]->data + packets_[30]->size);
    ASSERT_TRUE(waitFor([&] {
        const auto got = delegate_->packets();
        return !got.empty() && got.back()->data() == kept;
    }, 5));
    EXPECT_EQ(delegate_->packets().size(), 4u) << "a packet more than ten seconds old is dropped";
}

TEST_F(DecoderTest, PresentPassesReportTimeEveryFifthPassWithoutPictures) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder(clip(), delegate);
    ASSERT_TRUE(d);
    std::vector<std::size_t> reportedAfter;
    for (std::size_t pass = 1; pass <= 20; ++pass) {
        const std::size_t before = delegate->timeReports().size();
        d->presentPass();
        if (delegate->timeReports().size() > before) reportedAfter.push_back(pass);
    }
    EXPECT_EQ(reportedAfter, (std::vector<std::size_t>{1, 6, 11, 16}));
    EXPECT_EQ(delegate->timeReports().front(), 0.0) << "the first report comes before any picture";
}

TEST_F(DecoderTest, PassPauseIsHalfAFrameWithATenMillisecondFloor) {
    auto video = openDecoder(clip());
    ASSERT_TRUE(video);
    EXPECT_DOUBLE_EQ(video->presentPass(), 0.02);
    // Sound only: no frame rate; the floor, never a division by zero.
    auto audio = openDecoder(sampleFile("audio.m4a", opts([](auto& o) {
        o.video = false;
        o.seconds = 0.3;
    })));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->fps(), 0.0);
    EXPECT_DOUBLE_EQ(audio->presentPass(), 0.01);
}

TEST_F(DecoderTest, LiveClockJumpsToTheNewestFrameAndCatchesUp) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder(clip(), delegate);  // a plain path: the live rules
    ASSERT_TRUE(d);
    ManualClock clock;
    d->setClock(clock.source());
    d->resetDateTime(*videoFrame(0.0));  // the clock reads 0.0 and stands still
    for (double p : {0.04, 0.08, 0.12, 1.24}) d->queueFrame(videoFrame(p));
    d->presentPass();
    EXPECT_EQ(delegate->videoFrames, 0) << "the answer uses the clock as read before the jump";
    EXPECT_TRUE(delegate->logged("直播流时间戳超过本地计时器1秒了"));
    for (int pass = 1; pass <= 4; ++pass) {
        d->presentPass();
        EXPECT_EQ(delegate->videoFrames, pass) << "one frame a pass";
    }
    EXPECT_EQ(delegate->videoPositions(), (std::vector<double>{0.04, 0.08, 0.12, 1.24}));
}

// The camera's stream keeps up on a device too slow to draw every picture: a picture whose next
// one is due as well is passed over (the sound between goes on), so a pass shows the newest due
// picture. A stream under the same live clock that is no network stream (a plain path) shows
// every picture, one a pass.
TEST_F(DecoderTest, TheCamerasStreamPassesOverLatePicturesAndOtherStreamsShowEveryOne) {
    sim::RtspServer server(media_test::smallLiveStream());
    ASSERT_TRUE(server.start());
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "the camera's stream" : "a plain path");
        auto delegate = std::make_shared<RecordingDecoderDelegate>();
        auto d = openDecoder(camera ? server.url() : clip(), delegate);
        ASSERT_TRUE(d);
        ManualClock clock;
        d->setClock(clock.source());
        const double start = clock.now;
        d->resetDateTime(*videoFrame(0.0));
        auto sound = std::make_shared<KSAudioFrame>();
        sound->setPosition(0.05);
        sound->setSamples(platform::Data(4, 0));
        const std::weak_ptr<KSAudioFrame> queuedSound = sound;
        const std::size_t held = d->queuedFrameCount();  // what the open decoded, at the head
        d->queueFrame(videoFrame(0.04));
        d->queueFrame(std::move(sound));
        for (double p : {0.08, 0.12, 0.16}) d->queueFrame(videoFrame(p));
        clock.now = start + 0.13;  // the last picture took a long time to draw
        d->presentPass();
        EXPECT_EQ(queuedSound.expired(), camera) << "the sound between the pictures goes on";
        using Shown = std::vector<double>;
        EXPECT_EQ(delegate->videoPositions(), camera ? Shown{0.12} : Shown{0.04});
        clock.now = start + 0.2;
        d->presentPass();
        EXPECT_EQ(delegate->videoPositions(), (camera ? Shown{0.12, 0.16} : Shown{0.04, 0.08}));
        EXPECT_EQ(d->queuedFrameCount(), camera ? 0u : 2u + held);
        d->close();
    }
    server.stop();
}

// Sound goes on at once: a pass hands on every audio frame at the head and then one picture,
// so a stream with more audio frames than two a picture interval keeps up.
TEST_F(DecoderTest, APassHandsOnTheWaitingSoundAndOnePicture) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder(clip(), delegate);
    ASSERT_TRUE(d);
    ManualClock clock;
    d->setClock(clock.source());
    d->resetDateTime(*videoFrame(0.0));
    clock.now = clock.now + 1.0;
    auto audio = [](double p) {
        auto f = std::make_shared<KSAudioFrame>();
        f->setPosition(p);
        f->setSamples(platform::Data(4, 0));
        return f;
    };
    d->queueFrame(audio(0.0));
    d->queueFrame(audio(0.02));
    d->queueFrame(audio(0.04));
    d->queueFrame(videoFrame(0.5));
    d->queueFrame(audio(0.06));
    d->queueFrame(videoFrame(0.54));
    d->queueFrame(videoFrame(5.0));  // not due: holds back what follows
    d->queueFrame(audio(0.08));
    d->presentPass();
    EXPECT_EQ(delegate->audioFrames, 3);
    EXPECT_EQ(delegate->videoFrames, 1);
    d->presentPass();
    EXPECT_EQ(delegate->audioFrames, 4);
    EXPECT_EQ(delegate->videoFrames, 2);
    d->presentPass();
    EXPECT_EQ(delegate->audioFrames, 4) << "sound behind a picture that is not due waits";
    EXPECT_EQ(delegate->videoFrames, 2);
    EXPECT_EQ(d->queuedFrameCount(), 2u);
}

TEST_F(DecoderTest, FileClockFollowsAHeadFrameThatDrifted) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + clip(), delegate);
    ASSERT_TRUE(d);
    ManualClock clock;
    d->setClock(clock.source());
    d->resetDateTime(*videoFrame(0.0));
    clock.now = clock.now + 1.7;  // the clock reads 1.7
    d->queueFrame(videoFrame(1.0));  // 0.7 s behind it
    d->queueFrame(videoFrame(1.04));
    d->presentPass();
    EXPECT_EQ(delegate->videoFrames, 1) << "reset to the frame, shown in the same pass";
    d->presentPass();
    EXPECT_EQ(delegate->videoFrames, 1) << "the clock now reads 1.0: 1.04 is not due";
    clock.now = clock.now + 0.45;  // 1.45: 0.41 ahead of 1.04, no reset
    d->presentPass();
    EXPECT_EQ(delegate->videoFrames, 2);
    d->queueFrame(videoFrame(1.08));
    d->presentPass();
    EXPECT_EQ(delegate->videoFrames, 3);
}

TEST_F(DecoderTest, PictureAheadOfTheSoundPullsTheSoundForward) {
    auto d = openDecoder(clip());
    ASSERT_TRUE(d);
    auto audio = KSAudioRender::shareInstance();
    ASSERT_TRUE(audio->setAudioFormat(8000, 1));
    for (int i = 0; i <= 10; ++i) {
        auto f = std::make_shared<KSAudioFrame>();
        f->setPosition(i * 0.1);
        f->setSamples(platform::Data(16, 1));
        audio->addAudioBuffer(f);
    }
    auto& imp = dynamic_cast<KSAudioRenderImp&>(*audio);
    d->checkAudioPosition(0.4);
    EXPECT_EQ(imp.waitingFrameCount(), 11u) << "0.4 s ahead is close enough";
    d->checkAudioPosition(0.6);
    EXPECT_EQ(imp.waitingFrameCount(), 5u) << "frames before 0.6 s are dropped";
    EXPECT_EQ(audio->playPosition(), 0.6);
}

TEST_F(DecoderTest, PlaysAFileToTheEndAndKeepsReportingTheEnd) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + sampleFile("short.mp4", opts([](auto& o) { o.seconds = 0.4; })), delegate);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->startDecode(), 0);
    EXPECT_EQ(d->startDecode(), 0) << "already running";
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream >= 3; }, 10));
    EXPECT_EQ(delegate->videoFrames, 10) << "every picture is shown before the end is reported";
    EXPECT_GT(delegate->audioFrames, 0);
    const auto positions = delegate->videoPositions();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    d->close();
    // Closing ends the reports: both threads have left (their last words are logged) when it returns.
    EXPECT_TRUE(delegate->logged("读取数据线程结束，是否正常结束:(1：正常结束  0：网络错误结束) 0"));
    EXPECT_TRUE(delegate->logged("送数据线程结束"));
}

// The present thread waits for frames instead of ticking, but keeps its pace: a stream whose
// pictures are all late is caught up one picture a pass, with half a frame interval after each.
TEST_F(DecoderTest, ThePresentThreadShowsLatePicturesHalfAFrameIntervalApart) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder(clip(), delegate);  // a plain path: the live rules, no reset to the head
    ASSERT_TRUE(d);
    ManualClock clock;
    d->setClock(clock.source());
    d->resetDateTime(*videoFrame(0.0));
    clock.now = clock.now + 100.0;  // every picture of the clip is long due
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> shown;
    delegate->onVideo = [&](const KSVideoFrameYUV&) {
        std::lock_guard lock(mutex);
        shown.push_back(std::chrono::steady_clock::now());
    };
    ASSERT_EQ(d->startDecode(), 0);
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 20));
    d->close();
    std::lock_guard lock(mutex);
    ASSERT_EQ(shown.size(), 50u);
    double closest = 1.0;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        closest = std::min(closest, std::chrono::duration<double>(shown[i] - shown[i - 1]).count());
    }
    EXPECT_GE(closest, 0.02) << "half of the clip's 25 fps frame interval";
}

// A consumer that stops taking frames for longer than the read time-out must not end a
// healthy stream: the time-out counts from after the wait for room in the queue.
TEST_F(DecoderTest, ASlowConsumerDoesNotEndAHealthyStream) {
    // Uncompressed pictures, each larger than the library's read buffer for files (32 KiB): every
    // read goes to the file, where the library asks whether to give up.
    const std::string file = sampleFile("uncompressed.mkv", opts([](auto& o) {
        o.width = 320;
        o.height = 180;
        o.videoCodec = "rawvideo";
        o.pixelFormat = "yuv420p";
        o.seconds = 3;
        o.audio = false;
    }));
    const auto packets = media_test::videoPackets(file);
    ASSERT_GT(packets.size(), KSDecoderModule::queueLimit(1) + 10u) << "more than fills the queue";
    for (const auto& packet : packets) {
        ASSERT_GT(packet->size, 32 * 1024);
    }
    ManualClock clock;  // outlives the decoder's threads
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + file, delegate);
    ASSERT_TRUE(d);
    d->setClock(clock.source());
    // Once the consumer is back, each picture shown moves the clock on by a little more than a
    // frame interval, so the next one is due. During a read the present thread can show no more
    // than the queue holds: the clock moves by far less than the read time-out meanwhile.
    constexpr double kStep = 0.05;
    ASSERT_LT((KSDecoderModule::queueLimit(1) + 10) * kStep, KSDecoderModule::kReadTimeout);
    delegate->onVideo = [&](const KSVideoFrameYUV&) { clock.now.fetch_add(kStep); };
    ASSERT_EQ(d->startDecode(), 0);
    // The clock stands still: the first picture never comes due, the queue fills, reading waits.
    ASSERT_TRUE(waitFor([&] { return d->isWaitingForRoom(); }, 20));
    EXPECT_GT(d->queuedFrameCount(), KSDecoderModule::queueLimit(1));
    EXPECT_EQ(delegate->videoFrames, 0);
    clock.now.fetch_add(10.0);  // the consumer was away for ten seconds
    // The stream plays on to the end of the file (time passes meanwhile).
    ASSERT_TRUE(waitFor(
        [&] {
            clock.tick();
            return delegate->endOfStream > 0;
        },
        20));
    d->close();
    EXPECT_FALSE(delegate->logged("读流数据超时"));
    EXPECT_EQ(delegate->videoFrames, static_cast<int>(packets.size())) << "every picture is shown";
}

// Large pictures fill the queue by their bytes long before its count: reading waits with a few
// 1080p pictures queued, not 48 (150 MB), and the stream then plays on to its end.
TEST_F(DecoderTest, AQueueOfLargePicturesIsBoundedByItsBytes) {
    const std::string file = sampleFile("large.mp4", opts([](auto& o) {
        o.width = 1920;
        o.height = 1080;
        o.seconds = 1;
        o.audio = false;
    }));
    const std::size_t pictureBytes = KSVideoFrameYUV::packedLength(1920, 1080);
    const std::size_t bound = KSDecoderModule::queueBytes(false);
    ASSERT_LT(bound / pictureBytes + 2, KSDecoderModule::queueLimit(1));
    ManualClock clock;  // outlives the decoder's threads
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + file, delegate);
    ASSERT_TRUE(d);
    d->setClock(clock.source());
    delegate->onVideo = [&](const KSVideoFrameYUV&) { clock.now.fetch_add(0.05); };
    ASSERT_EQ(d->startDecode(), 0);
    // The clock stands still: the first picture never comes due, the queue fills, reading waits.
    ASSERT_TRUE(waitFor([&] { return d->isWaitingForRoom(); }, 20));
    EXPECT_GT(d->queuedFrameCount() * pictureBytes, bound) << "full by its bytes";
    EXPECT_LE(d->queuedFrameCount(), bound / pictureBytes + 2) << "one read past the bound at most";
    clock.now.fetch_add(1.0);
    // Decoding 1080p pictures under the sanitizers on a busy machine is slow: the wait is for the
    // next picture (or the end), not for the whole clip at once.
    for (int shown = -1; delegate->endOfStream == 0;) {
        const bool moved = waitFor(
            [&] {
                clock.tick();
                return delegate->endOfStream > 0 || delegate->videoFrames > shown;
            },
            20);
        ASSERT_TRUE(moved) << "no picture for 20 s";
        shown = delegate->videoFrames;
    }
    d->close();
    EXPECT_EQ(delegate->videoFrames, 25) << "every picture is shown";
}

TEST_F(DecoderTest, FirstFrameThumbnail) {
    auto image = KSDecoderModule::getFirstFrame(clip());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 360);
    const auto p = image->pixel(5, 5);
    EXPECT_GT(p.r + p.g + p.b, 0) << "a picture, not black";
    EXPECT_FALSE(KSDecoderModule::getFirstFrame(sampleFile("audio.m4a", opts([](auto& o) {
        o.video = false;
        o.seconds = 0.3;
    }))));
    EXPECT_FALSE(KSDecoderModule::getFirstFrame(home() + "/missing.mp4"));
    // Pictures of other layouts (made as YUV frames here, as nobody chose a format) come out whole.
    const std::tuple<const char*, const char*, const char*> layouts[] = {{"rgb.mkv", "png", ""},
                                                                         {"yuv422.mkv", "libx264", "yuv422p"}};
    for (const auto& [name, codec, format] : layouts) {
        auto other = KSDecoderModule::getFirstFrame(sampleFile(name, opts([codec = codec, format = format](auto& o) {
            o.audio = false;
            o.seconds = 0.2;
            o.videoCodec = codec;
            o.pixelFormat = format;
        })));
        ASSERT_TRUE(other) << name;
        EXPECT_EQ(other->pixelWidth(), 640) << name;
    }
}

TEST_F(DecoderTest, RgbFramesAndSnapshots) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + clip(), delegate);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->snapShot()) << "nothing decoded yet";
    ASSERT_TRUE(d->setupVideoFrameFormat(1));
    ManualClock clock;
    d->setClock(clock.source());
    ASSERT_EQ(d->startDecode(), 0);
    // The queue may hold only sound for a while (the video decoder's threads hold the first
    // pictures back): a snapshot comes once a picture has been decoded.
    std::optional<platform::Image> snap;
    ASSERT_TRUE(waitFor([&] { return (snap = d->snapShot()).has_value(); }, 10));
    EXPECT_EQ(snap->pixelWidth(), 640);
    clock.now = clock.now + 0.5;
    ASSERT_TRUE(waitFor([&] { return delegate->rgbFrames > 0; }, 10));
    EXPECT_EQ(delegate->videoFrames, 0) << "RGB frames only";
    d->close();
    EXPECT_FALSE(d->snapShot());
}

TEST_F(DecoderTest, InterlacedPicturesAreDeinterlaced) {
    auto delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = openDecoder("file:" + sampleFile("interlaced.mp4", opts([](auto& o) {
        o.interlaced = true;
        o.audio = false;
        o.seconds = 0.2;
    })), delegate);
    ASSERT_TRUE(d);
    std::atomic<bool> checked{false}, interpolated{true};
    delegate->onVideo = [&](const KSVideoFrameYUV& f) {
        if (checked.exchange(true)) return;
        const std::uint8_t* y = f.pYUVBuffer();
        const std::int64_t w = f.width();
        for (std::int64_t row = 1; row + 1 < f.height(); row += 2) {
            for (std::int64_t x = 0; x < w; x += 37) {
                const int mean = (y[(row - 1) * w + x] + y[(row + 1) * w + x] + 1) / 2;
                if (y[row * w + x] != mean) interpolated = false;
            }
        }
    };
    ASSERT_EQ(d->startDecode(), 0);
    ASSERT_TRUE(waitFor([&] { return checked.load(); }, 10));
    EXPECT_TRUE(interpolated);
    // Closed here, joining both threads: left to the last release, the present thread could
    // drop the decoder itself after the process's exit had joined what was handed over, and
    // the delegate above reads this test's locals.
    d->close();
}

}  // namespace
