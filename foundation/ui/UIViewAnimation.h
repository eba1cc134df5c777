#pragma once
#include <string>

namespace platform {
class View;
}

// Ready-made animations for any view: named layer transitions of the view's next change
// of content, and a few short effects.
namespace UIViewAnimation {

// Directions of the transitions.
inline const std::string kFromLeft = "fromLeft";
inline const std::string kFromRight = "fromRight";
inline const std::string kFromTop = "fromTop";
inline const std::string kFromBottom = "fromBottom";

void animationReveal(platform::View& view, const std::string& direction);
void animationFade(platform::View& view);
void animationRotateAndScaleDownUp(platform::View& view);
void animationFlip(platform::View& view, const std::string& direction);
void animationPush(platform::View& view, const std::string& direction);
void animationCurl(platform::View& view, const std::string& direction);
void animationUnCurl(platform::View& view, const std::string& direction);
void animationRotateAndScaleEffects(platform::View& view);
void animationMove(platform::View& view, const std::string& direction);
void animationCube(platform::View& view, const std::string& direction);
void animationRippleEffect(platform::View& view);
void animationCameraEffect(platform::View& view, const std::string& type);
void animationSuckEffect(platform::View& view);
void animationBounceIn(platform::View& view);
void animationBounceOut(platform::View& view);
// The view grows from a point at its own centre to its size.
void animationBounce(platform::View& view);

}  // namespace UIViewAnimation
