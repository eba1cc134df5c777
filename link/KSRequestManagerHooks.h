#pragma once
#include <functional>

#include "platform/HookSlots.h"

// What the server client needs from the folders above it: the analytics switch of the app
// (told whether the phone counts as in China) and the firmware's check of the camera's serial
// number (whether it is a Chinese camera). Empty slots: nobody is told, the serial counts as
// not Chinese.
struct KSRequestManagerHooks : platform::HookSlots<KSRequestManagerHooks> {
    std::function<void(bool inChina)> analyticsSwitch;
    std::function<bool()> isChinaSerialNumber;
};
