// The live view against a camera that accepts the stream's connection and then does not answer
// one request of its set-up: the open gives up, the failure is handled as a stream that does
// not start (the link is probed, a new attempt a second later), and leaving the live view ends
// an open in progress at once.
#include <gtest/gtest.h>

#include "LiveViewFixture.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"

namespace {

class LiveViewStalledStreamTest : public LiveViewFixture, public testing::WithParamInterface<sim::RtspRequest> {
protected:
    bool playing() const { return live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying(); }
    // Shows the live view and waits until its player is opening the stream and the camera holds
    // the request.
    void showUntilHeld(int held) {
        showLive();
        ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && KSSocketServer::sharedSocketServer().isConnect(); }));
        advance(0.5);
        // The requests before the held one are answered, though maybe too late on a loaded machine.
        ASSERT_TRUE(pumpThroughRetries([&] {
            return rtsp->waitForHeldRequests(GetParam(), held, std::chrono::milliseconds(0));
        })) << "the player waits for the camera's answer";
    }
};

}  // namespace

TEST_P(LiveViewStalledStreamTest, TheOpenGivesUpAndIsTriedAgainEverySecond) {
    rtsp->holdRequests(GetParam(), true);
    showUntilHeld(1);
    camera.clearRequests();
    // The open gives up after the read time-out: a stream that does not start.
    ASSERT_TRUE(pumpUntil([&] { return countCode("3016") == 1 && playScheduled(); }, 30)) << "the link is probed";
    EXPECT_FALSE(playing());
    EXPECT_EQ(panelState(), -1);
    const int describes = rtsp->requestsReceived(sim::RtspRequest::Describe);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->requestsReceived(sim::RtspRequest::Describe) > describes; }, 30))
        << "a new attempt a second later";
    // The camera answers again: the picture plays.
    rtsp->holdRequests(GetParam(), false);
    ASSERT_TRUE(pumpUntil([&] { return playing() && rtsp->activeStreams() == 1; }, 40));
}

TEST_P(LiveViewStalledStreamTest, LeavingTheLiveViewEndsTheOpenAtOnce) {
    rtsp->holdRequests(GetParam(), true);
    showUntilHeld(1);
    camera.clearRequests();
    selectTab(0);
    // The play job ends well before the open's time-out, and nothing reports a failed stream.
    ASSERT_TRUE(pumpUntil([&] { return live->playerThreadsIdle(); }, 2)) << "no player thread is left behind";
    EXPECT_EQ(countCode("3016"), 0u);
    EXPECT_FALSE(playScheduled());
    EXPECT_EQ(live->currentMediaPlayer(), nullptr);
    rtsp->holdRequests(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Requests, LiveViewStalledStreamTest,
                         testing::Values(sim::RtspRequest::Describe, sim::RtspRequest::Setup, sim::RtspRequest::Play),
                         [](const testing::TestParamInfo<sim::RtspRequest>& info) {
                             return std::string(info.param == sim::RtspRequest::Describe ? "Describe"
                                                : info.param == sim::RtspRequest::Setup  ? "Setup"
                                                                                          : "Play");
                         });
