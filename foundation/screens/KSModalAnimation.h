#pragma once
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {
class View;
}

// The horizontal slide of a modal presentation: presenting, the new screen comes in from the
// right edge; dismissing, the leaving screen goes out to the right (dimissType non-zero) or to
// the left (0). Only the views' transforms move, over 0.3 s. However the slide ends, even
// interrupted by another animation of the same view, the transition is completed, so the
// screens never stay half presented; a type other than present or dismiss moves nothing and
// completes at once.
class KSModalAnimation : public platform::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDuration = 0.3;
    enum Type : int { kPresent = 0, kDismiss = 1 };

    double transitionDuration(platform::TransitionContext& context) override;
    void animateTransition(platform::TransitionContext& context) override;

    int type() const { return type_; }
    void setType(int t) { type_ = t; }
    int dimissType() const { return dimissType_; }
    void setDimissType(int t) { dimissType_ = t; }
    // Kept for the screens that set them; no transition uses them.
    const std::shared_ptr<platform::View>& coverView() const { return coverView_; }
    void setCoverView(std::shared_ptr<platform::View> v) { coverView_ = std::move(v); }
    const std::vector<std::shared_ptr<platform::View>>& constraints() const { return constraints_; }
    void setConstraints(std::vector<std::shared_ptr<platform::View>> c) { constraints_ = std::move(c); }

private:
    int type_ = kPresent;
    int dimissType_ = 0;
    std::shared_ptr<platform::View> coverView_;
    std::vector<std::shared_ptr<platform::View>> constraints_;
};
