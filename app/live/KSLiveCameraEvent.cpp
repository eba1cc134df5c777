/*
 * Turns one camera event into one action for the live view. actionFor only classifies: it filters
 * by type, then command, then status, and what falls through is None. handle adds the one side
 * effect, cutting the event socket, so code that only wants the meaning can call actionFor.
 */
#include "app/live/KSLiveCameraEvent.h"

#include <nlohmann/json.hpp>

#include "foundation/KSCarCameraNotification.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "link/KSSocketServer.h"

namespace {

// The camera's reports by which it ends the link, which only the live view reads: it powers
// off, or ends the link otherwise.
constexpr int kReportPowersOff = 6;
constexpr int kReportEndsLink = -27;

}  // namespace

KSLiveCameraEvent::Action KSLiveCameraEvent::actionFor(const nlohmann::json& event) {
    const std::string type = NSDictionaryYYAdditions::stringForKey(event, KSCarCameraNotification::kTypeKey);
    // A lost link is settled by its type alone, so it is tested before the push filter, which
    // would turn it into None.
    if (type == KSCarCameraNotification::kTypeConnectFailed) return Action::LinkLost;
    if (type != KSCarCameraNotification::kTypePush || KSCarCameraNotification::cmd(event) != KSCarCameraNotification::kCameraReportCmd) return Action::None;
    switch (KSCarCameraNotification::status(event)) {
        case KSCarCameraNotification::kReportBusy: return Action::FitTips;
        case KSCarCameraNotification::kReportVideoSaved: return Action::VideoSaved;
        case KSCarCameraNotification::kReportCardError: return Action::CardError;
        case kReportPowersOff:
        case kReportEndsLink: return Action::CameraEndedLink;
        default: return Action::None;
    }
}

KSLiveCameraEvent::Action KSLiveCameraEvent::handle(const nlohmann::json& event) {
    const Action action = actionFor(event);
    // The cut comes before the return, so the caller acts on the event with the socket already
    // told to close; LinkLost cuts nothing here.
    if (action == Action::CameraEndedLink) KSSocketServer::sharedSocketServer().cutOffSocket();
    return action;
}
