#pragma once
// Private to platform_ui: hooks between layers and the renderer.
#include <memory>

#include "platform/Geometry.h"

namespace platform {
class Layer;
namespace render_internal {

// What the layer shows now (content and sublayers), for a transition to fade or move away
// from; its size in points is written to `size`.
std::shared_ptr<const void> snapshotLayer(const Layer& layer, Size& size);

}  // namespace render_internal
}  // namespace platform
