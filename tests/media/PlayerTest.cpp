/*
 * Plays sample files, an HTTP address and a simulated RTSP camera through KSMediaPlayer and checks
 * what comes out at the other end. Pictures land in a recording view, sound in a captured sink,
 * and time, end and log reports in a recording delegate; tests wait on these because playback goes
 * on in the background after play() returns. LiveStreamTest adds the camera, and StalledOpenTest
 * has it hold back an answer while a stream opens. Throughout, the player must be stopped before
 * it is released, and released before the server or the base fixture goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include <nlohmann/json.hpp>

#include "MediaFixtures.h"
#include "media/KSAudioRender.h"
#include "media/KSAudioRenderImp.h"
#include "media/KSDecoderModule.h"
#include "media/KSMediaPacket.h"
#include "media/KSMediaPlayer.h"
#include "media/KSRecorderInterface.h"
#include "media/MediaInfo_t.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkMap.h"
#include "sim/rtsp/RtspServer.h"

namespace {

using media_test::MediaTest;
using media_test::RecordingPlayerDelegate;
using media_test::RecordingView;
using media_test::sampleFile;
using media_test::waitFor;

// Starts from the default options and lets the caller change some of them, so a test spells out
// just what differs. The function must not be empty, since calling an empty std::function throws.
sim::SampleMediaOptions playerOpts(std::function<void(sim::SampleMediaOptions&)> change) {
    sim::SampleMediaOptions o;
    change(o);
    return o;
}

// Takes the place of a real recorder and writes no file: it keeps the stream description it was
// given and counts packets. The description is guarded by the mutex and the flags are atomic, so a
// test can look while another thread is calling in.
class FakeRecorder : public KSRecorderInterface {
public:
    bool createFileWithMediaInfo(const MediaInfo_t& info) override {
        std::lock_guard lock(mutex);
        info_ = info;
        open_ = true;
        return true;
    }
    // Has an effect only after createFileWithMediaInfo; with no file open, isRecording() stays
    // false.
    void startRecord() override { running_ = open_.load(); }
    void addMediaPacket(std::shared_ptr<KSMediaPacket> packet) override {
        if (packet) ++packets;
    }
    // Hands the path back once. A second close finds open_ already false and returns nothing, and
    // running_ is cleared in either case.
    std::optional<std::string> close() override {
        std::lock_guard lock(mutex);
        running_ = false;
        if (!open_) return std::nullopt;
        open_ = false;
        return std::string(info_.szFilePath);
    }
    bool isRecording() const override { return running_; }
    // Returns a copy taken under the lock, so the caller can read it at leisure.
    MediaInfo_t info() {
        std::lock_guard lock(mutex);
        return info_;
    }
    std::atomic<int> packets{0};

private:
    std::mutex mutex;
    MediaInfo_t info_{};
    std::atomic<bool> open_{false}, running_{false};
};

// Gives each test a fresh view, delegate and player. The delegate is attached before any play, so
// even the reports of a failed open are recorded.
class PlayerTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        view_ = std::make_shared<RecordingView>();
        delegate_ = std::make_shared<RecordingPlayerDelegate>();
        player_ = KSMediaPlayer::initWithRenderView(view_);
        player_->setDelegate(delegate_);
    }
    void TearDown() override {
        // The player goes first, while the factory and everything the base class set up are still
        // in place.
        releasePlayer();
        KSRecorderInterface::setFactory(nullptr);
        MediaTest::TearDown();
    }
    // Stopped before it is let go: a decoder thread handing on a report holds the player, and
    // were the last hold let go there, the player would end on that thread, which could then
    // outlive the test and run into the process's exit (the app's orderly end joins it first).
    void releasePlayer() {
        if (player_) player_->stop();
        player_.reset();
    }
    // Looks for a sample louder than 1000 out of 32767, which silence does not reach but the test
    // tone does. It searches a copy, because the sink may still be receiving samples.
    bool soundArrived() {
        const auto samples = captured_->copy();
        return std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) > 1000; });
    }
    std::shared_ptr<RecordingView> view_;
    std::shared_ptr<RecordingPlayerDelegate> delegate_;
    std::shared_ptr<KSMediaPlayer> player_;
};

TEST_F(PlayerTest, PlaysAFileIntoTheViewAndTheSpeaker) {
    player_->setUrl(sampleFile("clip.mp4"));
    ASSERT_TRUE(player_->play());
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_TRUE(player_->play()) << "already playing";
    // play() has already sized the view when it returns, and the second call above added no
    // further entry.
    EXPECT_EQ(view_->sizes(), (std::vector<std::pair<int, int>>{{640, 360}})) << "sized once, by one decoder";
    EXPECT_EQ(view_->layerScale(), 2.0f);
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream > 0; }, 15));
    EXPECT_FALSE(delegate_->offMainThread) << "time and end reports arrive on the main thread";
    const auto draws = view_->draws();
    // Two seconds at 25 pictures a second make about 50; asking for 45 leaves room for a few that
    // are not drawn.
    EXPECT_GE(draws.size(), 45u);
    EXPECT_TRUE(std::all_of(draws.begin(), draws.end(), [](const auto& d) { return d.width == 640 && d.height == 360; }));
    // After the last picture the reports go on every fifth pass, with its position.
    ASSERT_TRUE(waitFor([&] {
        // Works on a copy of the reports and tests for empty first, as back() on an empty vector
        // is undefined.
        const auto t = delegate_->times();
        return !t.empty() && t.back().first > 1.5;
    }, 5));
    const auto times = delegate_->times();
    EXPECT_EQ(times.front().first, 0.0) << "the first report comes before the first picture";
    EXPECT_NEAR(times.front().second, 2.0, 0.1);
    EXPECT_TRUE(soundArrived()) << "the tone reached the sink";
    EXPECT_EQ(captured_->format, (platform::AudioFormat{44100, 2}));
    EXPECT_TRUE(delegate_->logged("[Player log]=>"));
    EXPECT_TRUE(player_->isPlaying()) << "the end of the stream does not stop the player by itself";
    player_->stop();
    EXPECT_FALSE(player_->isPlaying());
    // The audio output is one shared instance, not part of the player, so the test has to fetch it
    // to see that stop() closed its queue.
    auto audio = std::dynamic_pointer_cast<KSAudioRenderImp>(KSAudioRender::shareInstance());
    EXPECT_EQ(audio->playAudioQueue(), nullptr) << "stopping closes the audio output";
    player_->stop();  // harmless
    ASSERT_TRUE(player_->play()) << "a stopped player plays again with a new decoder";
    // The second entry comes from the new decoder: every successful play here sizes the view
    // again, even to the same size.
    EXPECT_EQ(view_->sizes().size(), 2u);
}

TEST_F(PlayerTest, HighDefinitionPicturesReachTheViewWhole) {
    player_->setUrl(sampleFile("hd.mp4", playerOpts([](auto& o) {
        o.width = 1280;
        o.height = 720;
        o.seconds = 0.4;
        o.audio = false;
    })));
    ASSERT_TRUE(player_->play());
    // Waiting for five draws, not the end, is enough to show that pictures of this size get
    // through.
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 5; }, 10));
    EXPECT_EQ(view_->sizes().front(), (std::pair<int, int>{1280, 720}));
    EXPECT_EQ(view_->draws().front().width, 1280);
}

// With no video track the view is neither sized nor drawn to, and the frame rate stays 0, so
// callers must not divide by it.
TEST_F(PlayerTest, SoundOnlyLeavesTheViewAlone) {
    player_->setUrl(sampleFile("audio.m4a", playerOpts([](auto& o) {
        o.video = false;
        o.seconds = 0.5;
    })));
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return soundArrived(); }, 10));
    EXPECT_TRUE(view_->sizes().empty());
    EXPECT_EQ(view_->drawCount(), 0u);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyFrameRate), 0.0);
}

TEST_F(PlayerTest, PropertiesBeforeAndDuringPlayback) {
    // Known numeric keys answer 0 before a stream is open, while an unknown key answers a JSON
    // null. A caller can thus tell "not known yet" from "no such property".
    const char* numeric[] = {KSMediaPropertyVideoWidth, KSMediaPropertyVideoHeight, KSMediaPropertyDuration,
                             KSMediaPropertyFrameRate,  KSMediaPropertySampleRate,  KSMediaPropertyChannels};
    for (const char* key : numeric) {
        EXPECT_EQ(player_->valueForProperty(key), 0) << key;
    }
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyCanSeekFile), false);
    EXPECT_TRUE(player_->valueForProperty("KSMediaPropertyBitrate").is_null());
    EXPECT_EQ(player_->position(), 0.0);
    EXPECT_FALSE(player_->snapshot());

    // The "file:" prefix matters: with it the clip counts as a file that can seek and pause, while
    // a bare path is treated as live.
    player_->setUrl("file:" + sampleFile("clip.mp4"));
    ASSERT_TRUE(player_->play());
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyVideoWidth), 640);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyVideoHeight), 360);
    EXPECT_NEAR(player_->valueForProperty(KSMediaPropertyDuration).get<double>(), 2.0, 0.1);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyFrameRate), 25.0);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertySampleRate), 44100.0);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyChannels), 2);
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyCanSeekFile), true);
    // Format 0 is the planar YUV kind, as KSVideoFrameYUV::format() answers.
    EXPECT_EQ(player_->currentVideoFormat(), 0u);
    // Before playback snapshot() returned nothing; waiting for a draw makes sure there is a
    // picture to take.
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() > 0; }, 10));
    auto snap = player_->snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->pixelWidth(), 640);
}

// pause() acts differently by kind of address. For a file canPause() is true and isPlaying() stays
// true afterwards; for a live stream canPause() is false and pause() amounts to a stop.
TEST_F(PlayerTest, PauseStopsOnlyTheLiveStream) {
    player_->setUrl("file:" + sampleFile("clip.mp4"));
    ASSERT_TRUE(player_->play());
    EXPECT_TRUE(player_->canPause());
    player_->pause();
    EXPECT_TRUE(player_->isPlaying()) << "a file keeps running";

    // Addresses are compared as written: this is the same clip without "file:", and that alone
    // counts as a change and stops playback.
    player_->setUrl(sampleFile("clip.mp4"));  // another address: stops
    EXPECT_FALSE(player_->isPlaying());
    ASSERT_TRUE(player_->play());
    EXPECT_FALSE(player_->canPause()) << "a plain path plays like the live stream";
    player_->setUrl(sampleFile("clip.mp4"));
    EXPECT_TRUE(player_->isPlaying()) << "the same address changes nothing";
    player_->pause();
    EXPECT_FALSE(player_->isPlaying()) << "the live stream stops";
}

TEST_F(PlayerTest, PlaysOverHttp) {
    media_test::HttpFolderServer server(std::filesystem::path(sampleFile("clip.mp4")).parent_path());
    player_->setUrl(server.url("clip.mp4"));
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 10 && soundArrived(); }, 10));
    // An HTTP address falls on the file side of the rule: it may pause, and pausing does not end
    // the play.
    EXPECT_TRUE(player_->canPause());
    player_->pause();
    EXPECT_TRUE(player_->isPlaying());
}

// One delegate counts both failures, so the expected totals are 1 and then 2: each failed play
// reports its end exactly once.
TEST_F(PlayerTest, AStreamThatCannotOpenReportsItsEnd) {
    player_->setUrl(home() + "/missing.mp4");
    EXPECT_FALSE(player_->play());
    EXPECT_FALSE(player_->isPlaying());
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream == 1; }, 5));
    EXPECT_FALSE(delegate_->offMainThread);

    // The camera's own address, with nothing mapped and the loopback guard on: refused, not sent.
    platform::NetworkMap::setLoopbackOnly(true);
    player_->setUrl("rtsp://192.168.1.254/xxxx.mp4");
    // Not a fatal assertion, so the guard is put back on the next line even when this check fails;
    // the setting is process-wide and would affect later tests.
    EXPECT_FALSE(player_->play());
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream == 2; }, 5));
}

TEST_F(PlayerTest, RecordsOnlyWhilePlayingAnH264Stream) {
    // The factory captures these locals by reference, so it has to be cleared before the test
    // returns; that happens further down, and again in TearDown.
    std::atomic<int> made{0};
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    KSRecorderInterface::setFactory([&] {
        ++made;
        return recorder;
    });
    // Refused before the factory is asked, as the count of 0 shows. Stopping with nothing
    // recording returns no path.
    EXPECT_FALSE(player_->startRecord(home() + "/rec.mp4"));
    EXPECT_EQ(made, 0) << "no recorder while stopped";
    EXPECT_FALSE(player_->isRecording());
    EXPECT_FALSE(player_->stopRecord());

    player_->setUrl("file:" + sampleFile("clip.mp4"));
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() > 0; }, 10));  // the first key frame is read
    // 1024 characters leave no room for the terminator in MediaInfo_t's path field. The count of 1
    // after the next, successful start shows that this refusal made no recorder.
    EXPECT_FALSE(player_->startRecord(std::string(1024, 'p'))) << "a path that does not fit is refused";
    ASSERT_TRUE(player_->startRecord(home() + "/rec.mp4"));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(player_->isRecording());
    // What the player handed to createFileWithMediaInfo, gathered from the open stream.
    const MediaInfo_t info = recorder->info();
    EXPECT_TRUE(info.videoValid);
    EXPECT_TRUE(info.audioValid);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.fps, 25.0f);
    EXPECT_GT(info.spsLen, 3);
    // The low five bits are the unit type, 7 here and 8 for the picture parameter set. Had a start
    // code been left in front, the first byte would be 0.
    EXPECT_EQ(info.szSps[0] & 0x1F, 7) << "a sequence parameter set, without start code";
    EXPECT_EQ(info.szPps[0] & 0x1F, 8);
    EXPECT_EQ(info.samples, 44100);
    EXPECT_GE(info.aacInfoLen, 2);
    EXPECT_EQ(info.szAacInfo[0], 0x12) << "AAC LC at 44.1 kHz";
    // The path travels the whole way round: into MediaInfo_t at the start, and back out of the
    // recorder's close().
    EXPECT_EQ(player_->stopRecord(), home() + "/rec.mp4");
    EXPECT_FALSE(player_->isRecording());

    // With no factory set, startRecord has to fail even though the stream is playing and the path
    // fits.
    KSRecorderInterface::setFactory(nullptr);
    auto other = KSMediaPlayer::initWithRenderView(view_);
    other->setUrl("file:" + sampleFile("clip.mp4"));
    ASSERT_TRUE(other->play());
    EXPECT_FALSE(other->startRecord(home() + "/rec2.mp4")) << "no recorder to be had";
    other->stop();  // before it is let go, as releasePlayer does
}

// The thumbnail comes from a static call with its own decoding; the fixture's player serves only
// to show that it stays idle.
TEST_F(PlayerTest, FirstFrameThumbnailFromTheClass) {
    auto image = KSMediaPlayer::getFirstFrame(sampleFile("clip.mp4"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 360);
    EXPECT_FALSE(player_->isPlaying()) << "no player is touched";
}

// The camera's live stream, served by the simulator.
class LiveStreamTest : public PlayerTest {
protected:
    // The server is started before the mapping is added, because the mapping needs the port it
    // listens on. The address is set last, and nothing connects until a test calls play().
    void SetUp() override {
        PlayerTest::SetUp();
        sim::RtspServerOptions options;
        options.media.seconds = 1.0;
        server_ = std::make_unique<sim::RtspServer>(options);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        // The app's own address reaches the simulator through the network map.
        platform::NetworkMap::shared().add({"192.168.1.254", 554}, {"127.0.0.1", server_->port()});
        player_->setUrl("rtsp://192.168.1.254/xxxx.mp4");
    }
    // The player leaves the camera before the server stops, so the shutdown is not seen as a
    // broken stream. The null check covers a SetUp that failed before the server was made.
    void TearDown() override {
        releasePlayer();
        if (server_) {
            server_->stop();
            EXPECT_EQ(server_->criticalsLogged(), 0) << "the camera's server logged GLib criticals";
        }
        server_.reset();
        PlayerTest::TearDown();
    }
    std::unique_ptr<sim::RtspServer> server_;
};

TEST_F(LiveStreamTest, PlaysTheCameraStream) {
    platform::NetworkMap::setLoopbackOnly(true);
    // The result is kept so that the run loop can be polled before the assertion; otherwise log
    // reports still queued would be absent from the failure message.
    const bool played = player_->play();
    platform::RunLoop::main().poll();  // the reports of a failed open
    ASSERT_TRUE(played) << delegate_->allLogs();
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    EXPECT_EQ(server_->streamsStarted(), 1);
    EXPECT_EQ(view_->sizes().front(), (std::pair<int, int>{640, 360}));
    EXPECT_FALSE(player_->canSeek());
    // The property passes through a float, so the expected value is rounded the same way. The
    // delegate's duration further down is compared with the constant unrounded.
    EXPECT_EQ(player_->valueForProperty(KSMediaPropertyDuration).get<double>(),
              static_cast<double>(static_cast<float>(KSDecoderModule::kUnknownDuration)));
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 25 && soundArrived(); }, 15))
        << view_->drawCount() << " pictures drawn, sound " << (soundArrived() ? "arrived" : "not arrived") << "\n"
        << delegate_->allLogs();
    const auto times = delegate_->times();
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front().second, KSDecoderModule::kUnknownDuration) << "a live stream has no duration";
    EXPECT_EQ(delegate_->endOfStream, 0);
    // Stopping has to reach the camera too: the wait below is for its count of active streams to
    // return to 0.
    player_->stop();
    // The stop closes the connection at once; the camera's side then tears its stream down, which
    // takes a loaded machine seconds (as long as the live view tests give it).
    ASSERT_TRUE(waitFor([&] { return server_->activeStreams() == 0; }, 30)) << "stopping leaves the camera";
}

TEST_F(LiveStreamTest, TheCameraEndingTheStreamIsReported) {
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 5; }, 15));
    server_->endStream();
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream > 0; }, 10));
    // The text is matched as logged; it says that reading stream data failed and playback will
    // stop. The time-out test looks for a different message, so the two causes stay
    // distinguishable.
    EXPECT_TRUE(delegate_->logged("读取流数据错误了，将停止播放"));
}

TEST_F(LiveStreamTest, AStallLongerThanTheReadTimeOutEndsTheStream) {
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 5; }, 15));
    // The camera sends nothing until the stream has ended: a player behind the stream (a busy
    // machine decodes slower than it plays) first reads what is on its way, then waits.
    server_->stall(std::chrono::minutes(2));
    // The wait of 60 seconds is shorter than the two-minute stall, so an end seen here cannot come
    // from the camera sending again.
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream > 0; }, 60)) << delegate_->allLogs();
    // A stall of zero lifts the pause, so the server is not left silent when it is torn down.
    server_->stall(std::chrono::milliseconds(0));
    EXPECT_TRUE(delegate_->logged("读流数据超时"));
}

TEST_F(LiveStreamTest, APictureSizeChangeMidStreamResizesTheView) {
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 5; }, 15));
    ASSERT_TRUE(server_->setResolution(320, 180));
    // Pictures of the old size may still be drawn after the change, so the test counts draws 320
    // wide instead of looking at the next one.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto draws = view_->draws();
            return std::count_if(draws.begin(), draws.end(), [](const auto& d) { return d.width == 320; }) >= 5;
        },
        15));
    const auto sizes = view_->sizes();
    // The last size is checked, not the number of entries: the first entry belongs to the 640 x
    // 360 start.
    EXPECT_EQ(sizes.back(), (std::pair<int, int>{320, 180}));
    EXPECT_EQ(delegate_->endOfStream, 0) << "the stream goes on";
    EXPECT_TRUE(player_->isPlaying());
}

// A camera that accepts the connection and never answers one request of the stream's set-up.
class StalledOpenTest : public LiveStreamTest, public testing::WithParamInterface<sim::RtspRequest> {};

TEST_P(StalledOpenTest, AStopEndsTheOpenAtOnceAndNothingIsReported) {
    server_->holdRequests(GetParam(), true);
    // play() blocks while the stream opens, so it runs on its own thread. The async policy is
    // needed: a deferred task would not start until get(), and the camera would see no request.
    auto played = std::async(std::launch::async, [&] { return player_->play(); });
    // Waits until the camera holds the request, so the stop is sure to fall in the middle of the
    // open and not before it.
    ASSERT_TRUE(server_->waitForHeldRequests(GetParam(), 1, std::chrono::seconds(30)));
    EXPECT_TRUE(player_->isPlaying()) << "the play is under way";
    // A wait of zero just asks whether play() has returned; a time-out means that it is still
    // blocked.
    EXPECT_EQ(played.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    player_->stop();
    // The open gives up within a tenth of a second of the stop; the time-out is seconds away.
    ASSERT_EQ(played.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "no thread is left behind";
    EXPECT_FALSE(played.get());
    EXPECT_FALSE(player_->isPlaying());
    platform::RunLoop::main().poll();  // a report the play made would be queued by now
    EXPECT_EQ(delegate_->endOfStream, 0) << "a stopped play is no failure of the stream";

    // The camera answers again: the same player plays.
    server_->holdRequests(GetParam(), false);
    // stop() is not final: once the camera answers, the same player can open again.
    // cancelOpening() differs in this.
    ASSERT_TRUE(player_->play());
    ASSERT_TRUE(waitFor([&] { return view_->drawCount() >= 5; }, 15));
    player_->stop();
}

// cancelOpening() ends a blocked play as quickly as stop() and with no end report, but it also
// lets the player go for good. It is called here from a thread other than the one inside play().
TEST_P(StalledOpenTest, CancellingFromAnotherThreadFailsThePlayWithoutAReport) {
    server_->holdRequests(GetParam(), true);
    auto played = std::async(std::launch::async, [&] { return player_->play(); });
    ASSERT_TRUE(server_->waitForHeldRequests(GetParam(), 1, std::chrono::seconds(30)));
    player_->cancelOpening();
    ASSERT_EQ(played.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(played.get());
    EXPECT_FALSE(player_->isPlaying());
    platform::RunLoop::main().poll();  // a report the play made would be queued by now
    EXPECT_EQ(delegate_->endOfStream, 0);
    player_->cancelOpening();  // again, with nothing opening: nothing to cut short, the player stays let go
}

// The owner lets the player go before the play it asked for has begun (a play waiting its turn
// behind other work): that play connects to nothing and reports nothing; neither does a later one.
TEST_F(LiveStreamTest, APlayLetGoBeforeItsOpenBeganConnectsToNothing) {
    // No play is under way yet, so the cancellation has to be remembered for later. Were it to act
    // on a running open alone, the next line would connect.
    player_->cancelOpening();
    EXPECT_FALSE(player_->play());
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_FALSE(player_->play()) << "let go for good";
    platform::RunLoop::main().poll();  // a report the plays made would be queued by now
    EXPECT_EQ(delegate_->endOfStream, 0) << "a play let go is no failure of the stream";
    // Describe is the first of the requests these tests hold; a count of 0 shows that the plays
    // gave up before asking for a stream.
    EXPECT_EQ(server_->requestsReceived(sim::RtspRequest::Describe), 0) << "the camera was asked for no stream";
}

TEST_P(StalledOpenTest, AnOpenWithoutAnswerTimesOutAndIsReported) {
    server_->holdRequests(GetParam(), true);
    // Called on the test's own thread, which blocks until the time-out. Unlike a stop or a cancel,
    // nobody asked for this end, so it is reported to the delegate once.
    EXPECT_FALSE(player_->play()) << "the open gives up after the read time-out";
    EXPECT_FALSE(player_->isPlaying());
    ASSERT_TRUE(waitFor([&] { return delegate_->endOfStream == 1; }, 10)) << "reported as a stream that does not start";
    EXPECT_EQ(view_->drawCount(), 0);
}

// Runs the three stalled-open tests for each request, nine in all, because an open can be waiting
// at any of these steps and must be interruptible at each.
INSTANTIATE_TEST_SUITE_P(Requests, StalledOpenTest,
                         testing::Values(sim::RtspRequest::Describe, sim::RtspRequest::Setup, sim::RtspRequest::Play),
                         [](const testing::TestParamInfo<sim::RtspRequest>& info) {
                             // gtest needs a distinct name for each value. The last branch takes
                             // whatever is left, so a fourth request would also be called "Play"
                             // and clash unless it gets a branch here.
                             return std::string(info.param == sim::RtspRequest::Describe ? "Describe"
                                                : info.param == sim::RtspRequest::Setup  ? "Setup"
                                                                                          : "Play");
                         });

}  // namespace
