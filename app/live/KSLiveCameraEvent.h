#pragma once
#include <nlohmann/json_fwd.hpp>

// What a camera event (the object of a KSCarCameraNotification) means to the live view. Of the
// camera's pushes only 3020 counts: status 8 (a recording's tips to fit to the picture's
// orientation), 9 (a video saved to the album), -9 (a card fault), 6 and -27 (the camera ended
// the link); and the lost event socket. Any other event, or a malformed one, means nothing.
class KSLiveCameraEvent {
public:
    enum class Action { None, FitTips, VideoSaved, CardError, CameraEndedLink, LinkLost };
    static Action actionFor(const nlohmann::json& event);
    // actionFor, and the event socket cut when the camera ended the link. Main thread only.
    static Action handle(const nlohmann::json& event);
};
