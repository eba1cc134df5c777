/*
 * Turns the command line into a HostOptions value in one pass over the arguments, then checks the
 * combinations that involve more than one option. A problem does not stop the parse: the first
 * message stays in error, later ones are dropped, and the scan goes on. The other fields can
 * therefore be partly filled in when error is set.
 */
#include "app/host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

HostOptions HostOptions::parse(int argc, const char* const* argv) {
    HostOptions o;
    auto fail = [&](std::string message) {
        if (o.error.empty()) o.error = std::move(message);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the next argument, so the loop does not read a value as an option. An
        // empty argument counts as a missing value and is not consumed.
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                fail(a + " needs " + what);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--script") {
            if (auto v = value("a script file")) o.script = *v;
        } else if (a == "--shots") {
            if (auto v = value("a folder")) o.shots = *v;
        } else if (a == "--seconds") {
            if (auto v = value("a number of seconds")) {
                // strtod reports an out-of-range number through errno and leaves errno alone on
                // success, so an old value has to be cleared first. "2.5" is taken; "2.5s" stops
                // at the s and is refused; "inf" and "nan" parse, which is why isfinite is asked
                // too.
                errno = 0;
                char* end = nullptr;
                double s = std::strtod(v->c_str(), &end);
                if (errno != 0 || !end || *end != '\0' || !std::isfinite(s) || s < 0)
                    fail("--seconds needs a number of seconds (0 or more), got \"" + *v + "\"");
                else
                    o.seconds = s;
            }
        } else {
            fail("unknown option " + a);
        }
    }
    // Checked after the loop so that the order of the options does not matter: "--shots out
    // --script a" passes just as the reverse does.
    if (!o.shots.empty() && o.script.empty()) fail("--shots needs --script");
    if (o.seconds && (!o.headless || !o.script.empty())) fail("--seconds goes with --headless and no --script");
    return o;
}

std::string HostOptions::usage() {
    return "usage: dashcam [--headless] [--script FILE [--shots DIR]] [--seconds N]\n"
           "  (no option)     the desktop window showing the phone's screen\n"
           "  --headless      no display: start up, launch the app, run N seconds (--seconds, 2 by default;\n"
           "                  0: until interrupted), print what was set up, exit\n"
           "  --script FILE   drive the app with a UI script (steps: tab, tap, type, wait, screenshot,\n"
           "                  expect, swipe), then exit: 0 passed, 1 a step failed, 2 the script has errors\n"
           "  --shots DIR     the folder for screenshots with a relative name (default: the current one)\n"
           "environment: DASHCAM_HOME (the app's home), DASHCAM_RESOURCES (the bundle's resources),\n"
           "  DASHCAM_AUDIO (sdl, wav:FILE or null), DASHCAM_CONNECT_TO, DASHCAM_LOOPBACK_ONLY,\n"
           "  DASHCAM_WIFI_SSID and DASHCAM_WIFI_BSSID (the Wi-Fi the phone is on),\n"
           "  DASHCAM_SYSTEM_VERSION (the phone's system version, 9.3 by default)\n";
}
