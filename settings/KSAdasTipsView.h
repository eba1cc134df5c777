#pragma once
#include <memory>

#include "platform/ui/Control.h"

class KSCarCameraSettingController;

// The card that explains driver assistance after the user switched it on: a dimmed cover over
// the window with a centred white card (picture, text, two buttons). "Do not remind" sets the
// lasting flag kRemindOrNotKey; the other button or a tap on the dimmed area only dismisses.
// Main thread only.
class KSAdasTipsView : public platform::Control {
public:
    // Standard user defaults, true once the user chose not to be reminded again.
    static constexpr const char* kRemindOrNotKey = "remind_or_not";

    KSAdasTipsView();

    void miss();
    void actionRemind();
    void actioUse();

    std::weak_ptr<KSCarCameraSettingController> controller;
};
