#pragma once
#include <optional>
#include <string>

#include "link/KSHTTPCommandSever.h"

// The camera's command set: one call per operation, and chains for the operations that must
// stop recording first or keep two settings apart. Block-path calls answer through their
// blocks (on the main loop), delegate-path calls through the command client's delegate.
// Chains run their steps one after another; the first failing step ends the chain with its error.
// A step that fails after the chain stopped recording (2001 "0") or left recording mode
// (3001 "2") first sends the restoring command (2001 "1" with a card in, or 3001 "1"),
// ignores how that ends, and then reports the failing step's error.
class KSCarCameraCommand {
public:
    using Success = KSHTTPCommandSever::Success;
    using Failure = KSHTTPCommandSever::Failure;

    // The user default the chains read: the camera has a memory card (recording can restart).
    static constexpr const char* kSDCardInsertedKey = "user_default_SDCard_inserted";

    static void commandCameraLockSuccess(Success success, Failure fail);    // 8001
    static void commandCameraUnlockSuccess(Success success, Failure fail);  // 8002
    static void commandHeartBeat();                                         // 3016, the dormant heartbeat
    static void commandModeChangeWithParm(const std::string& parm, Success success, Failure fail);  // 3001
    static void commandGetAllFileList();                                    // 3015, delegate path
    // 3015 on the reader path: the list is read off the main thread by the caller's reader.
    template <class Reader>
    static void commandGetAllFileList(std::shared_ptr<Reader> reader, std::function<void(typename Reader::Result)> done) {
        KSHTTPCommandSever::shareHttpSever().sendCommand(commandUrl("3015", "par", std::nullopt), "3015",
                                                         std::move(reader), std::move(done));
    }
    static void commandGetAllSettingSuccess(Success success, Failure fail);  // 3014
    static void commandVideoQualityWithParm(const std::string& parm);       // 2002
    static void commandMicrophone(const std::string& parm);                 // 2007
    static void commandCollisionSensibility(const std::string& parm);       // 2011
    static void commandLaneShift(const std::string& parm);                  // 2030
    static void commandFrontOffet(const std::string& parm);                 // 2031
    static void commandFrontStart(const std::string& parm);                 // ADAS_FRONT_START_REMINDER
    static void commandFrontLamp(const std::string& parm);                  // ADAS_FRONT_LAMP_REMINDER
    static void commandSpeedLimit(const std::string& parm);                 // ADAS_ROAD_SPEED_REMINDER
    static void commandParkingMonitoring(const std::string& parm);          // 2020
    static void commandTimeLapse(const std::string& parm);                  // PARKING_TIMELAPSE_SHOOTING
    static void commandCollisionDetection(const std::string& parm);         // PARKING_COLLISION_DETECTION
    // 3034 with the phone's current time "yyyy-MM-dd_HH:mm:ss" (Gregorian, ASCII digits, in
    // any locale); the first argument is ignored.
    static void commandDateTime(const std::optional<std::string>& ignored, Success success, Failure fail);
    static void commandTimeStamp(const std::string& parm);                  // 2008
    static void commandPowerOff(const std::string& parm);                   // 3007
    static void commandAutoLockScreen(const std::string& parm);             // 3033
    static void commandLanguageSet(const std::string& parm);                // 3008
    static void commandMonitoringFrequency(const std::string& parm);        // 3032
    static void commandRangeUnit(const std::string& parm);                  // RANGE_UNIT
    // 3001 "2", 3010 parm, 3001 "1"; success gets the 3010 answer.
    static void commandFormatSDCard(const std::string& parm, Success success, Failure fail);
    // 2001 "0", 3011, [2001 "1" with a card], 3036; success gets the 3036 answer.
    static void commandResetFactorySuccess(Success success, Failure fail);
    // 2001 "0", code parm, [2001 "1" with a card]; success gets the answer of the setting.
    static void commandOtherSendWithCustom(const std::string& custom, const std::string& parm, Success success,
                                           Failure fail);
    // Resolution (2002) and driver assistance (2031) kept apart; see the .cpp.
    static void commandMutexSettingWithCustom(const std::string& custom, const std::string& parm, bool mutex,
                                              Success success, Failure fail);
    static void commandFirmwareVersionSuccess(Success success, Failure fail);  // 3012
    static void commandSendWithCustom(const std::string& custom, const std::string& parm, Success success,
                                      Failure fail);
    // 4003 / 4009 with the camera path percent-escaped.
    static void commandRemoveCarCameraFileWithPath(const std::string& path, Success success, Failure fail);
    static void commandRemoveCarCameraFileWithPath(const std::string& path);  // delegate path
    static void commandRemoveCarCameraFileLockWithPath(const std::string& path, Success success, Failure fail);
    static void commandFirmWareUpdateSuccess(Success success, Failure fail);  // 3013
    static void commandGetSettingSuccess(Success success, Failure fail);      // 3029
    // 3003 / 3004: the value is percent-escaped so "&", "#", "+" or a blank arrive as typed.
    static void commandSetCameraSSIDWithStr(const std::string& ssid, Success success, Failure fail);
    static void commandSetCameraPasswordWithStr(const std::string& password, Success success, Failure fail);
    static void commandReconnectWifiSuccess(Success success, Failure fail);  // 3018
    static void commandUrgentRecordSuccess(Success success, Failure fail);   // 2019
    static void commandSnapshotSuccess(Success success, Failure fail);       // 2021
    static void commandGetSDCardStatusSuccess(Success success, Failure fail);  // 3024
    static void commandRebootCamera(Success success, Failure fail);          // 3036
    static void commandCheckConnect(Success success, Failure fail);          // 3016

    // The URL of one command as the set builds it (custom "1").
    static std::string commandUrl(const std::string& code, const std::string& parmName,
                                  const std::optional<std::string>& value);
    // The camera path escape of 4003/4009: only what may never stand in a URL.
    static std::string escapeCameraPath(const std::string& path);
    // The text escape of 3003/3004: everything but letters, digits and "-._~".
    static std::string escapeText(const std::string& text);
    // The phone's current time as 3034 sends it.
    static std::string currentDateTimeText();
};
