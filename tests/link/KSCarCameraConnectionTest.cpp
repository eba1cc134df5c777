/*
 * Takes the camera connection through its whole sequence: lock with 8001, mode with 3001, settings
 * with 3014, and after those the socket and the clock. An observer records each state and step as
 * well as the socket reports, while the stored facts are read back from the user defaults.
 * Reaching Connected is not the end of the traffic, so tests that look at the socket, the clock or
 * the saved Wi-Fi name have to pump further.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CameraLinkFixture.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraConnection.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/DispatchQueue.h"
#include "platform/net/NetworkInterfaces.h"

namespace {

using State = KSCarCameraConnection::State;
using Step = KSCarCameraConnection::Step;
using Phase = std::pair<State, Step>;

// Must equal the address that the base fixture gives the current Wi-Fi, because the connection
// stores that address and later compares with it.
constexpr const char* kBssid = "a4:2b:b0:c1:22:33";

// A connection whose reports are recorded, against a fresh camera simulator.
class KSCarCameraConnectionTest : public link_testing::CameraLinkFixture {
protected:
    void SetUp() override {
        CameraLinkFixture::SetUp();
        connection = KSCarCameraConnection::create();
        // The first callback notes state and step at each change, the second the socket result.
        // Both lists keep their order, so a test can compare the whole course.
        connection->setObserver({
            [this](const KSCarCameraConnection& c) { phases.emplace_back(c.state(), c.step()); },
            [this](bool connected) { socketReports.push_back(connected); },
        });
    }

    void TearDown() override {
        // Has to finish before the base teardown starts to undo the surroundings it works in.
        platform::BackgroundQueue::global().waitIdle();  // the Wi-Fi name is saved from there
        CameraLinkFixture::TearDown();
    }

    // Pumps until the camera's clock was set (the last step, once the settings answered).
    bool clockSet() {
        // Only reads the request list, so the caller can still take it afterwards. The time in the
        // command varies, hence the comparison of the beginning alone.
        return pumpUntil([&] {
            for (const auto& r : camera.requests())
                if (r.rfind(target("3034&str="), 0) == 0) return true;
            return false;
        });
    }

    // Starts a sequence and pumps until it is connected or failed.
    void runSequence() {
        // Stops at either end state, so the caller has to check which one was reached.
        connection->start();
        ASSERT_TRUE(pumpUntil([&] { return connection->state() == State::Connected || connection->state() == State::Failed; }));
    }

    static nlohmann::json fact(const char* key) { return KSUserDefaultsUtils::valueWithKey(key); }

    std::shared_ptr<KSCarCameraConnection> connection;
    std::vector<Phase> phases;
    std::vector<bool> socketReports;
};

TEST_F(KSCarCameraConnectionTest, TheSequenceConnectsWritesTheFactsAndSetsTheClock) {
    runSequence();
    // Connected is reported with the step still at Settings, since the socket and the clock have
    // no report of their own here.
    EXPECT_EQ(phases, (std::vector<Phase>{{State::Connecting, Step::Lock},
                                          {State::Connecting, Step::Mode},
                                          {State::Connecting, Step::Settings},
                                          {State::Connected, Step::Settings}}));
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_TRUE(connection->hasCard());
    EXPECT_TRUE(connection->settingsRead());
    EXPECT_EQ(connection->firmwareVersion(), "V-0.08.002");
    EXPECT_EQ(connection->error(), std::nullopt);

    // Despite its name this key holds the Wi-Fi's hardware address as text, not a flag.
    EXPECT_EQ(fact(KSCarCameraConnection::kIsConnectKey), kBssid);
    EXPECT_EQ(connection->earlierNetworkMac(), kBssid);
    EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), true);
    EXPECT_EQ(fact(KSCarCameraCommand::kSDCardInsertedKey), true);
    EXPECT_EQ(fact(KSFirmwareVersion::kCameraVersionKey), "V-0.08.002");
    EXPECT_EQ(fact(KSRequestManager::kSerialNumberKey), "ZU800ACN201605040001");

    // The socket and the clock come after the settings answer, without it waiting for them.
    ASSERT_TRUE(pumpUntil([&] { return !socketReports.empty() && camera.requests().size() == 4; }));
    EXPECT_EQ(socketReports.front(), true);
    EXPECT_TRUE(KSSocketServer::sharedSocketServer().isConnect());
    EXPECT_TRUE(connection->isCameraKnown());
    // The first three requests are compared in full and in order. The fourth contains the current
    // time, so only its beginning is.
    auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 3),
              (std::vector<std::string>{target("8001"), target("3001&par=1"), target("3014")}));
    EXPECT_EQ(requests[3].rfind(target("3034&str="), 0), 0u) << requests[3];
    ASSERT_TRUE(pumpUntil([&] { return fact(KSCarCameraWiFiUtil::kLastMatchedSSIDKey) == "ZU_CarCam_0001"; }));
}

TEST_F(KSCarCameraConnectionTest, NoCardAnswersTheModeCommandAndTheSequenceGoesOn) {
    setCardInserted(false);
    // The fixture has just stored false. Setting it back to true means that the false expected
    // below must have been written by the sequence.
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
    runSequence();
    EXPECT_EQ(connection->state(), State::Connected);
    // The third report is the move to Settings, so the missing card did not stop the sequence at
    // the mode step.
    EXPECT_EQ(phases.at(2), (Phase{State::Connecting, Step::Settings}));
    EXPECT_FALSE(connection->hasCard());
    EXPECT_TRUE(connection->settingsRead());
    EXPECT_EQ(fact(KSCarCameraCommand::kSDCardInsertedKey), false);
    EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), true);
    EXPECT_EQ(fact(KSCarCameraConnection::kIsConnectKey), kBssid);
    EXPECT_EQ(connection->error(), std::nullopt) << "-13 is an answer, not a failure";
    EXPECT_TRUE(clockSet());
}

TEST_F(KSCarCameraConnectionTest, AFailedStepEndsTheSequenceOrLeavesItWithoutSettings) {
    struct Case {
        const char* command;
        int status;
        State state;
        // Stays 0 when no step counts as failed, as in the last row, where only the settings are
        // missing.
        int failedCommand;
        std::vector<std::string> sent;  // before the socket and the clock
    } cases[] = {
        {"8001", -254, State::Failed, 8001, {"8001"}},
        {"8001", -1, State::Failed, 8001, {"8001"}},
        {"3001", -25, State::Failed, 3001, {"8001", "3001&par=1"}},
        {"3001", -22, State::Failed, 3001, {"8001", "3001&par=1"}},
        // Without the settings the camera still counts as connected, with no version.
        {"3014", -1, State::Connected, 0, {"8001", "3001&par=1", "3014"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.status));
        // One connection goes through all the rows, so what an earlier row left behind is removed
        // first. Otherwise an old version or start flag could stand in for a result of this run.
        KSSocketServer::resetShared();
        KSUserDefaultsUtils::removeValueForKey(KSFirmwareVersion::kCameraVersionKey);
        KSUserDefaultsUtils::saveBoolValue(false, DDBaseViewController::kStartCameraSuccessKey);
        camera.setCommandStatus(c.command, c.status);
        takeRequests();
        phases.clear();
        runSequence();
        // Lifted straight after the run so that the next row meets only its own fault.
        camera.setCommandStatus(c.command, std::nullopt);

        EXPECT_EQ(connection->state(), c.state);
        EXPECT_FALSE(connection->isConnecting());
        EXPECT_EQ(connection->failedCommand(), c.failedCommand);
        if (c.state == State::Connected) {
            // Even without settings the sequence goes on to set the clock.
            EXPECT_TRUE(clockSet());
        }
        auto sent = takeRequests();
        // The connected row also sends the clock command, so the list is cut to the expected
        // length. Taking the smaller size keeps a short list short, where a plain resize would pad
        // it with empty strings.
        sent.resize(std::min(sent.size(), c.sent.size()));
        std::vector<std::string> expected;
        for (const auto& q : c.sent) expected.push_back(target(q));
        EXPECT_EQ(sent, expected);
        if (c.state == State::Failed) {
            ASSERT_TRUE(connection->error().has_value());
            EXPECT_EQ(connection->error()->code, c.status);
            // The final report names the step that failed: Lock for 8001, Mode for 3001.
            EXPECT_EQ(phases.back(), (Phase{State::Failed, c.failedCommand == 8001 ? Step::Lock : Step::Mode}));
            EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), false) << "the link did not start";
        } else {
            EXPECT_FALSE(connection->settingsRead());
            EXPECT_EQ(connection->firmwareVersion(), std::nullopt);
            EXPECT_TRUE(fact(KSFirmwareVersion::kCameraVersionKey).is_null());
            EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), true);
        }
    }
}

TEST_F(KSCarCameraConnectionTest, ForgettingTheCameraClearsTheLinkFacts) {
    connection->setEarlierNetworkMac(std::string(kBssid));
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
    EXPECT_TRUE(connection->isCameraKnown());
    // A camera is known when the stored address matches the current Wi-Fi's. The new address
    // differs in its last two bytes, which is enough to make it another camera.
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0002"), std::string("a4:2b:b0:c1:99:99")));
    EXPECT_FALSE(connection->isCameraKnown()) << "another camera";
    // Joining another network leaves the stored facts alone. They are cleared only when the camera
    // is forgotten below.
    EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), true);

    // Passing no address removes the stored one altogether, while the two flags stay in the
    // defaults as false.
    connection->setEarlierNetworkMac(std::nullopt);
    EXPECT_TRUE(fact(KSCarCameraConnection::kIsConnectKey).is_null());
    EXPECT_EQ(fact(DDBaseViewController::kStartCameraSuccessKey), false);
    EXPECT_EQ(fact(KSCarCameraCommand::kSDCardInsertedKey), false);
    EXPECT_TRUE(phases.empty()) << "no sequence ran";
}

}  // namespace
