/*
 * Turns camera operations into command URLs and sends them through the shared HTTP client.
 * Requests take one of two paths: block passes the caller's success and failure along, while
 * delegatePath passes the command code and gives the caller no callback. Longer operations are
 * chains in which a success callback sends the next command, so the order holds without waiting.
 * Once a chain has stopped recording or changed the mode, its failure callback is wrapped so that
 * a restoring command goes out before the caller hears the error.
 */
#include "link/KSCarCameraCommand.h"

#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSCarCameraCmdAppending.h"
#include "platform/Locale.h"
#include "platform/PercentEncoding.h"

namespace {

KSHTTPCommandSever& client() { return KSHTTPCommandSever::shareHttpSever(); }

// The caller learns the outcome through the two callbacks, which is what lets the chains below
// build on this path.
void block(const std::string& code, const std::string& parmName, const std::optional<std::string>& value,
           KSCarCameraCommand::Success success, KSCarCameraCommand::Failure fail) {
    client().sendHttpCommand(KSCarCameraCommand::commandUrl(code, parmName, value), std::move(success), std::move(fail));
}

// The code travels beside the URL so that the client can tell which command a reply belongs to;
// the caller gets no outcome here.
void delegatePath(const std::string& code, const std::string& parmName, const std::optional<std::string>& value) {
    client().sendCommand(KSCarCameraCommand::commandUrl(code, parmName, value), code);
}

// Reads a stored flag and does not ask the camera, so the answer is only as current as the last
// write of that key.
bool cardInserted() { return KSUserDefaultsUtils::boolValueWithKey(KSCarCameraCommand::kSDCardInsertedKey); }

// Restarts recording when a card is in, then hands `answer` to success.
void restartRecordingThen(const nlohmann::json& answer, KSCarCameraCommand::Success success,
                          KSCarCameraCommand::Failure fail) {
    // Without a card no command is sent and success runs at once, inside this call.
    if (!cardInserted()) {
        if (success) success(answer);
        return;
    }
    // The caller gets the answer of the earlier command, not that of the restart. If the restart
    // itself fails, fail runs although the earlier command was accepted.
    KSCarCameraCommand::commandSendWithCustom(
        "2001", "1",
        [answer, success](const nlohmann::json&) {
            if (success) success(answer);
        },
        fail);
}

// A failure after recording was stopped: the restoring command goes first, whatever its
// outcome, so a failed setting never leaves the camera idle; the caller then hears the
// error that stopped the chain.
KSCarCameraCommand::Failure restoreThenFail(std::string code, std::string parm, bool needsCard,
                                            KSCarCameraCommand::Failure fail) {
    return [code, parm, needsCard, fail](const platform::Error& error) {
        // Keeps the error that broke the chain. Both outcomes of the restoring command lead here,
        // so an error of that command is not passed on.
        auto report = [fail, error] {
            if (fail) fail(error);
        };
        // The card is checked when the failure happens, not when this callback is built, so a
        // change during the chain counts.
        if (needsCard && !cardInserted()) {
            report();
            return;
        }
        KSCarCameraCommand::commandSendWithCustom(
            code, parm, [report](const nlohmann::json&) { report(); }, [report](const platform::Error&) { report(); });
    };
}

KSCarCameraCommand::Failure restartRecordingThenFail(KSCarCameraCommand::Failure fail) {
    // Restoring means 2001 with "1" and is skipped when no card is in.
    return restoreThenFail("2001", "1", true, std::move(fail));
}

// 2001 "0", then each (code, value) in order, then recording restarted with a card; success
// gets the answer of the last setting.
void stoppedRecordingChain(std::vector<std::pair<std::string, std::string>> steps, KSCarCameraCommand::Success success,
                           KSCarCameraCommand::Failure fail) {
    // The step function has to outlive this call because the answers come later. It refers to
    // itself only through a weak pointer, since a strong one would form a cycle and never be
    // freed. The callback of the command under way holds the strong reference, so the chain lives
    // until its last answer or failure.
    auto runSteps = std::make_shared<std::function<void(std::size_t, nlohmann::json)>>();
    std::weak_ptr<std::function<void(std::size_t, nlohmann::json)>> weakRun = runSteps;
    KSCarCameraCommand::Failure stepFailed = restartRecordingThenFail(fail);
    *runSteps = [steps, success, fail, stepFailed, weakRun](std::size_t i, nlohmann::json last) {
        // With two steps, i runs through 0, 1 and 2: the first two calls send the settings, and
        // the third finds none left and restarts recording. By then last holds the answer of the
        // second setting.
        if (i == steps.size()) {
            restartRecordingThen(last, success, fail);
            return;
        }
        // The lock succeeds because whoever calls this function holds a strong reference during
        // the call; the new callback then takes over keeping it alive.
        auto run = weakRun.lock();
        KSCarCameraCommand::commandSendWithCustom(
            steps[i].first, steps[i].second, [run, i](const nlohmann::json& answer) { (*run)(i + 1, answer); },
            stepFailed);
    };
    // The plain fail is used here: if the stop itself is refused, recording was not stopped and
    // there is nothing to restore.
    KSCarCameraCommand::commandSendWithCustom(
        "2001", "0", [runSteps](const nlohmann::json&) { (*runSteps)(0, nullptr); }, fail);
}

}  // namespace

std::string KSCarCameraCommand::commandUrl(const std::string& code, const std::string& parmName,
                                           const std::optional<std::string>& value) {
    // The custom code is always "1" here. The value goes in as it is, so text and paths need one
    // of the two escape functions first: "2001" with "par" and "0" ends in
    // "/?custom=1&cmd=2001&par=0".
    return KSCarCameraCmdAppending::appendCmdWithCustomCode("1", code, parmName, value);
}

// Used for the file commands 4003 and 4009, whose value is a path; the network name and password
// go through escapeText.
std::string KSCarCameraCommand::escapeCameraPath(const std::string& path) { return platform::PercentEncoding::escapeUrl(path); }

std::string KSCarCameraCommand::escapeText(const std::string& text) { return platform::PercentEncoding::escapeQueryValue(text); }

// The underscore between date and time keeps a space out of the value, which commandDateTime puts
// into the URL without escaping.
std::string KSCarCameraCommand::currentDateTimeText() {
    // The camera reads only Gregorian dates in ASCII digits, whatever the phone's locale
    // (a Thai phone would write the Buddhist year, an Arabic one other digits).
    platform::DateFormatter formatter("yyyy-MM-dd_HH:mm:ss", "en_US_POSIX");
    return formatter.format(platform::WallClock::now());
}

// With no value the parameter name is dropped as well, so this URL ends in "cmd=8001".
void KSCarCameraCommand::commandCameraLockSuccess(Success s, Failure f) { block("8001", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandCameraUnlockSuccess(Success s, Failure f) { block("8002", "par", std::nullopt, s, f); }

void KSCarCameraCommand::commandHeartBeat() {
    // Sends the same request as commandCheckConnect, but through the client's heartbeat call and
    // without callbacks.
    client().sendHeartBeatCommand(commandUrl("3016", "par", std::nullopt), "3016");
}

void KSCarCameraCommand::commandModeChangeWithParm(const std::string& parm, Success s, Failure f) {
    block("3001", "par", parm, s, f);
}
void KSCarCameraCommand::commandGetAllFileList() { delegatePath("3015", "par", std::nullopt); }
void KSCarCameraCommand::commandGetAllSettingSuccess(Success s, Failure f) { block("3014", "par", std::nullopt, s, f); }
// Sends 2002 on its own and leaves recording alone; commandMutexSettingWithCustom sends the same
// code between a stop and a restart.
void KSCarCameraCommand::commandVideoQualityWithParm(const std::string& p) { delegatePath("2002", "par", p); }
void KSCarCameraCommand::commandMicrophone(const std::string& p) { delegatePath("2007", "par", p); }
void KSCarCameraCommand::commandCollisionSensibility(const std::string& p) { delegatePath("2011", "par", p); }
void KSCarCameraCommand::commandLaneShift(const std::string& p) { delegatePath("2030", "par", p); }
void KSCarCameraCommand::commandFrontOffet(const std::string& p) { delegatePath("2031", "par", p); }
// Some settings are addressed by a name in place of a number. The name goes into "cmd=" in the
// same way and is also the code handed to the client.
void KSCarCameraCommand::commandFrontStart(const std::string& p) { delegatePath("ADAS_FRONT_START_REMINDER", "par", p); }
void KSCarCameraCommand::commandFrontLamp(const std::string& p) { delegatePath("ADAS_FRONT_LAMP_REMINDER", "par", p); }
void KSCarCameraCommand::commandSpeedLimit(const std::string& p) { delegatePath("ADAS_ROAD_SPEED_REMINDER", "par", p); }
void KSCarCameraCommand::commandParkingMonitoring(const std::string& p) { delegatePath("2020", "par", p); }
void KSCarCameraCommand::commandTimeLapse(const std::string& p) { delegatePath("PARKING_TIMELAPSE_SHOOTING", "par", p); }
void KSCarCameraCommand::commandCollisionDetection(const std::string& p) {
    delegatePath("PARKING_COLLISION_DETECTION", "par", p);
}

void KSCarCameraCommand::commandDateTime(const std::optional<std::string>&, Success s, Failure f) {
    // The text argument has no effect: the time sent is the one at the moment of this call.
    block("3034", "str", currentDateTimeText(), s, f);
}

void KSCarCameraCommand::commandTimeStamp(const std::string& p) { delegatePath("2008", "par", p); }
void KSCarCameraCommand::commandPowerOff(const std::string& p) { delegatePath("3007", "par", p); }
void KSCarCameraCommand::commandAutoLockScreen(const std::string& p) { delegatePath("3033", "par", p); }
void KSCarCameraCommand::commandLanguageSet(const std::string& p) { delegatePath("3008", "par", p); }
void KSCarCameraCommand::commandMonitoringFrequency(const std::string& p) { delegatePath("3032", "par", p); }
void KSCarCameraCommand::commandRangeUnit(const std::string& p) { delegatePath("RANGE_UNIT", "par", p); }

void KSCarCameraCommand::commandFormatSDCard(const std::string& parm, Success success, Failure fail) {
    // The order is 3001 "2", 3010, then 3001 "1". If the first mode change fails, the mode was not
    // changed, so the caller's fail is used without a restoring command.
    commandModeChangeWithParm(
        "2",
        [parm, success, fail](const nlohmann::json&) {
            commandSendWithCustom(
                "3010", parm,
                [success, fail](const nlohmann::json& formatAnswer) {
                    // The camera is brought back to mode "1" before success is reported. If that
                    // change fails, fail runs although the format itself was accepted.
                    commandModeChangeWithParm(
                        "1",
                        [formatAnswer, success](const nlohmann::json&) {
                            // The caller wants the result of the format, so the answer to the mode
                            // change is discarded.
                            if (success) success(formatAnswer);
                        },
                        fail);
                },
                // The camera went into playback for the format: back to recording mode.
                restoreThenFail("3001", "1", false, fail));
        },
        fail);
}

void KSCarCameraCommand::commandResetFactorySuccess(Success success, Failure fail) {
    // The order is 2001 "0", 3011, 2001 "1" when a card is in, then 3036. A failure of 3011
    // restarts recording before fail runs.
    commandSendWithCustom(
        "2001", "0",
        [success, fail](const nlohmann::json&) {
            // 3011 takes no value, so block is called directly; commandSendWithCustom would add a
            // "par" parameter.
            block(
                "3011", "par", std::nullopt,
                [success, fail](const nlohmann::json& resetAnswer) {
                    // The reboot comes last, once the reset has been answered and recording
                    // restarted. Success therefore gets the reboot's answer, and if the restart
                    // fails no reboot is sent.
                    restartRecordingThen(
                        resetAnswer, [success, fail](const nlohmann::json&) { commandRebootCamera(success, fail); }, fail);
                },
                restartRecordingThenFail(fail));
        },
        fail);
}

void KSCarCameraCommand::commandOtherSendWithCustom(const std::string& custom, const std::string& parm, Success success,
                                                    Failure fail) {
    // A chain of one setting: 2001 "0", the setting, then 2001 "1" when a card is in.
    stoppedRecordingChain({{custom, parm}}, std::move(success), std::move(fail));
}

void KSCarCameraCommand::commandMutexSettingWithCustom(const std::string& custom, const std::string& parm, bool mutex,
                                                       Success success, Failure fail) {
    // Without the exclusion the setting is sent alone. With it, 2002 and "3" give 2001 "0", 2031
    // "0", 2002 "3" and, with a card, 2001 "1"; success gets the answer to 2002. Setting 2031
    // switches 2002 to "0" first, even when the new value is itself "0".
    if (!mutex) {
        commandOtherSendWithCustom(custom, parm, std::move(success), std::move(fail));
        return;
    }
    // Driver assistance is only ever on with the first resolution: the other setting goes first.
    if (custom == "2002")
        stoppedRecordingChain({{"2031", "0"}, {"2002", parm}}, std::move(success), std::move(fail));
    else if (custom == "2031")
        stoppedRecordingChain({{"2002", "0"}, {"2031", parm}}, std::move(success), std::move(fail));
    // Any other code: nothing is sent and neither block runs.
}

void KSCarCameraCommand::commandFirmwareVersionSuccess(Success s, Failure f) { block("3012", "par", std::nullopt, s, f); }

void KSCarCameraCommand::commandSendWithCustom(const std::string& custom, const std::string& parm, Success s, Failure f) {
    // The value is always sent as "par" and is not escaped, so this suits plain numbers; text goes
    // through block with "str".
    block(custom, "par", parm, s, f);
}

void KSCarCameraCommand::commandRemoveCarCameraFileWithPath(const std::string& path, Success s, Failure f) {
    // Use this form when the next step depends on the file being gone; the overload below sends
    // the same URL without reporting back to its caller.
    block("4003", "str", escapeCameraPath(path), s, f);
}
void KSCarCameraCommand::commandRemoveCarCameraFileWithPath(const std::string& path) {
    delegatePath("4003", "str", escapeCameraPath(path));
}
void KSCarCameraCommand::commandRemoveCarCameraFileLockWithPath(const std::string& path, Success s, Failure f) {
    // Differs from the removal above only in the command code; the path is escaped in the same
    // way.
    block("4009", "str", escapeCameraPath(path), s, f);
}
void KSCarCameraCommand::commandFirmWareUpdateSuccess(Success s, Failure f) { block("3013", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandGetSettingSuccess(Success s, Failure f) { block("3029", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandSetCameraSSIDWithStr(const std::string& ssid, Success s, Failure f) {
    // The name is free text: an unescaped "&" in it would end the value and begin another
    // parameter. The password below is treated alike for the same reason.
    block("3003", "str", escapeText(ssid), s, f);
}
void KSCarCameraCommand::commandSetCameraPasswordWithStr(const std::string& password, Success s, Failure f) {
    block("3004", "str", escapeText(password), s, f);
}
void KSCarCameraCommand::commandReconnectWifiSuccess(Success s, Failure f) { block("3018", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandUrgentRecordSuccess(Success s, Failure f) { block("2019", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandSnapshotSuccess(Success s, Failure f) { block("2021", "par", std::nullopt, s, f); }
void KSCarCameraCommand::commandGetSDCardStatusSuccess(Success s, Failure f) { block("3024", "par", std::nullopt, s, f); }
// Also the last link of commandResetFactorySuccess, which passes the caller's callbacks straight
// to it.
void KSCarCameraCommand::commandRebootCamera(Success s, Failure f) { block("3036", "par", std::nullopt, s, f); }
// The heartbeat's code 3016, sent with callbacks so that the caller learns whether the camera
// answers.
void KSCarCameraCommand::commandCheckConnect(Success s, Failure f) { block("3016", "par", std::nullopt, s, f); }
