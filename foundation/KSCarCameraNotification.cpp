/*
 * Reads an event's command and status numbers by fetching each entry as text and then converting
 * that text to an integer.
 */
#include "foundation/KSCarCameraNotification.h"

#include <nlohmann/json.hpp>

#include "foundation/NSDictionaryYYAdditions.h"
#include "platform/TextValue.h"

int KSCarCameraNotification::cmd(const nlohmann::json& event) {
    return platform::TextValue::intValue(NSDictionaryYYAdditions::stringForKey(event, "Cmd"));
}

int KSCarCameraNotification::status(const nlohmann::json& event) {
    return platform::TextValue::intValue(NSDictionaryYYAdditions::stringForKey(event, "Status"));
}
