#pragma once
#include <cstdint>
#include <functional>

#include "platform/RunLoop.h"

// The live view's look for the camera when the app comes back to the foreground: whether the
// camera can be reached now, and else a check every second on the main loop's clock that gives
// up at its first tick. The live view shows what it finds. Main thread only.
class KSForegroundLinkCheck {
public:
    // The event socket is up, or the phone is on the camera's Wi-Fi and has an address.
    static bool checkForConnect();

    enum class Tick { Found, GaveUp };

    KSForegroundLinkCheck() = default;
    ~KSForegroundLinkCheck() { stop(); }
    KSForegroundLinkCheck(const KSForegroundLinkCheck&) = delete;
    KSForegroundLinkCheck& operator=(const KSForegroundLinkCheck&) = delete;

    // Starts counting ticks again from none.
    void resetCount() { count_ = 0; }
    // Runs `tick` every second, the first time a second from now.
    void start(std::function<void()> tick);
    void stop();
    bool running() const { return timer_ != 0; }
    // One tick counted, and what it found.
    Tick tick();
    std::int32_t count() const { return count_; }

private:
    std::int32_t count_ = 0;
    platform::RunLoop::TimerId timer_ = 0;
};
