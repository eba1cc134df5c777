#pragma once
#include <memory>

class AppDelegate;

// The composition root: the one code that knows every folder of the app. Lower folders reach
// higher ones only through hook slots, factories and shared instances; installAll() fills every
// one of them, each once, in one commented list. The executable starts the app through here, and
// so do the end-to-end tests, so both see the same appearance, hooks and shared instances.
// Main thread only.
class AppRoot {
public:
    // Start-up shared by every way of running the app: the main loop on this thread, the log
    // file as the sink of the platform's diagnostics, then every install.
    static void startUp();
    // Every install by which a lower folder reaches a higher one.
    static void installAll();
    // Empties what installAll() filled, in reverse order: for a process (a test binary) that
    // starts the app more than once.
    static void resetInstalls();
    // The application delegate builds the window and picks the first screen; answers the
    // delegate (nothing when the launch failed).
    static std::shared_ptr<AppDelegate> launchApp();
    // The app leaves as a phone app does: to the background (the live view stops its player),
    // a moment for the players' threads to end, then termination. Its screens and delegate go
    // while the process's shared objects still exist.
    static void shutDown();
};
