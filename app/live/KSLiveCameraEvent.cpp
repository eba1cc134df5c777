#include "app/live/KSLiveCameraEvent.h"

#include <nlohmann/json.hpp>

#include "foundation/KSCarCameraNotification.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "link/KSSocketServer.h"

KSLiveCameraEvent::Action KSLiveCameraEvent::actionFor(const nlohmann::json& event) {
    const std::string type = NSDictionaryYYAdditions::stringForKey(event, KSCarCameraNotification::kTypeKey);
    if (type == KSCarCameraNotification::kTypeConnectFailed) return Action::LinkLost;
    if (type != KSCarCameraNotification::kTypePush || KSCarCameraNotification::cmd(event) != KSCarCameraNotification::kCameraReportCmd) return Action::None;
    switch (KSCarCameraNotification::status(event)) {
        case 8:
            return Action::FitTips;
        case 9:
            return Action::VideoSaved;
        case -9:
            return Action::CardError;
        case 6:
        case -27:
            return Action::CameraEndedLink;
        default:
            return Action::None;
    }
}

KSLiveCameraEvent::Action KSLiveCameraEvent::handle(const nlohmann::json& event) {
    const Action action = actionFor(event);
    if (action == Action::CameraEndedLink) KSSocketServer::sharedSocketServer().cutOffSocket();
    return action;
}
