#pragma once
#include <memory>

#include "settings/KSGuideCardPagerView.h"

namespace platform {
class Button;
}

// The driver-assistance overlay: three cards, shown in the application's first window.
class KSADASGuidingView : public KSGuideCardPagerView {
public:
    // The frame is ignored: the overlay takes the screen's bounds.
    explicit KSADASGuidingView(const platform::Rect& frame = {});
    // Declared for symmetry with the install overlay; never filled.
    std::shared_ptr<platform::Button> playVideoButton;

protected:
    platform::View* hostView() override;
};
