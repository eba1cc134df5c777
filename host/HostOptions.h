#pragma once
#include <optional>
#include <string>

// The dashcam command line:
//   dashcam                                   the desktop window
//   dashcam --headless [--seconds N]          no display: start up, launch, run N seconds
//                                             (2 by default; 0: until SIGINT or SIGTERM)
//   dashcam [--headless] --script FILE [--shots DIR]
//                                             drive the app with a UI script, then exit with
//                                             its status; screenshots with a relative name go to DIR
struct HostOptions {
    static constexpr double kDefaultHeadlessSeconds = 2;

    bool headless = false;
    bool help = false;
    std::string script;
    std::string shots;
    std::optional<double> seconds;
    std::string error;  // what is wrong with the command line; empty when it is fine

    static HostOptions parse(int argc, const char* const* argv);
    static std::string usage();
};
