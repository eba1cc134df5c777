/*
 * Looks the camera's version up in user defaults on every call.
 */
#include "link/KSFirmwareVersion.h"

#include "platform/UserDefaults.h"

KSFirmwareVersion::Text KSFirmwareVersion::cameraVersion() {
    return platform::UserDefaults::standard().string(kCameraVersionKey);
}
