#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/HookSlots.h"

namespace platform {
class ViewController;
}

// What the firmware screens need from the folders beside them: the in-app web page on an
// address with a title (the settings' web screen), opened as the upload's help. Empty: no help
// page is offered.
struct KSFirmwareScreenHooks : platform::HookSlots<KSFirmwareScreenHooks> {
    std::function<std::shared_ptr<platform::ViewController>(const std::string& url, const std::string& title)> makeHelpPage;
};
