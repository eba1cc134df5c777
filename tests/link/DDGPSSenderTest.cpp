/*
 * Checks the text of the speed messages and the timing of the loop that sends them over the socket
 * in place of the keep-alive. Location fixes come from a replayed list and the main loop runs on
 * virtual time, so a test steps the two-second timer with advance and then waits until the
 * simulator has received the message. The order of setup matters: with a fix already in,
 * connecting starts with a speed, while without location services it starts with the keep-alive.
 */
#include "CameraLinkFixture.h"
#include "link/DDGPSSender.h"
#include "link/KSSocketServer.h"
#include "platform/RunLoop.h"
#include "platform/net/Location.h"

using link_testing::CameraLinkFixture;
using namespace std::chrono_literals;

namespace {

// After "02:" comes the length of the speed text in three digits, for speeds of up to three
// digits: 57 gives 002 and 105 gives 003. A negative speed is sent as -1, whose two characters
// give 002.
TEST(DDGPSSenderMessageTest, SpeedMessageLayout) {
    struct Case {
        int speed;
        const char* message;
    } cases[] = {{0, "02:001:0"},     {9, "02:001:9"},     {10, "02:002:10"},   {57, "02:002:57"},
                 {105, "02:003:105"}, {1000, "02:003:1000"}, {-3, "02:002:-1"}, {-1, "02:002:-1"}};
    for (const auto& c : cases) EXPECT_EQ(DDGPSSender::speedMessage(c.speed), c.message) << c.speed;
}

struct SpeedRecorder : DDSpeedDelegate {
    std::vector<std::tuple<int, double, double>> updates;
    void onGpsUpdate(int speed, double lat, double lon) override { updates.emplace_back(speed, lat, lon); }
};

class DDGPSSenderTest : public CameraLinkFixture {
protected:
    void SetUp() override {
        CameraLinkFixture::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
    }
    // A replay of fixes (m/s), one every two seconds.
    void replay(std::vector<double> speeds) {
        // The speeds are captured by value because the factory is called after this method has
        // returned. Each call builds a new provider, which starts again at the first fix.
        platform::LocationManager::setProviderFactory([speeds] {
            std::vector<platform::Location> fixes;
            for (double s : speeds) {
                platform::Location l;
                l.latitude = 22.54;
                l.longitude = 114.06;
                l.speed = s;
                fixes.push_back(l);
            }
            return std::make_unique<platform::ReplayLocationProvider>(fixes, 2s);
        });
    }
    // An ASSERT in a helper leaves only the helper, so the test itself goes on after a failed
    // connect.
    void connect() {
        bool ok = false;
        KSSocketServer::sharedSocketServer().startConnectSocket([&](bool r) { ok = r; });
        ASSERT_TRUE(pumpUntil([&] { return ok; }));
    }
    std::vector<std::string> received() {
        std::vector<std::string> out;
        for (const auto& m : camera.events().received()) out.push_back(m.raw);
        return out;
    }
    // Accepts n or more messages, so a test that needs an exact count has to run the loop a little
    // longer and compare the whole list.
    bool waitMessages(std::size_t n) { return pumpUntil([&] { return camera.events().received().size() >= n; }); }
};

TEST_F(DDGPSSenderTest, SendsTheSpeedEveryTwoSecondsInsteadOfTheKeepAlive) {
    platform::LocationManager::setLocationServicesEnabled(true);
    // In km/h, cut to whole numbers, these are 1.8 to 1, 27.8 * 3.6 = 100.08 to 100, and -3.6,
    // which is reported as -1.
    replay({0.5, 27.8, -1});
    auto& sender = DDGPSSender::shareDDGpsSender();
    auto rec = std::make_shared<SpeedRecorder>();
    sender.setDelegate(rec);
    sender.startGPsMonitor();
    // Advancing by zero delivers the first fix, which is due at once, before the speed is read.
    platform::RunLoop::main().advance(0s);
    EXPECT_EQ(sender.speed(), 1);  // 0.5 m/s = 1.8 km/h
    EXPECT_EQ(sender.authorizationStatus(), platform::kLocationAuthorizedWhenInUse);
    connect();
    ASSERT_TRUE(waitMessages(1));
    auto& loop = platform::RunLoop::main();
    loop.advance(2s);
    ASSERT_TRUE(waitMessages(2));
    loop.advance(2s);
    ASSERT_TRUE(waitMessages(3));
    // Gives a surplus message time to arrive before the exact comparison.
    loop.runFor(30ms);
    EXPECT_EQ(received(), (std::vector<std::string>{"02:001:1", "02:003:100", "02:002:-1"}));
    EXPECT_FALSE(KSSocketServer::sharedSocketServer().isHeartBeat());
    ASSERT_EQ(rec->updates.size(), 3u);
    EXPECT_EQ(rec->updates[1], std::make_tuple(100, 22.54, 114.06));
    EXPECT_EQ(std::get<0>(rec->updates[2]), -1);
    EXPECT_EQ(sender.speed(), -1);  // -3.6 km/h was sent, and kept, as -1
}

TEST_F(DDGPSSenderTest, FirstSpeedStepStopsTheKeepAliveAndASecondStartChangesNothing) {
    connect();  // location services off: the keep-alive runs
    ASSERT_TRUE(waitMessages(1));
    auto& sender = DDGPSSender::shareDDGpsSender();
    sender.startSynchronousGPSData();
    // A second loop would show in the count. One keep-alive, one speed at the start and two more
    // in four seconds make four messages.
    sender.startSynchronousGPSData();
    ASSERT_TRUE(waitMessages(2));
    EXPECT_FALSE(KSSocketServer::sharedSocketServer().isHeartBeat());
    platform::RunLoop::main().advance(4s);
    ASSERT_TRUE(waitMessages(4));
    platform::RunLoop::main().runFor(30ms);
    EXPECT_EQ(received(), (std::vector<std::string>{"01:001:0", "02:002:-1", "02:002:-1", "02:002:-1"}));

    // stopSendGPSData hands back to the keep-alive.
    sender.stopSendGPSData();
    // The fifth message arrives without the clock moving and the sixth one second later, a shorter
    // interval than the two seconds of the speed loop.
    ASSERT_TRUE(waitMessages(5));
    platform::RunLoop::main().advance(1s);
    ASSERT_TRUE(waitMessages(6));
    EXPECT_EQ(received().back(), "01:001:0");
    EXPECT_FALSE(sender.isSendGpsData());
}

TEST_F(DDGPSSenderTest, LoopEndsAtTheFirstStepAfterTheSocketIsLost) {
    connect();
    auto& sender = DDGPSSender::shareDDGpsSender();
    sender.startSynchronousGPSData();
    ASSERT_TRUE(waitMessages(2));
    KSSocketServer::sharedSocketServer().cutOffSocket();
    // Losing the socket does not clear the flag by itself. The next step, two seconds on, finds
    // the socket gone and sets no new timer.
    EXPECT_TRUE(sender.isSendGpsData());
    platform::RunLoop::main().advance(2s);
    EXPECT_FALSE(sender.isSendGpsData());
    EXPECT_EQ(platform::RunLoop::main().pendingTimerCount(), 0u);
}

TEST_F(DDGPSSenderTest, LocationErrorMakesTheSpeedUnknown) {
    platform::LocationManager::setLocationServicesEnabled(true);
    replay({10});
    auto& sender = DDGPSSender::shareDDGpsSender();
    sender.startGPsMonitor();
    platform::RunLoop::main().advance(0s);
    // 10 m/s is 36 km/h. Having a real speed first makes the later -1 a change and not a value
    // left from the start.
    EXPECT_EQ(sender.speed(), 36);
    EXPECT_TRUE(sender.isGetGpsdata());
    platform::LocationManager::setProviderFactory([] { return std::unique_ptr<platform::LocationProvider>(); });
    sender.startGPsMonitor();  // a new manager without a source: an error
    platform::RunLoop::main().advance(0s);
    EXPECT_EQ(sender.speed(), -1);
}

}  // namespace
