#pragma once
#include "foundation/screens/KSTabBaseViewController.h"

// The album tab's root screen (root of tab 1). The base's lost-link toast is not shown on it:
// the album shows the lost link in its own pages.
class KSSegmentedViewController : public KSTabBaseViewController {
public:
    bool showsLostLinkToast() const override { return false; }
};
