#pragma once
#include <memory>
#include <string>

#include "host/ScriptHost.h"

// The desktop window showing the phone's screen (its size in points): the rendered view tree
// about 30 times a second, the mouse as a finger, the keyboard into the field being edited,
// minimising as going to the background. SDL's events and the app's main loop are pumped
// from this one thread.
class DesktopWindow : public ScriptHost {
public:
    DesktopWindow();
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the window; false with the reason when there is no display to show it on.
    bool open(std::string& error);
    // Runs until the window is closed (or SIGINT, which SDL turns into a quit).
    void run();
    bool isClosed() const;

    bool pass(double seconds) override;
    // What the window shows, read back from it (in its pixels).
    std::optional<platform::Image> capture() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
