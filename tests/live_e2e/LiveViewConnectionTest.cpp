// The live view's connection sequence against the camera simulator: what is sent, in which
// order, what the user defaults record, and what each failure shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "LiveViewFixture.h"
#include "app/live/KSConnectView.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"
#include "platform/Device.h"
#include "platform/TextValue.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

// The tests show the live view, wait with pumpUntil for what the camera simulator, the stream
// server or the panel reports, and move the app's timers on with advance. Expectations combine the
// requests the simulator received, the panel's state and the user defaults. A test that needs a
// second appearance first leaves through selectTab(0), because the connection check runs when the
// view appears.
class LiveViewConnectionTest : public LiveViewFixture {};

// Matches a whole string, so a toast or alert that merely includes the wanted text does not count.
bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(LiveViewConnectionTest, NoCameraTrafficUntilTheLiveViewAppears) {
    // Index 2 is left out because it is the live view's own tab; the closing 0 covers a return to
    // a tab already seen.
    for (std::size_t tab : {0u, 1u, 3u, 4u, 0u}) {
        selectTab(tab);
        advance(3);
        // The predicate never holds, so this pumps for the full 0.2 s and gives a stray request
        // time to reach the simulator before the checks for silence below.
        ASSERT_TRUE(pumpUntil([] { return false; }, 0.2) == false);
    }
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_EQ(camera.events().acceptedCount(), 0);
    EXPECT_EQ(rtsp->streamsStarted(), 0);
    // The tab bar builds the live view with itself; being built, it stays silent until shown.
    EXPECT_TRUE(live->isViewLoaded());

    showLive();
    ASSERT_TRUE(pumpUntil([&] { return !camera.requests().empty(); }));
    // Only the first request is compared, since the answer to 8001 may already have brought the
    // next command by the time the wait ends.
    EXPECT_EQ(camera.requests().front(), "/?custom=1&cmd=8001");
}

TEST_F(LiveViewConnectionTest, TheSequenceConnectsTheCameraAndPlays) {
    // Looked at while the camera holds its first answer.
    camera.setStall("8001", std::chrono::hours(1));
    showLive();
    EXPECT_EQ(panelState(), KSConnectView::Connecting) << "connecting at once";
    EXPECT_TRUE(live->isConnecting());
    EXPECT_TRUE(live->isFirstLoad());
    // Without this the sequence would stay at its first command, as each later command waits for
    // the answer before it.
    camera.releaseStalls();

    // 8001, 3001 "1", 3014; the socket connects meanwhile; the panel goes with the 3014 answer,
    // then the clock follows.
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1 && camera.events().connectionCount() == 1; }));
    // A copy, so that the size check and the four comparisons look at the same list.
    const auto requests = camera.requests();
    // The exact count shows that no command went out twice, and being fatal it also guards the
    // indexing below.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "/?custom=1&cmd=8001");
    EXPECT_EQ(requests[1], "/?custom=1&cmd=3001&par=1");
    EXPECT_EQ(requests[2], "/?custom=1&cmd=3014");
    // rfind from position 0 can match only at the start, so this tests the prefix; the time after
    // it differs from run to run.
    EXPECT_EQ(requests[3].rfind("/?custom=1&cmd=3034&str=", 0), 0u) << requests[3];
    EXPECT_EQ(camera.state().clock.size(), 19u) << "the camera's clock is set";
    // -1 stands for no panel on the screen; 0 to 4 are the KSConnectView states.
    EXPECT_EQ(panelState(), -1);
    EXPECT_FALSE(live->isConnecting());
    EXPECT_FALSE(live->rightBarButton()->customView->isHidden());
    EXPECT_FALSE(live->leftBarButton()->customView->isHidden());

    // The socket keeps the link alive every second.
    ASSERT_TRUE(pumpUntil([&] { return !camera.events().received().empty(); }));
    EXPECT_EQ(camera.events().received().front().raw, "01:001:0");
    // With one message a second, two more seconds must add at least two to this count: 1 before
    // means 3 or more after.
    const auto before = camera.events().received().size();
    advance(2);
    ASSERT_TRUE(pumpUntil([&] { return camera.events().received().size() >= before + 2; }));

    // The two seconds above passed the half second after the socket's result: the picture plays
    // (the timing itself: ThePlayAttemptWaitsHalfASecondAfterTheSocket).
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == 1 && live->currentMediaPlayer() &&
                                       live->currentMediaPlayer()->isPlaying(); }, 40));

    // What the user defaults record.
    ASSERT_TRUE(pumpUntil([] { return !KSUserDefaultsUtils::valueWithKey("wifi_ssid_last_matched").is_null(); }));
    // The link is recorded under the BSSID of the Wi-Fi network, the same value earlierNetworkMac
    // gives below.
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("user_defaule_is_connect"), "a4:2b:b0:c1:22:33");
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_version"), "V-0.08.002");
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_serial_number"), "ZU800ACN201605040001");
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("wifi_ssid_last_matched"), "ZU_CarCam_0001");
    EXPECT_EQ(live->earlierNetworkMac(), "a4:2b:b0:c1:22:33");
}

TEST_F(LiveViewConnectionTest, ThePlayAttemptWaitsHalfASecondAfterTheSocket) {
    // The settings answer comes late, so the socket's result comes first.
    camera.setStall("3014", std::chrono::milliseconds(400));
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return KSSocketServer::sharedSocketServer().isConnect(); }));
    // 0.4 s here and 0.1 s further down make the half second. The 0.3 s pumped between them does
    // not count towards it, or 0.7 s would have passed and the player would already exist.
    advance(0.4);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(live->currentMediaPlayer(), nullptr) << "not before half a second";
    advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == 1; }, 40)) << "state 1 still allows the play";
    ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && countCode("3034") == 1; }));
}

// Runs the sequence once per row with one command failing. A row for 3001 lets 8001 succeed first,
// so 3001 is counted once, while a row for 8001 must stop before it; in both cases 3014, the
// socket and the play never follow.
TEST_F(LiveViewConnectionTest, TheFailureRows) {
    struct Row {
        const char* name;
        const char* code;
        std::optional<int> status;  // else: the HTTP request fails
        int state;
        const char* toastKey;
        bool sends3001;
    };
    // Only -254 and -25 lead to state 4, the emergency recording; the near miss -256 is an
    // ordinary failure with state 2, just like an HTTP error.
    const Row rows[] = {
        {"8001 busy recording -254", "8001", -254, 4, "camera_recorder_emergency_recording", false},
        {"8001 busy recording -25", "8001", -25, 4, "camera_recorder_emergency_recording", false},
        {"8001 other status", "8001", -1, 2, "camera_connect_recorder_failed_retry", false},
        {"8001 -256", "8001", -256, 2, "camera_connect_recorder_failed_retry", false},
        {"8001 transport failure", "8001", std::nullopt, 2, "camera_connect_recorder_failed_retry", false},
        {"3001 busy recording", "3001", -254, 4, "camera_recorder_emergency_recording", true},
        {"3001 other status", "3001", -5, 2, "camera_connect_recorder_failed_retry", true},
        {"3001 transport failure", "3001", std::nullopt, 2, "camera_connect_recorder_failed_retry", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaving the tab makes the showLive below a new appearance, which starts the sequence
        // again for this row.
        selectTab(0);
        advance(5);  // earlier toasts go
        // Faults stay set until cleared: a leftover one on 8001 would end the 3001 rows at the
        // first command. The request list is emptied as well, because the counts below are per
        // row.
        camera.clearFaults();
        camera.clearRequests();
        // Tests whether a status is present, not its value; without one, the HTTP answer 503
        // stands for the transport failure.
        if (row.status)
            camera.setCommandStatus(row.code, row.status);
        else
            camera.setHttpStatus(row.code, 503);
        showLive();
        // Waiting for the end of the attempt, not for the expected state, lets a wrong state show
        // up below with its value. The flag is already set when showLive returns, so the wait
        // cannot end before the attempt begins.
        ASSERT_TRUE(pumpUntil([&] { return !live->isConnecting(); }));
        EXPECT_EQ(panelState(), row.state);
        EXPECT_TRUE(contains(liveToasts(), text(row.toastKey))) << testing::PrintToString(liveToasts());
        EXPECT_EQ(countCode("3001"), row.sends3001 ? 1u : 0u);
        EXPECT_EQ(countCode("3014"), 0u);
        EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
        EXPECT_FALSE(live->isFirstLoad());
        // Two seconds outlast both delays before a play, half a second after the socket's result
        // and one second on a reappearance, so a play scheduled by mistake would show.
        advance(2);
        EXPECT_EQ(live->currentMediaPlayer(), nullptr) << "nothing plays";
        EXPECT_EQ(camera.events().acceptedCount(), 0) << "no socket";
    }
}

TEST_F(LiveViewConnectionTest, NoMemoryCardShowsAToastAndTheSequenceGoesOn) {
    // -13 is the one 3001 status in these tests that does not end the sequence: it clears the card
    // flag, while the start still counts as a success.
    camera.setCommandStatus("3001", -13);
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1 && panelState() == -1; }));
    EXPECT_TRUE(contains(liveToasts(), text("app_check_sd_card")));
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying() &&
                                       rtsp->activeStreams() == 1; }, 40))
        << "the picture still plays";
}

TEST_F(LiveViewConnectionTest, ACameraFoundByNameAloneKeepsItsFlags) {
    onCameraWiFiByNameOnly();
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1 && panelState() == -1; }));
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
    // With only the network's name known there is no BSSID to record, so the link's key stays
    // empty although both flags are set.
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("user_defaule_is_connect").is_null());
    EXPECT_EQ(live->earlierNetworkMac(), std::nullopt);
    // Known through the socket from now on.
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == 1; }, 40));
    // Playing without a recorded link leaves the full-screen button hidden.
    ASSERT_TRUE(playerThreadsDone());
    ASSERT_TRUE(live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying());
    // Gives a late change time to arrive, so that the button is not found hidden merely because it
    // was looked at too early.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(live->transitionButton().isHidden());
}

TEST_F(LiveViewConnectionTest, ALocalRefusalOfTheFirstCommandLeavesNothingMarked) {
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1 && panelState() == -1; }));
    // The check passes, then the command client refuses 8001 on the spot.
    KSSocketServer::sharedSocketServer().cutOffSocket();
    // The cut socket and the cleared BSSID remove both ways of knowing the camera; with either
    // left, the check would play without sending 8001.
    live->setEarlierNetworkMac(std::nullopt);
    KSHTTPCommandSever::shareHttpSever().setIsConnect(false);
    camera.clearRequests();
    // Nothing is pumped between this call and the checks, so the refusal has to be handled, and
    // the flags reset, before the call returns.
    live->playRTSPAfterCheckConnect();
    EXPECT_EQ(panelState(), KSConnectView::ConnectFailed);
    EXPECT_FALSE(live->isFirstLoad()) << "a later check of a known camera is not blocked";
    EXPECT_FALSE(live->isConnecting());
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(LiveViewConnectionTest, AReappearanceWithTheCameraKnownSendsNothingAndPlaysAfterASecond) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1; }));
    selectTab(0);
    ASSERT_TRUE(playerThreadsDone());
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; })) << "the stream stops with the screen";
    camera.clearRequests();
    // Taken once the old stream has ended, so that started + 1 and started + 2 below count just
    // the plays of the two reappearances.
    const int started = rtsp->streamsStarted();

    showLive();
    EXPECT_EQ(panelState(), -1) << "no panel";
    // 0.9 s and the 0.1 s below make up the one second; the pumping between them only gives an
    // early play the chance to show.
    advance(0.9);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(live->currentMediaPlayer(), nullptr) << "not before a second";
    advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == started + 1; }, 40));
    EXPECT_TRUE(camera.requests().empty()) << "no command";

    // Known through the socket too: a stored BSSID that differs does not matter.
    selectTab(0);
    // The socket is still connected, and that alone makes the camera known, so this foreign
    // address must not set off a new sequence.
    live->setEarlierNetworkMac(std::string("00:00:00:00:00:01"));
    KSUserDefaultsUtils::saveBoolValue(true, "user_default_start_camera_success");
    showLive();
    EXPECT_EQ(panelState(), -1);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp->streamsStarted() == started + 2; }, 40));
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(LiveViewConnectionTest, TheDisappearanceCancelsAPendingPlay) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    selectTab(0);
    ASSERT_TRUE(playerThreadsDone());
    const int started = rtsp->streamsStarted();
    showLive();
    // Leaves before any time has passed, while the play due one second after the appearance is
    // still pending.
    selectTab(0);
    // Three seconds are well past that one second, and the pumping after it lets a play that was
    // not cancelled reach the stream server.
    advance(3);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(rtsp->streamsStarted(), started);
    EXPECT_EQ(live->currentMediaPlayer(), nullptr);
}

// Giving the camera up outlasts the appearance: after the confirmed alert, 8002 is sent, the
// socket is cut and commands are blocked, and showing the view again does not undo this. Only the
// connect button does.
TEST_F(LiveViewConnectionTest, TheWiFiPowerButtonGivesTheCameraUp) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    auto* power = TestDriver::find("live_wifi_power");
    ASSERT_NE(power, nullptr) << TestDriver::dump();
    ASSERT_TRUE(TestDriver::tap(*power));
    ASSERT_TRUE(contains(alerts(), text("camera_diconnect_recorder")));
    ASSERT_TRUE(tapAlertButton(text("app_confirm")));
    ASSERT_TRUE(pumpUntil([&] { return countCode("8002") == 1 && panelState() == KSConnectView::CutOff; }))
        << countCode("8002") << " " << panelState();
    EXPECT_FALSE(KSHTTPCommandSever::shareHttpSever().isConnect()) << "commands are blocked";
    EXPECT_FALSE(KSSocketServer::sharedSocketServer().isConnect());
    EXPECT_EQ(live->hud(), nullptr) << "the waiting indicator is gone";
    ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; })) << "the stream stops";
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("user_defaule_is_connect").is_null());

    // A later appearance shows state 0 even on the camera's Wi-Fi, and sends nothing.
    selectTab(0);
    // Drops the requests of the first connection, so that the silence check, the count of 3034 and
    // the first request at the end concern only what follows.
    camera.clearRequests();
    showLive();
    EXPECT_EQ(panelState(), KSConnectView::NeedSwitchWiFi);
    advance(2);
    EXPECT_TRUE(camera.requests().empty());

    // The connect button allows commands again and runs the sequence.
    ASSERT_TRUE(TestDriver::tap(live->errorView().connectBtn()));
    ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && countCode("3034") == 1; }));
    EXPECT_EQ(camera.requests().front(), "/?custom=1&cmd=8001");
}

TEST_F(LiveViewConnectionTest, TheConnectButtonOffTheCameraWiFiOpensTheSettingsAndReminds) {
    onCameraWiFi(false);
    // The name holds printf conversions on purpose: if it were used as a format, the reminder's
    // text would no longer contain it unchanged.
    KSUserDefaultsUtils::saveValue("ZU_CarCam_%s%n", "wifi_ssid_last_matched");
    showLive();
    EXPECT_EQ(panelState(), KSConnectView::NeedSwitchWiFi);
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));
    ASSERT_TRUE(TestDriver::tap(live->errorView().connectBtn()));
    const auto& opened = platform::Application::shared().openedURLs();
    // Fatal, because back() on an empty list is undefined; the size check on the notifications
    // guards scheduled[0] in the same way.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "prefs:root=WIFI");
    auto scheduled = platform::LocalNotificationCenter::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    // The network's name goes into the text as it is, never read as a format.
    EXPECT_NE(scheduled[0].alertBody.find("ZU_CarCam_%s%n"), std::string::npos) << scheduled[0].alertBody;
    advance(5);
    EXPECT_TRUE(platform::LocalNotificationCenter::shared().scheduled().empty()) << "withdrawn after 5 s";
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(LiveViewConnectionTest, AnAppearanceWhileTheFirstCommandIsOutStandingStartsNoSecondSequence) {
    camera.setStall("8001", std::chrono::hours(1));
    showLive();
    // Waits until the command has reached the camera, so that the view is left and shown again
    // while its answer is still due.
    ASSERT_TRUE(pumpUntil([&] { return countCode("8001") == 1; }));
    selectTab(0);
    showLive();
    EXPECT_EQ(panelState(), KSConnectView::NeedSwitchWiFi) << "state 0 until the running sequence answers";
    camera.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && countCode("3034") == 1; }));
    // The requests were never cleared, so a count of one covers both appearances: the second one
    // joined the running sequence.
    EXPECT_EQ(countCode("8001"), 1u);
}

TEST_F(LiveViewConnectionTest, NotificationSettingsAreRegisteredOnPhonesFromVersionEight) {
    using Center = platform::LocalNotificationCenter;
    platform::Device::setSystemVersion("7.1");
    showLive();
    EXPECT_EQ(Center::shared().registeredTypes(), 0) << "an older phone registers nothing";
    // The registration is looked at on an appearance, so the view has to leave and come back for
    // the new version to take effect.
    selectTab(0);
    platform::Device::setSystemVersion(std::nullopt);  // the app's phone: 9.3 unless told otherwise
    showLive();
    // Equality with the combined bits demands all three types and no other.
    EXPECT_EQ(Center::shared().registeredTypes(), Center::Badge | Center::Sound | Center::Alert);
}
