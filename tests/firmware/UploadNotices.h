#pragma once
// Header only: the firmware tests' sign that the camera's answer to the update command has
// reached the app, however late: the analytics event "FwUploadNotice" it sends, in the journal
// of either analytics service (the services must have been started, as the app does at launch).
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/Journal.h"

namespace firmware_testing {

// "FwUploadNotice" events with this result ("success" or "fail") so far.
inline int uploadNotices(const std::string& result) {
    int n = 0;
    for (const auto& hit : platform::Journal::read("web-analytics", "hit"))
        if (hit.value("category", "") == "FwUploadNotice" && hit.value("label", "") == "result" &&
            hit.value("action", "") == result)
            ++n;
    for (const auto& event : platform::Journal::read("china-analytics", "event"))
        if (event.value("eventId", "") == "FwUploadNotice" &&
            event.value("attributes", nlohmann::json::object()).value("result", "") == result)
            ++n;
    return n;
}

}  // namespace firmware_testing
