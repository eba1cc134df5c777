#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/HookSlots.h"
#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"

namespace platform {
class ViewController;
}

// What the live view needs from the folders above it (the album, firmware and settings
// screens, the photo-library manager; the camera settings screen comes through DDBaseScreenHooks): app start-up fills the slots in, tests fill what they
// need. An empty slot makes its action do nothing (the live view logs it). Main thread only.
struct KSCarCameraViewHooks : platform::HookSlots<KSCarCameraViewHooks> {
    using Screen = std::shared_ptr<platform::ViewController>;
    // (success, error, the saved item), on the main loop.
    using SaveFinish =
        std::function<void(bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>&)>;

    // The guide screen of a type (1: connecting to the camera).
    std::function<Screen(int guideType)> makeGuidingScreen;
    // The camera's Wi-Fi name and passphrase screen.
    std::function<Screen()> makeWiFiSettingScreen;
    // The firmware detail screen; the argument: the firmware may be uploaded to the camera.
    std::function<Screen(bool canUploadFirmware)> makeFirmwareDetailScreen;
    // The photo detail screen of a library photo, following the camera (it goes back when the
    // camera is lost).
    std::function<Screen(const std::optional<platform::PhotoAsset>& asset)> makeImageDetailScreen;
    // Checks the finished firmware download's image against its digest (off the main thread)
    // and answers, later on the main loop, the user-default key of its record (derived from the
    // camera's serial number) when it still matches; nothing when there is none, a download is
    // under way or the image is spoiled.
    using FirmwareKeyAnswer = std::function<void(const std::optional<std::string>&)>;
    std::function<void(FirmwareKeyAnswer)> checkedFirmwareKey;
    // Saves a picture into the app's album of the photo library.
    std::function<void(std::shared_ptr<const platform::Image> image, SaveFinish finish)> saveImage;
};
