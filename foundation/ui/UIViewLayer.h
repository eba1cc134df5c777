#pragma once
#include "platform/Geometry.h"
#include "platform/ui/Picture.h"

namespace platform {
class View;
}

// Layer effects on views: a faded reflection, an endless rotation, and pausing and resuming
// all animations of a view's layer on the layer's own clock.
namespace UIViewLayer {

// The picture in the frame and, right below it, its mirror image faded by a gradient mask.
platform::View& reflectImage(const platform::PicturePtr& image, const platform::Rect& frame, double opacity,
                             platform::View& view);
// Half a turn every `duration` seconds, without end; resumes a paused layer.
void startRotationAnimatingWithDuration(platform::View& view, double duration);
// Removes every animation of the view's layer.
void stopRotationAnimating(platform::View& view);
void pauseAnimating(platform::View& view);
void resumeAnimating(platform::View& view);

}  // namespace UIViewLayer
