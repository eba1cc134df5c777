#pragma once
// Header only: for the test binaries that link the UI layer.
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

namespace testing_support {

// One finger pressed at the first screen point, moved through the others in turn (each leg in
// even steps over its seconds of the run loop's virtual clock) and lifted at the last: a drag
// that can turn back. The speed at the lift is that of the last step.
inline void dragThrough(const std::vector<platform::Point>& points, int stepsPerLeg = 10, double secondsPerLeg = 0.2) {
    if (points.empty()) return;
    platform::TestDriver::settle();
    auto& app = platform::Application::shared();
    auto& loop = platform::RunLoop::main();
    stepsPerLeg = std::max(1, stepsPerLeg);
    const auto step = std::chrono::duration_cast<platform::RunLoop::Duration>(
        std::chrono::duration<double>(secondsPerLeg / stepsPerLeg));
    app.sendTouch(platform::TouchPhase::Began, points.front(), 0);
    for (std::size_t leg = 1; leg < points.size(); ++leg) {
        const platform::Point from = points[leg - 1], to = points[leg];
        for (int i = 1; i <= stepsPerLeg; ++i) {
            if (loop.isVirtualTime()) loop.advance(step);
            else loop.poll();
            const double f = static_cast<double>(i) / stepsPerLeg;
            app.sendTouch(platform::TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, 0);
        }
    }
    app.sendTouch(platform::TouchPhase::Ended, points.back(), 0);
    platform::TestDriver::settle();
}

}  // namespace testing_support
