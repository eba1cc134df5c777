// The live view's engines' decision tables, which the end-to-end tests reach only in part: the
// probe outcomes for answers the camera simulator does not give, and camera events that must mean
// nothing (other commands, malformed messages).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/live/KSLiveCameraEvent.h"
#include "app/live/KSLiveStreamPlayer.h"
#include "foundation/KSCarCameraNotification.h"
#include "platform/Error.h"

namespace {

platform::Error probeError(int code) {
    platform::Error e;
    e.code = code;
    return e;
}

nlohmann::json pushEvent(const nlohmann::json& fields) {
    nlohmann::json event = fields;
    event[KSCarCameraNotification::kTypeKey] = KSCarCameraNotification::kTypePush;
    return event;
}

}  // namespace

TEST(KSLiveEnginesTest, TheProbeAfterTheEndOfTheStreamDecidesWhatFollows) {
    using Recovery = KSLiveStreamPlayer::Recovery;
    struct Row {
        std::optional<int> code;  // nothing: the camera answered
        Recovery recovery;
    };
    const Row rows[] = {
        {std::nullopt, Recovery::PlayAgain},
        {-1000, Recovery::CutOff},     // no link to the camera
        {-1002, Recovery::CutOff},     // the address cannot be reached
        {-256, Recovery::Nothing},     // cancelled: the command layer has cut the link
        {-1001, Recovery::PlayAgain},  // a time-out may pass
        {-1, Recovery::PlayAgain},     // the camera's own failure status
        {-13, Recovery::PlayAgain},
        {0, Recovery::PlayAgain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code ? std::to_string(*row.code) : "answered");
        const auto error = row.code ? std::optional<platform::Error>(probeError(*row.code)) : std::nullopt;
        EXPECT_EQ(KSLiveStreamPlayer::recoveryAfterProbe(error), row.recovery);
    }
}

TEST(KSLiveEnginesTest, OnlyTheCamerasRecordingPushesAndTheLostLinkMeanSomething) {
    using Action = KSLiveCameraEvent::Action;
    struct Row {
        const char* what;
        nlohmann::json event;
        Action action;
    };
    nlohmann::json lost;
    lost[KSCarCameraNotification::kTypeKey] = KSCarCameraNotification::kTypeConnectFailed;
    const Row rows[] = {
        {"busy", pushEvent({{"Cmd", "3020"}, {"Status", "8"}}), Action::FitTips},
        {"saved", pushEvent({{"Cmd", "3020"}, {"Status", "9"}}), Action::VideoSaved},
        {"card fault", pushEvent({{"Cmd", "3020"}, {"Status", "-9"}}), Action::CardError},
        {"powered off", pushEvent({{"Cmd", "3020"}, {"Status", "6"}}), Action::CameraEndedLink},
        {"link given up", pushEvent({{"Cmd", "3020"}, {"Status", "-27"}}), Action::CameraEndedLink},
        {"numbers as numbers", pushEvent({{"Cmd", 3020}, {"Status", -27}}), Action::CameraEndedLink},
        {"the lost socket", lost, Action::LinkLost},
        {"another command", pushEvent({{"Cmd", "3021"}, {"Status", "6"}}), Action::None},
        {"no status", pushEvent({{"Cmd", "3020"}}), Action::None},
        {"a status that is no number", pushEvent({{"Cmd", "3020"}, {"Status", "six"}}), Action::None},
        {"no type", nlohmann::json{{"Cmd", "3020"}, {"Status", "6"}}, Action::None},
        {"a list", nlohmann::json::array({"3020", "6"}), Action::None},
        {"nothing", nlohmann::json(), Action::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(KSLiveCameraEvent::actionFor(row.event), row.action);
    }
}
