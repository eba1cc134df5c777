#pragma once
#include "host/ScriptHost.h"

// Runs the app with no display: its main loop in real time on this thread, pictures of the
// screen from the renderer. SIGINT and SIGTERM ask it to stop (while it exists).
class HeadlessHost : public ScriptHost {
public:
    HeadlessHost();
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    bool pass(double seconds) override;
    std::optional<platform::Image> capture() override;

    // Runs the main loop for `seconds`, or, for 0, until a signal asks to stop.
    void runFor(double seconds);
    bool stopRequested() const;
};
