/*
 * Pins the exact requests the camera commands send and the way their answers come back, using the
 * simulated camera. Commands reach it in three ways: single commands that answer through blocks,
 * single commands that answer through the delegate of the shared KSHTTPCommandSever, and chains
 * that send several requests in order but answer once. Failures are produced by giving the
 * simulator a status for a command. Because takeRequests empties the list, each comparison shows
 * missing, surplus and misplaced requests alike.
 */
#include "CameraLinkFixture.h"
#include "foundation/JJLogFile.h"
#include "link/KSCarCameraCmdAppending.h"
#include "link/KSCarCameraCommand.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"

using link_testing::CameraLinkFixture;
using link_testing::Outcome;
using C = KSCarCameraCommand;
using Success = KSCarCameraCommand::Success;
using Failure = KSCarCameraCommand::Failure;

namespace {

TEST(KSCarCameraCmdAppendingTest, BuildsTheCommandUrl) {
    struct Case {
        // Optional fields keep an absent part apart from an empty one: an empty value still gives
        // "&par=", an absent one drops the parameter. An absent or empty custom becomes 1. Each
        // row needs a code, since the loop dereferences it unchecked.
        std::optional<std::string> custom, code, name, value;
        std::string url;
    } cases[] = {
        {std::nullopt, "3014", "par", std::nullopt, "http://192.168.1.254/?custom=1&cmd=3014"},
        {"1", "3001", "par", "1", "http://192.168.1.254/?custom=1&cmd=3001&par=1"},
        {"1", "3001", "par", "", "http://192.168.1.254/?custom=1&cmd=3001&par="},  // an empty value is a value
        {"1", "3015", std::nullopt, std::nullopt, "http://192.168.1.254/?custom=1&cmd=3015"},
        {"2", "3034", "str", "2016-05-04_18:07:09", "http://192.168.1.254/?custom=2&cmd=3034&str=2016-05-04_18:07:09"},
        {"", "8001", "par", std::nullopt, "http://192.168.1.254/?custom=1&cmd=8001"},
        {"1", "3003", std::nullopt, "x", "http://192.168.1.254/?custom=1&cmd=3003"},  // no name: nothing to send
        {"1", "4003", "str", "A:\\a b", "http://192.168.1.254/?custom=1&cmd=4003&str=A:\\a b"},  // no escaping here
    };
    for (const auto& c : cases)
        EXPECT_EQ(KSCarCameraCmdAppending::appendCmdWithCustomCode(c.custom, *c.code, c.name, c.value), c.url);
}

class KSCarCameraCommandTest : public CameraLinkFixture {};

TEST_F(KSCarCameraCommandTest, BlockPathCommandsSendTheirExactUrls) {
    // Zone and clock are fixed because the 3034 command sends the current local time: 10:07:09 UTC
    // plus eight hours is 18:07:09. The text passed to commandDateTime has no effect on it.
    platform::TimeZone::setDefault("Asia/Shanghai");
    platform::WallClock::set(platform::SystemTime(std::chrono::seconds(1462356429)));  // 2016-05-04 18:07:09 +08
    using Call = std::function<void(Success, Failure)>;
    struct Case {
        Call call;
        // Holds what follows "cmd=", since target adds the fixed front. File paths are expected
        // percent-encoded, with backslash as %5C, space as %20 and other characters as their UTF-8
        // bytes, while the colon after the drive letter stays as it is.
        std::string query;
    } cases[] = {
        {[](Success s, Failure f) { C::commandCameraLockSuccess(s, f); }, "8001"},
        {[](Success s, Failure f) { C::commandCameraUnlockSuccess(s, f); }, "8002"},
        {[](Success s, Failure f) { C::commandModeChangeWithParm("1", s, f); }, "3001&par=1"},
        {[](Success s, Failure f) { C::commandGetAllSettingSuccess(s, f); }, "3014"},
        {[](Success s, Failure f) { C::commandDateTime(std::string("ignored"), s, f); }, "3034&str=2016-05-04_18:07:09"},
        {[](Success s, Failure f) { C::commandFirmwareVersionSuccess(s, f); }, "3012"},
        {[](Success s, Failure f) { C::commandSendWithCustom("2011", "2", s, f); }, "2011&par=2"},
        {[](Success s, Failure f) { C::commandFirmWareUpdateSuccess(s, f); }, "3013"},
        {[](Success s, Failure f) { C::commandGetSettingSuccess(s, f); }, "3029"},
        {[](Success s, Failure f) { C::commandReconnectWifiSuccess(s, f); }, "3018"},
        {[](Success s, Failure f) { C::commandUrgentRecordSuccess(s, f); }, "2019"},
        {[](Success s, Failure f) { C::commandSnapshotSuccess(s, f); }, "2021"},
        {[](Success s, Failure f) { C::commandGetSDCardStatusSuccess(s, f); }, "3024"},
        {[](Success s, Failure f) { C::commandRebootCamera(s, f); }, "3036"},
        {[](Success s, Failure f) { C::commandCheckConnect(s, f); }, "3016"},
        {[](Success s, Failure f) { C::commandRemoveCarCameraFileWithPath("A:\\CARDV\\MOVIE\\My Trip.MP4", s, f); },
         "4003&str=A:%5CCARDV%5CMOVIE%5CMy%20Trip.MP4"},
        {[](Success s, Failure f) { C::commandRemoveCarCameraFileLockWithPath("A:\\CARDV\\EMR\\\xE8\xBD\xA6.MP4", s, f); },
         "4009&str=A:%5CCARDV%5CEMR%5C%E8%BD%A6.MP4"},
    };
    for (const auto& c : cases) {
        // The outcome is dropped because this test is about the request. Taking the list after
        // each command proves that it sent exactly one.
        run(c.call);
        EXPECT_EQ(takeRequests(), (std::vector<std::string>{target(c.query)}));
    }
    // The simulator stored the time, so the text was understood and not merely sent.
    EXPECT_EQ(camera.state().clock, "2016-05-04_18:07:09");
}

// The camera needs one fixed format whatever the phone is set to. Text made with the phone's own
// calendar would, for example, carry the Buddhist year 2559 instead of 2016.
TEST_F(KSCarCameraCommandTest, TheCameraClockIsGregorianWithAsciiDigitsInEveryLocale) {
    platform::TimeZone::setDefault("Asia/Shanghai");
    platform::WallClock::set(platform::SystemTime(std::chrono::seconds(1462356429)));  // 2016-05-04 18:07:09 +08
    // Buddhist year, Arabic-Indic digits, Persian calendar and digits, Japanese era, Hebrew calendar.
    for (const char* locale : {"th_TH", "ar_EG", "fa_IR", "ja_JP@calendar=japanese", "he_IL@calendar=hebrew", "en_US"}) {
        platform::Locale::setCurrent(locale);
        EXPECT_EQ(C::currentDateTimeText(), "2016-05-04_18:07:09") << locale;
        Outcome o = run([](Success s, Failure f) { C::commandDateTime(std::nullopt, s, f); });
        EXPECT_TRUE(o.success) << locale;
        EXPECT_EQ(takeRequests(), (std::vector<std::string>{target("3034&str=2016-05-04_18:07:09")})) << locale;
    }
    EXPECT_EQ(camera.state().clock, "2016-05-04_18:07:09");
}

// The characters are chosen to break an unescaped query: & would end the parameter, # would start
// a fragment and + can be read as a space. They must travel as %26, %23 and %2B and be the typed
// characters again in the simulator's state.
TEST_F(KSCarCameraCommandTest, WiFiNameAndPassphraseArriveAsTyped) {
    Outcome name = run([](Success s, Failure f) { C::commandSetCameraSSIDWithStr("Car cam&#+1", s, f); });
    Outcome pass = run([](Success s, Failure f) { C::commandSetCameraPasswordWithStr("p&ss=w#rd+ 12", s, f); });
    EXPECT_TRUE(name.success);
    EXPECT_TRUE(pass.success);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{target("3003&str=Car%20cam%26%23%2B1"),
                                                        target("3004&str=p%26ss%3Dw%23rd%2B%2012")}));
    EXPECT_EQ(camera.state().ssid, "Car cam&#+1");
    EXPECT_EQ(camera.state().passphrase, "p&ss=w#rd+ 12");
    Outcome read = run([](Success s, Failure f) { C::commandGetSettingSuccess(s, f); });
    ASSERT_TRUE(read.success);  // the 3029 answer carries no status: its SSID makes it succeed
    EXPECT_EQ(read.value["SSID"], "Car cam&#+1");
    EXPECT_EQ(read.value["PASSPHRASE"], "p&ss=w#rd+ 12");
}

TEST_F(KSCarCameraCommandTest, TheWiFiPassphraseIsMaskedInTheLogOnly) {
    Outcome set = run([](Success s, Failure f) { C::commandSetCameraPasswordWithStr("Secret#Pass99", s, f); });
    ASSERT_TRUE(set.success);
    EXPECT_EQ(camera.state().passphrase, "Secret#Pass99");
    Outcome read = run([](Success s, Failure f) { C::commandGetSettingSuccess(s, f); });
    ASSERT_TRUE(read.success);
    EXPECT_EQ(read.value["PASSPHRASE"], "Secret#Pass99");  // the caller still gets it
    Outcome name = run([](Success s, Failure f) { C::commandSetCameraSSIDWithStr("Road Eye", s, f); });
    ASSERT_TRUE(name.success);

    const std::string log = JJLogFile::logFileDetailInsertWithPrefixString("");
    // Searches for the leading letters only. The # that follows them is sent as %23, so a search
    // for the whole passphrase would miss it in a logged URL.
    EXPECT_EQ(log.find("Secret"), std::string::npos) << log;
    // The mask has eight stars for a passphrase of thirteen characters, so it does not give the
    // length away.
    EXPECT_NE(log.find("cmd=3004&str=********"), std::string::npos) << log;
    // The answer to 3029 carries the passphrase too, so answers need masking as well as request
    // URLs.
    EXPECT_NE(log.find("\"PASSPHRASE\":\"********\""), std::string::npos) << log;
    EXPECT_NE(log.find("cmd=3003&str=Road%20Eye"), std::string::npos) << log;  // only the passphrase is masked
}

// Turns the callbacks into short texts in one list, so that a test can wait for any answer and
// then compare which one came. General answers and file lists have separate pairs of callbacks,
// told apart by the prefixes "delegate" and "files".
struct Recorder : KSHTTPCommandServerDelegate, KSHTTPCommandServerDataSource {
    std::vector<std::string> events;
    nlohmann::json last;
    void httpRequestSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override {
        events.push_back("delegate ok");
        last = r;
    }
    void httpRequestFaild(KSHTTPCommandSever&, long type) override { events.push_back("delegate fail " + std::to_string(type)); }
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override {
        events.push_back("files ok " + std::to_string(r.size()));
    }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override { events.push_back("files fail"); }
};

// These commands take no blocks, so run cannot wait for them. The test installs a recorder on the
// shared server and pumps until it has heard something.
TEST_F(KSCarCameraCommandTest, DelegatePathCommandsSendTheirExactUrls) {
    auto rec = std::make_shared<Recorder>();
    KSHTTPCommandSever::shareHttpSever().setDelegate(rec);
    struct Case {
        std::function<void()> call;
        // The file list, 3015, is expected to end in the same "delegate ok" as the settings, not
        // in one of the "files" events.
        std::string query;
    } cases[] = {
        {[] { C::commandGetAllFileList(); }, "3015"},
        {[] { C::commandVideoQualityWithParm("2"); }, "2002&par=2"},
        {[] { C::commandMicrophone("0"); }, "2007&par=0"},
        {[] { C::commandCollisionSensibility("1"); }, "2011&par=1"},
        {[] { C::commandLaneShift("1"); }, "2030&par=1"},
        {[] { C::commandFrontOffet("1"); }, "2031&par=1"},
        {[] { C::commandFrontStart("1"); }, "ADAS_FRONT_START_REMINDER&par=1"},
        {[] { C::commandFrontLamp("1"); }, "ADAS_FRONT_LAMP_REMINDER&par=1"},
        {[] { C::commandSpeedLimit("1"); }, "ADAS_ROAD_SPEED_REMINDER&par=1"},
        {[] { C::commandParkingMonitoring("1"); }, "2020&par=1"},
        {[] { C::commandTimeLapse("1"); }, "PARKING_TIMELAPSE_SHOOTING&par=1"},
        {[] { C::commandCollisionDetection("1"); }, "PARKING_COLLISION_DETECTION&par=1"},
        {[] { C::commandTimeStamp("0"); }, "2008&par=0"},
        {[] { C::commandPowerOff("0"); }, "3007&par=0"},
        {[] { C::commandAutoLockScreen("2"); }, "3033&par=2"},
        {[] { C::commandLanguageSet("1"); }, "3008&par=1"},
        {[] { C::commandMonitoringFrequency("1"); }, "3032&par=1"},
        {[] { C::commandRangeUnit("1"); }, "RANGE_UNIT&par=1"},
        {[] { C::commandRemoveCarCameraFileWithPath("A:\\CARDV\\MOVIE\\a b.MP4"); }, "4003&str=A:%5CCARDV%5CMOVIE%5Ca%20b.MP4"},
    };
    for (const auto& c : cases) {
        // Without clearing, the event of the previous row would end the wait at once.
        rec->events.clear();
        c.call();
        ASSERT_TRUE(pumpUntil([&] { return !rec->events.empty(); })) << c.query;
        EXPECT_EQ(rec->events.back(), "delegate ok") << c.query;
        EXPECT_EQ(takeRequests(), (std::vector<std::string>{target(c.query)}));
    }
    EXPECT_EQ(camera.state().settings.at("3033"), "2");
    // The shared server keeps the last command it was given, which is the one in the table's final
    // row.
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().command(), "4003");
}

// ---- chains

struct ChainCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Decides the length of some chains: setting and reset chains restart recording with
    // 2001&par=1 only when a card is in.
    bool card;
    std::function<void(Success, Failure)> call;
    // The complete list in the order sent, including the requests that put the camera back after a
    // failure.
    std::vector<std::string> queries;
    bool success;
    std::string answerCmd;  // Cmd of the success answer
    // Compared only when success is false, so rows that succeed can leave it at 0.
    int errorCode = 0;
    // Runs on the simulator before the chain starts. Null means that the simulator answers by its
    // own rules, which already give -13 for a format without a card.
    std::function<void(sim::CameraSim&)> fault = nullptr;
};

// GoogleTest finds this through the namespace of ChainCase and prints the name in place of the
// object's raw bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class KSCarCameraChainTest : public CameraLinkFixture, public ::testing::WithParamInterface<ChainCase> {};

// Sets up the card and the fault, runs one chain and compares all its requests.
TEST_P(KSCarCameraChainTest, RunsItsStepsInOrder) {
    const ChainCase& c = GetParam();
    setCardInserted(c.card);
    if (c.fault) c.fault(camera);
    Outcome o = run(c.call);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(20));  // nothing may follow the end
    std::vector<std::string> expected;
    for (const auto& q : c.queries) expected.push_back(target(q));
    EXPECT_EQ(takeRequests(), expected);
    // However many requests a chain sends, its caller hears back once, also when a step that
    // restores the camera fails as well.
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.success, c.success);
    if (c.success) {
        EXPECT_EQ(o.value.value("Cmd", ""), c.answerCmd);
    } else {
        EXPECT_EQ(o.error.code, c.errorCode);
    }
}

// A format goes to playback mode with 3001&par=2, formats with 3010 and returns with 3001&par=1. A
// setting stops recording with 2001&par=0, sends its own command and restarts recording if there
// is a card. A reset does the same around 3011 and then reboots with 3036, but a failed 3011
// leaves the reboot out. Success is answered with the setting's or the format's own Cmd, not that
// of the closing step; a reset answers with 3036.
INSTANTIATE_TEST_SUITE_P(
    Chains, KSCarCameraChainTest,
    ::testing::Values(
        ChainCase{"FormatCard", true, [](Success s, Failure f) { C::commandFormatSDCard("1", s, f); },
                  {"3001&par=2", "3010&par=1", "3001&par=1"}, true, "3010"},
        // A failed format puts the camera back into recording mode and reports the format's error.
        ChainCase{"FormatFailsHalfway", true, [](Success s, Failure f) { C::commandFormatSDCard("1", s, f); },
                  {"3001&par=2", "3010&par=1", "3001&par=1"}, false, "", -13,
                  [](sim::CameraSim& cam) { cam.setCommandStatus("3010", -13); }},
        ChainCase{"FormatWithoutCard", false, [](Success s, Failure f) { C::commandFormatSDCard("1", s, f); },
                  {"3001&par=2", "3010&par=1", "3001&par=1"}, false, "", -13},
        ChainCase{"FormatRestoreFailureIsIgnored", true,
                  [](Success s, Failure f) { C::commandFormatSDCard("1", s, f); },
                  {"3001&par=2", "3010&par=1", "3001&par=1"}, false, "", -11,
                  [](sim::CameraSim& cam) {
                      // The two steps fail with different codes, so the reported -11 can only come
                      // from the format. The key "3001:1" hits just the call with parameter 1 and
                      // lets the first switch, 3001&par=2, succeed.
                      cam.setCommandStatus("3010", -11);
                      cam.setCommandStatus("3001:1", -22);
                  }},
        ChainCase{"ResetWithCard", true, [](Success s, Failure f) { C::commandResetFactorySuccess(s, f); },
                  {"2001&par=0", "3011", "2001&par=1", "3036"}, true, "3036"},
        ChainCase{"ResetWithoutCard", false, [](Success s, Failure f) { C::commandResetFactorySuccess(s, f); },
                  {"2001&par=0", "3011", "3036"}, true, "3036"},
        ChainCase{"SettingWithCard", true, [](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); },
                  {"2001&par=0", "2008&par=0", "2001&par=1"}, true, "2008"},
        ChainCase{"SettingWithoutCard", false,
                  [](Success s, Failure f) { C::commandOtherSendWithCustom("2040", "1", s, f); },
                  {"2001&par=0", "2040&par=1"}, true, "2040"},
        // A setting that fails after the stop restarts recording (with a card) and reports its error.
        ChainCase{"SettingFailsAfterStop", true,
                  [](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); },
                  {"2001&par=0", "2008&par=0", "2001&par=1"}, false, "", -21,
                  [](sim::CameraSim& cam) { cam.setCommandStatus("2008", -21); }},
        ChainCase{"SettingFailsAfterStopWithoutCard", false,
                  [](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); },
                  {"2001&par=0", "2008&par=0"}, false, "", -21,
                  [](sim::CameraSim& cam) { cam.setCommandStatus("2008", -21); }},
        ChainCase{"RestartFailureAfterAFailedSettingIsIgnored", true,
                  [](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); },
                  {"2001&par=0", "2008&par=0", "2001&par=1"}, false, "", -21,
                  [](sim::CameraSim& cam) {
                      cam.setCommandStatus("2008", -21);
                      // Limited to parameter 1 so that the stop, 2001&par=0, still works. The
                      // plain key "2001" in the StopFails row makes the stop itself fail, and the
                      // chain ends there.
                      cam.setCommandStatus("2001:1", -254);
                  }},
        ChainCase{"ResetFailsAfterStop", true, [](Success s, Failure f) { C::commandResetFactorySuccess(s, f); },
                  {"2001&par=0", "3011", "2001&par=1"}, false, "", -13,
                  [](sim::CameraSim& cam) { cam.setCommandStatus("3011", -13); }},
        ChainCase{"MutexFailsHalfway", true,
                  [](Success s, Failure f) { C::commandMutexSettingWithCustom("2002", "2", true, s, f); },
                  {"2001&par=0", "2031&par=0", "2001&par=1"}, false, "", -21,
                  [](sim::CameraSim& cam) { cam.setCommandStatus("2031", -21); }},
        ChainCase{"StopFails", true, [](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); },
                  {"2001&par=0"}, false, "", -254, [](sim::CameraSim& cam) { cam.setCommandStatus("2001", -254); }},
        ChainCase{"ResolutionKeepsAssistanceApart", true,
                  [](Success s, Failure f) { C::commandMutexSettingWithCustom("2002", "2", true, s, f); },
                  {"2001&par=0", "2031&par=0", "2002&par=2", "2001&par=1"}, true, "2002"},
        ChainCase{"AssistanceKeepsResolutionApart", false,
                  [](Success s, Failure f) { C::commandMutexSettingWithCustom("2031", "1", true, s, f); },
                  {"2001&par=0", "2002&par=0", "2031&par=1"}, true, "2031"},
        ChainCase{"MutexOffIsThePlainChain", true,
                  [](Success s, Failure f) { C::commandMutexSettingWithCustom("2002", "1", false, s, f); },
                  {"2001&par=0", "2002&par=1", "2001&par=1"}, true, "2002"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// Looks at the state the camera is left in, where the table compares only requests and answers.
TEST_F(KSCarCameraCommandTest, AFailedChainLeavesTheCameraRecording) {
    setCardInserted(true);
    camera.setCommandStatus("2008", -21);
    Outcome setting = run([](Success s, Failure f) { C::commandOtherSendWithCustom("2008", "0", s, f); });
    EXPECT_EQ(setting.error.code, -21);
    EXPECT_TRUE(camera.state().recording);  // recording restarted before the error is reported

    camera.setCommandStatus("3010", -13);
    Outcome format = run([](Success s, Failure f) { C::commandFormatSDCard("1", s, f); });
    EXPECT_EQ(format.error.code, -13);
    EXPECT_EQ(camera.state().mode, 1);  // back in recording mode
    // Removes the forced status so that the next format succeeds and only the return to recording
    // mode fails.
    camera.setCommandStatus("3010", std::nullopt);

    // Back to recording mode fails after a successful format: the camera stays in playback.
    camera.setCommandStatus("3001:1", -22);
    // Read beforehand because the check is that the count rises by exactly one.
    int formats = camera.state().formats;
    Outcome o = run([](Success s, Failure f) { C::commandFormatSDCard("1", s, f); });
    EXPECT_FALSE(o.success);
    // Here the error of the closing step is reported, since no earlier one takes precedence. A
    // failed format command can therefore still mean that the card was formatted, as the raised
    // count shows.
    EXPECT_EQ(o.error.code, -22);
    EXPECT_EQ(camera.state().formats, formats + 1);
    EXPECT_EQ(camera.state().mode, 2);
}

// The table pairs 2002 with 2031: setting either first sends the other with par=0. The code 2040
// is neither, so nothing happens at all. The test pumps for a fixed time, because run would report
// the missing answer as a failure.
TEST_F(KSCarCameraCommandTest, MutexWithAnotherCodeSendsNothingAndCallsNoBlock) {
    Outcome o;
    C::commandMutexSettingWithCustom("2040", "1", true, onSuccess(o), onFail(o));
    platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(o.calls, 0);
    EXPECT_TRUE(takeRequests().empty());
}

}  // namespace
