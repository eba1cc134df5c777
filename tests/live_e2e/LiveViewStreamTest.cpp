// The live view's stream: the real RTSP stream of the camera simulator played into the real
// render view, its recovery after the end of the stream, the lost socket, the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>

#include "LiveViewFixture.h"
#include "app/live/KSCameraStreamFullView.h"
#include "app/live/KSCarCameraStreamView.h"
#include "app/live/KSConnectView.h"
#include "app/live/KSLiveStreamPlayer.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

// Holds the live view's player queue from its turn on until released (at the latest when it
// goes), so the play and stop jobs asked for meanwhile wait behind it.
class QueueHold {
public:
    QueueHold() {
        KSLiveStreamPlayer::runInTurn([state = state_] {
            state->reached = true;
            state->released.get_future().wait();
        });
    }
    ~QueueHold() { release(); }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;
    bool reached() const { return state_->reached; }
    void release() {
        if (!state_->done.exchange(true)) state_->released.set_value();
    }

private:
    struct State {
        std::promise<void> released;
        std::atomic<bool> reached{false};
        std::atomic<bool> done{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class LiveViewStreamTest : public LiveViewFixture {
protected:
    bool playing() const { return live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying(); }
    // Nothing happens for a while of real time (network answers, threads) at a fixed virtual time.
    static void settleReal(double seconds = 0.3) { pumpUntil([] { return false; }, seconds); }
};

}  // namespace

TEST_F(LiveViewStreamTest, ThePictureReachesTheRenderView) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    // The picture arrives and a time report takes the default preview away; the sound arrives.
    ASSERT_TRUE(untilPictureShows()) << pictureState();
    ASSERT_TRUE(pumpUntil([&] { return audio->size() > 4410; }, 30)) << "the sound plays";
    EXPECT_FALSE(live->transitionButton().isHidden()) << "the full-screen button shows with a recorded link";
    int w = 0, h = 0;
    live->playerView().getDataSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

TEST_F(LiveViewStreamTest, TheEndOfTheStreamIsProbedAndPlayedAgainEverySecond) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1; }));
    camera.clearRequests();
    rtsp->endStream();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3016") == 1 && playScheduled(); }, 30)) << "the link is probed";
    settleReal();
    EXPECT_EQ(rtsp->streamsStarted(), 1) << "not before a second";
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == 2 && playing(); }, 40)) << "played again";

    // A camera whose stream cannot be opened: a probe and a new attempt every second.
    rtsp->stop();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3016") == 2 && playScheduled(); }, 30));
    for (std::size_t n = 3; n <= 5; ++n) {
        advance(1);
        ASSERT_TRUE(pumpUntil([&] { return countCode("3016") == n && playScheduled(); }, 30)) << n;
    }
    EXPECT_EQ(panelState(), -1);

    // The camera answers the probe with -256: the socket is cut, the panel shows state 3 and
    // nothing more is tried.
    camera.setCommandStatus("3016", -256);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }, 30));
    EXPECT_FALSE(KSSocketServer::sharedSocketServer().isConnect());
    const auto probes = countCode("3016");
    advance(3);
    settleReal();
    EXPECT_EQ(countCode("3016"), probes);
    EXPECT_EQ(live->currentMediaPlayer(), nullptr);
}

TEST_F(LiveViewStreamTest, AProbeThatTimesOutGivesTheCameraUp) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    // The command client's time-out (30 s) made short; the camera does not answer the probe.
    platform::HttpClient::setTimeoutScale(0.02);
    camera.setStall("3016", std::chrono::milliseconds(5000));
    rtsp->endStream();
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }, 30));
    EXPECT_FALSE(KSHTTPCommandSever::shareHttpSever().isConnect()) << "commands are blocked";
    EXPECT_FALSE(KSSocketServer::sharedSocketServer().isConnect());
    advance(3);
    EXPECT_EQ(countCode("3016"), 1u);
}

TEST_F(LiveViewStreamTest, TheLostSocketShowsStateThreeAndNothingPlays) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    const int started = rtsp->streamsStarted();
    camera.events().dropConnections();
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }, 30));
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; }, 30)) << "the stream stops";
    // A later reconnection of the socket calls the result block the sequence gave it: no play
    // behind the panel.
    KSSocketServer::sharedSocketServer().startConnectSocket(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return KSSocketServer::sharedSocketServer().isConnect(); }, 30));
    advance(2);
    settleReal(0.5);
    EXPECT_EQ(rtsp->streamsStarted(), started);
    EXPECT_EQ(panelState(), KSConnectView::CutOff);
}

TEST_F(LiveViewStreamTest, NoPlayWhileThePanelShowsAFailure) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    selectTab(0);
    ASSERT_TRUE(playerThreadsDone());
    showLive();
    for (int state : {0, 2, 3, 4}) {
        SCOPED_TRACE(state);
        live->carCameraConnectError(std::nullopt, state);
        live->tryToPlayRTSP();
        EXPECT_EQ(live->currentMediaPlayer(), nullptr);
        EXPECT_TRUE(live->playerThreadsIdle());
    }
    // Connecting still plays.
    live->carCameraConnecting();
    live->tryToPlayRTSP();
    EXPECT_NE(live->currentMediaPlayer(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return playing(); }, 40));
}

TEST_F(LiveViewStreamTest, APlayRightAfterAStopIsNotLost) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto old = live->currentMediaPlayer();
        ASSERT_NE(old, nullptr);
        live->stopPlay();
        EXPECT_EQ(live->currentMediaPlayer(), nullptr) << "the reference goes at once";
        live->tryToPlayRTSP();
        ASSERT_NE(live->currentMediaPlayer(), nullptr);
        EXPECT_NE(live->currentMediaPlayer(), old) << "a new player";
        ASSERT_TRUE(untilPlaying()) << "the stop ran first, the play after it";
        EXPECT_FALSE(old->isPlaying());
    }
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 1; }, 30)) << "one stream left";
}

// Leaving the live view and coming back while the player's jobs are behind (a slow stop on a
// busy phone): the play asked for before leaving never connects to the camera, only the one
// asked for on coming back does, and it plays.
TEST_F(LiveViewStreamTest, APlayStoppedBeforeItsTurnNeverConnects) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    QueueHold behindTheStop;
    live->stopPlay();
    live->tryToPlayRTSP();
    auto left = live->currentMediaPlayer();
    ASSERT_NE(left, nullptr);
    live->stopPlay();
    QueueHold beforeTheReturn;
    live->tryToPlayRTSP();
    ASSERT_NE(live->currentMediaPlayer(), left);
    const int describes = rtsp->requestsReceived(sim::RtspRequest::Describe);

    behindTheStop.release();
    ASSERT_TRUE(pumpUntil([&] { return beforeTheReturn.reached(); }, 60)) << "the jobs before the return ran";
    EXPECT_EQ(rtsp->requestsReceived(sim::RtspRequest::Describe), describes)
        << "the stopped play asked the camera for nothing";
    EXPECT_FALSE(left->isPlaying());
    beforeTheReturn.release();
    ASSERT_TRUE(untilPlaying()) << "the play asked for on the return plays";
    EXPECT_GT(rtsp->requestsReceived(sim::RtspRequest::Describe), describes);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 1; }, 30)) << "one stream";
}

TEST_F(LiveViewStreamTest, APlayWhilePlayingDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(playerThreadsDone());
    auto player = live->currentMediaPlayer();
    const int started = rtsp->streamsStarted();
    live->tryToPlayRTSP();
    EXPECT_TRUE(live->playerThreadsIdle());
    EXPECT_EQ(live->currentMediaPlayer(), player);
    settleReal();
    EXPECT_EQ(rtsp->streamsStarted(), started);
}

TEST_F(LiveViewStreamTest, BackgroundAndForeground) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    auto& app = platform::Application::shared();
    app.enterBackground();
    EXPECT_TRUE(live->enterBackground());
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; }, 30)) << "the stream stops";
    EXPECT_TRUE(KSSocketServer::sharedSocketServer().isConnect()) << "the socket stays";
    // Network changes are not followed in the background.
    onCameraWiFi(false);
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    EXPECT_EQ(panelState(), -1);
    onCameraWiFi(true);

    // Back with the socket up: the full link check finds the camera known; play after a second.
    const int started = rtsp->streamsStarted();
    app.enterForeground();
    EXPECT_FALSE(live->enterBackground());
    EXPECT_FALSE(live->hasCheckTimer());
    EXPECT_EQ(panelState(), -1);
    settleReal();
    EXPECT_EQ(rtsp->streamsStarted(), started);
    advance(1);
    ASSERT_TRUE(untilPlaying());
    EXPECT_GT(rtsp->streamsStarted(), started) << "a new stream";

    // Back off the camera's Wi-Fi with the socket gone: one check after a second, then state 0.
    app.enterBackground();
    KSSocketServer::sharedSocketServer().cutOffSocket();
    onCameraWiFi(false);
    app.enterForeground();
    EXPECT_TRUE(live->hasCheckTimer());
    advance(1);
    EXPECT_EQ(panelState(), KSConnectView::NeedSwitchWiFi);
    EXPECT_FALSE(live->hasCheckTimer()) << "the timer fires once";
}

TEST_F(LiveViewStreamTest, BackgroundAndForegroundInFullScreenOnlyRestartTheStream) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(TestDriver::tap(live->transitionButton())) << TestDriver::dump();
    advance(0.6);
    ASSERT_FALSE(live->fullView().isHidden());
    auto& app = platform::Application::shared();
    app.enterBackground();
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; }, 30));
    const int started = rtsp->streamsStarted();
    app.enterForeground();
    EXPECT_FALSE(live->fullView().isHidden()) << "still full screen";
    advance(1);
    ASSERT_TRUE(untilPlaying());
    EXPECT_GT(rtsp->streamsStarted(), started) << "a new stream";
}

TEST_F(LiveViewStreamTest, LeavingTheCameraWiFiForgetsTheCamera) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    onCameraWiFi(false);
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    EXPECT_EQ(live->earlierNetworkMac(), std::nullopt);
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; }, 30)) << "the stream stops";
    EXPECT_EQ(panelState(), -1) << "the lost socket will tell";

    // With the panel up, a network change moves it to state 0, and back on the camera's Wi-Fi to 3.
    live->carCameraConnectError(std::nullopt, KSConnectView::ConnectFailed);
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    EXPECT_EQ(panelState(), KSConnectView::NeedSwitchWiFi);
    onCameraWiFi(true);
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    EXPECT_EQ(panelState(), KSConnectView::CutOff);
    live->carCameraConnecting();
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    EXPECT_EQ(panelState(), KSConnectView::Connecting) << "a connection in progress is left alone";
}

// The engine's log lines, and camera data in them, go into the log file as they are: never
// read as a format.
TEST_F(LiveViewStreamTest, PlayerMessagesAreLoggedAsTheyAre) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    auto player = live->currentMediaPlayer();
    ASSERT_TRUE(player);
    live->playerMessageCallback(*player, "[Player log]=>ZU_CarCam_%s%n%d 100%");
    auto log = platform::readFile(JJLogFile::logFilePath());
    ASSERT_TRUE(log);
    const std::string text = platform::stringFromData(*log);
    EXPECT_NE(text.find("[Player log]=>ZU_CarCam_%s%n%d 100%"), std::string::npos);
    EXPECT_NE(text.find("play rtsp succeed!!!!!!!"), std::string::npos);
    EXPECT_NE(text.find("tryToPlayRTSP............."), std::string::npos);
}

TEST_F(LiveViewStreamTest, ALateEndOfStreamOfAReplacedPlayerLeavesTheNewOneAlone) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(playerThreadsDone());
    auto old = live->currentMediaPlayer();
    live->stopPlay();
    live->tryToPlayRTSP();
    ASSERT_TRUE(playerThreadsDone());
    auto current = live->currentMediaPlayer();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current, old);
    camera.clearRequests();

    live->playerModuleEndOfStream(*old);  // the old player's report, arriving late
    settleReal();
    EXPECT_EQ(live->currentMediaPlayer(), current);
    EXPECT_TRUE(playing());
    EXPECT_EQ(countCode("3016"), 0u) << "no probe for a stream that is not the current one";

    live->playerModuleEndOfStream(*current);  // the current player's own report still counts
    ASSERT_TRUE(pumpUntil([&] { return countCode("3016") == 1u; }, 30));
    EXPECT_EQ(live->currentMediaPlayer(), nullptr);

    // The decoder repeats its report until the stop closes it; a repeat that arrives after the
    // stop is no new end: no second probe, no second retry.
    live->playerModuleEndOfStream(*current);
    settleReal();
    EXPECT_EQ(countCode("3016"), 1u) << "one probe per end of stream";
}
