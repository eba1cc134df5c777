/*
 * Sorts the screen's height into a class at construction and lets callers pick a value or a block
 * by that class.
 */
#include "foundation/JJScreenControl.h"

#include <memory>

#include "platform/Device.h"
#include "platform/services/SharedSlot.h"

JJScreenControl::JJScreenControl() : intTypeScreen_(screenClassForHeight(platform::Screen::bounds().height)) {}

JJScreenControl& JJScreenControl::sharedJJScreenControl() {
    return *platform::sharedSlot<JJScreenControl>().get([] { return std::shared_ptr<JJScreenControl>(new JJScreenControl()); });
}

void JJScreenControl::resetShared() { platform::sharedSlot<JJScreenControl>().reset(); }

int JJScreenControl::screenClassForHeight(double height) {
    // The negated test also turns away NaN, for which both comparisons are false, and keeps the
    // cast below within int's range. A height of 667.9 truncates to 667 and gives class 3.
    if (!(height >= 0 && height < 100000)) return 0;
    switch (static_cast<int>(height)) {
        case 480: return 1;
        case 568: return 2;
        case 667: return 3;
        case 736: return 4;
        default: return 0;
    }
}

void JJScreenControl::blockExcuteWithPhone4Block(const std::function<void()>& phone4,
                                                 const std::function<void()>& phone5,
                                                 const std::function<void()>& phone6,
                                                 const std::function<void()>& phone6plus) const {
    // An empty function is skipped, because calling it would throw std::bad_function_call.
    const auto& chosen = objectWithPhone4(phone4, phone5, phone6, phone6plus);
    if (chosen) chosen();
}
