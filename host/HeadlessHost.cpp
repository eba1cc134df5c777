/*
 * Lets real time pass for the app on the calling thread, in short slices of main loop work, and
 * takes pictures from the renderer. The signal handler only raises a flag; pass looks at it
 * between slices, and runFor is built on pass. The flag and the saved handlers belong to the
 * process, not to the object, so two hosts must not overlap.
 */
#include "host/HeadlessHost.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include "platform/RunLoop.h"
#include "platform/ui/Renderer.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int) { stopSignal = 1; }

using SignalHandler = void (*)(int);
SignalHandler previousInt = SIG_DFL;
SignalHandler previousTerm = SIG_DFL;

}  // namespace

HeadlessHost::HeadlessHost() {
    stopSignal = 0;
    previousInt = std::signal(SIGINT, onStopSignal);
    previousTerm = std::signal(SIGTERM, onStopSignal);
}

HeadlessHost::~HeadlessHost() {
    std::signal(SIGINT, previousInt == SIG_ERR ? SIG_DFL : previousInt);
    std::signal(SIGTERM, previousTerm == SIG_ERR ? SIG_DFL : previousTerm);
}

bool HeadlessHost::stopRequested() const { return stopSignal != 0; }

bool HeadlessHost::pass(double seconds) {
    using namespace std::chrono;
    auto& loop = platform::RunLoop::main();
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    // Runs once even when `seconds` is 0 or a stop was already asked for.
    loop.poll();
    // Short slices, so a signal is noticed soon.
    while (!stopRequested()) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) break;
        // With 0.4 ms left the cast gives 0, raised to 1; with 120 ms left the slice is 50.
        loop.runFor(std::clamp(duration_cast<milliseconds>(left), milliseconds(1), milliseconds(50)));
    }
    return !stopRequested();
}

std::optional<platform::Image> HeadlessHost::capture() {
    platform::Image image = platform::Renderer::renderScreen();
    if (image.isEmpty()) return std::nullopt;
    return image;
}

void HeadlessHost::runFor(double seconds) {
    if (seconds > 0) {
        pass(seconds);
        return;
    }
    while (pass(0.25)) {
    }
}
