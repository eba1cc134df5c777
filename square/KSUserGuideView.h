#pragma once
#include "platform/ui/Control.h"

// The square's first-start hint: a dark strip at the bottom of its frame saying that the camera
// tab connects the recorder, with an arrow pointing down at the middle of the tab bar. A
// control, so a tap reports TouchUpInside.
class KSUserGuideView : public platform::Control {
public:
    explicit KSUserGuideView(const platform::Rect& frame);
};
