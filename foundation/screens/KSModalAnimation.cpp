#include "foundation/screens/KSModalAnimation.h"

#include "platform/Device.h"
#include "platform/ui/View.h"

double KSModalAnimation::transitionDuration(platform::TransitionContext&) { return kDuration; }

void KSModalAnimation::animateTransition(platform::TransitionContext& context) {
    const double W = platform::Screen::bounds().width;
    const double D = transitionDuration(context);
    // The context lives until it is completed; the completion is the animation's last step,
    // and it runs whether the slide finished or was cut short.
    platform::TransitionContext* ctx = &context;
    if (type_ == kPresent) {
        platform::View* to = context.viewForKey(platform::TransitionContext::Key::To);
        if (!to) {
            context.completeTransition(true);
            return;
        }
        to->setTransform(platform::AffineTransform::translation(W, 0));
        context.containerView().addSubview(to->sharedView());
        platform::View::animate(
            D, [to] { to->setTransform(platform::AffineTransform::identity()); },
            [ctx, to](bool) {
                to->setTransform(platform::AffineTransform::identity());
                ctx->completeTransition(true);
            });
    } else if (type_ == kDismiss) {
        platform::View* from = context.viewForKey(platform::TransitionContext::Key::From);
        if (!from) {
            context.completeTransition(true);
            return;
        }
        const double x = dimissType_ != 0 ? W : -W;
        platform::View::animate(
            D, [from, x] { from->setTransform(platform::AffineTransform::translation(x, 0)); },
            [ctx](bool) { ctx->completeTransition(true); });
    } else {
        // The slide knows no other movement; the transition still has to end.
        context.completeTransition(true);
    }
}
