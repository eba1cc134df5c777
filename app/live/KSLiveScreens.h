#pragma once
#include <memory>
#include <optional>

#include "platform/services/PhotoLibrary.h"

namespace platform {
class ViewController;
}

// The screens the live view opens, made through the hooks of the folders above it
// (KSCarCameraViewHooks, DDBaseScreenHooks). Each is ready to push, with the bottom bar hidden
// where the live view hides it; an empty hook gives nothing and says so in the log. Main thread only.
class KSLiveScreens {
public:
    using Screen = std::shared_ptr<platform::ViewController>;
    static Screen imageDetail(const std::optional<platform::PhotoAsset>& asset);
    static Screen wifiSettings();
    static Screen firmwareDetail();
    static Screen cameraSettings();
    static Screen connectionGuide();
};
