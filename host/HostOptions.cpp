/*
 * Turns the command line into a HostOptions value and holds the help text. parse walks the
 * arguments once, lets options that need a value take the next argument, and then checks which
 * options fit together. It neither prints nor exits: a problem is left in `error`, and the other
 * fields may be partly filled by then, so a caller has to look at `error` before using them.
 */
#include "host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

HostOptions HostOptions::parse(int argc, const char* const* argv) {
    HostOptions o;
    auto fail = [&](std::string message) {
        // The first problem is kept and parsing goes on, so a later complaint that merely follows
        // from it does not replace it.
        if (o.error.empty()) o.error = std::move(message);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            // An empty argument counts as a missing one and is not consumed. The loop then meets
            // it as an unknown option, but the message set here stands.
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                fail(a + " needs " + what);
                return std::nullopt;
            }
            // Moves the loop's own index, so the value is not read again as an option.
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
                // strtod sets errno on a range error but does not clear it on success, so an old
                // value would look like a failure.
                errno = 0;
                char* end = nullptr;
                double s = std::strtod(v->c_str(), &end);
                // The end check refuses "2s", where strtod stops at the s. "inf" and "nan" are
                // read as numbers and fall to isfinite.
                if (errno != 0 || !end || *end != '\0' || !std::isfinite(s) || s < 0)
                    fail("--seconds needs a number of seconds (0 or more), got \"" + *v + "\"");
                else
                    o.seconds = s;
            }
        } else {
            fail("unknown option " + a);
        }
    }
    // Checked after the loop so that the order does not matter: --shots may come before --script.
    if (!o.shots.empty() && o.script.empty()) fail("--shots needs --script");
    // Tests whether a number was given, not its value: --seconds 0 counts as given.
    if (o.seconds && (!o.headless || !o.script.empty())) fail("--seconds goes with --headless and no --script");
    return o;
}

// The step names and the default of 2 seconds are written out by hand, so a change to parseStep or
// kDefaultHeadlessSeconds has to be repeated here.
std::string HostOptions::usage() {
    return "usage: dashcam [--headless] [--script FILE [--shots DIR]] [--seconds N]\n"
           "  (no option)     the desktop window showing the phone's screen\n"
           "  --headless      no display: start up, launch the app, run N seconds (--seconds, 2 by default;\n"
           "                  0: until interrupted), print what was set up, exit\n"
           "  --script FILE   drive the app with a UI script (steps: tab, tap, type, wait, screenshot,\n"
           "                  expect, swipe), then exit: 0 passed, 1 a step failed, 2 the script has errors\n"
           "  --shots DIR     the folder for screenshots with a relative name (default: the current one)\n"
           "  --help, -h      this text\n"
           "\n"
           "environment (each optional):\n"
           "  DASHCAM_HOME                 the app's home: documents, preferences, caches\n"
           "                               (default: ~/.local/share/dashcam)\n"
           "  DASHCAM_RESOURCES            the bundle's resources: strings, images, the demo script\n"
           "  DASHCAM_GENERATED_RESOURCES  the resources made at build time (pictures, sample media)\n"
           "  DASHCAM_CONNECT_TO           where the app's fixed addresses really go, for the simulators:\n"
           "                               \"192.168.1.254:80=127.0.0.1:18080,...\" (scripts/sims.sh sets it)\n"
           "  DASHCAM_LOOPBACK_ONLY        1: refuse any connection that is not to a loopback address\n"
           "  DASHCAM_CA_FILE              a certificate file the web pages trust besides the system's\n"
           "  DASHCAM_WIFI_SSID            the Wi-Fi network the phone is on (its name) ...\n"
           "  DASHCAM_WIFI_BSSID           ... and its access point's address (unset: read from this machine)\n"
           "  DASHCAM_SYSTEM_VERSION       the phone's system version (9.3 when unset)\n"
           "  DASHCAM_DEVICE_NAME          the phone's name (this machine's host name when unset)\n"
           "  DASHCAM_MACHINE              the phone's model identifier (this machine's when unset)\n"
           "  DASHCAM_LANGUAGES            the phone's preferred languages, a comma list (\"zh-Hans,en\")\n"
           "  DASHCAM_AUDIO                where sound goes: sdl, wav:FILE or null\n"
           "  DASHCAM_SHARE_APPS           the share apps the phone has, a comma list of wechat, qq, weibo,\n"
           "                               facebook, twitter (unset: all; empty: none)\n"
           "  DASHCAM_LOCATION_SERVICES    0: the phone's location services are off\n"
           "  DASHCAM_LOCATION_REPLAY      a file of positions to replay as the phone's location (unset:\n"
           "                               gpsd on this machine when one answers)\n";
}
