// dashcam: the dash camera's companion app.
//   dashcam                      the desktop window showing the phone's screen
//   dashcam --headless           the same app with no display, for scripts and CI
//   dashcam --script FILE        drives the app (in the window, or headless) with a UI script
// See HostOptions for the whole command line.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/JJScreenControl.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSSystemInfoUtil.h"
#include "host/DesktopWindow.h"
#include "host/HeadlessHost.h"
#include "host/HostOptions.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/UserDefaults.h"
#include "platform/media/AudioSink.h"
#include "root/AppRoot.h"

namespace {

// The default branch covers English and every value without a case of its own, so the summary gets
// a printable name whatever the choice.
const char* languageName(KSSystemInfoUtil::Language l) {
    switch (l) {
        case KSSystemInfoUtil::Language::Chinese: return "Chinese";
        case KSSystemInfoUtil::Language::Korean: return "Korean";
        default: return "English";
    }
}

std::string versionText() { return platform::Bundle::shortVersion() + " (" + platform::Bundle::buildVersion() + ")"; }

// Both hosts end a scripted run here, after launching the app. The shutdown is done in this
// function, so callers return its result directly and must not shut down again; the runner's
// status becomes the process's exit code.
int runScript(ScriptHost& host, const Script& script, const HostOptions& options) {
    ScriptRunner runner(host, std::cout);
    runner.setShotsFolder(options.shots);
    int status = runner.run(script);
    AppRoot::shutDown();
    return status;
}

// A null script means a timed run that ends in a printed summary and returns 0, even when
// interrupted. With a script, the seconds option is not consulted.
int runHeadless(const HostOptions& options, const Script* script) {
    // Declared before the launch, so the host outlives the app: it is destroyed only after
    // AppRoot::shutDown() has returned.
    HeadlessHost host;
    JJLOGF("%s %s started headless, home %s", platform::Bundle::displayName().c_str(), versionText().c_str(),
           platform::Home::root().c_str());

    // The configuration record as the last run left it, saved back with this run's defaults filled in.
    auto& record = DDUserData::sharedAPPConfig();
    // Copied before the save and the launch, so the summary printed after shutdown still tells
    // what the previous run left; "none" stands for a record without a version.
    const std::string lastSeen = record.lastestVersion().value_or("none");
    record.savedata();
    JJLOGF("configuration record saved, last seen version %s", lastSeen.c_str());

    AppRoot::launchApp();
    if (script) {
        std::printf("dashcam %s, headless, home %s\n", versionText().c_str(), platform::Home::root().c_str());
        // Stdout may be fully buffered when it goes to a pipe or file; flushing puts this heading
        // out before the script runs.
        std::fflush(stdout);
        return runScript(host, *script, options);
    }

    const double seconds = options.seconds.value_or(HostOptions::kDefaultHeadlessSeconds);
    host.runFor(seconds);
    // Read before the shutdown, which runs the main loop again, so the answer describes the timed
    // run alone.
    const bool interrupted = host.stopRequested();
    AppRoot::shutDown();

    // The summary comes after the shutdown, so the log size is taken once the orderly end has
    // logged its own line.
    const std::string log = JJLogFile::logFilePath();
    const auto screen = platform::Screen::bounds();
    std::printf("dashcam %s, headless\n", versionText().c_str());
    std::printf("  home      %s\n", platform::Home::root().c_str());
    std::printf("  log       %s (%llu bytes)\n", log.c_str(),
                static_cast<unsigned long long>(KSFileUtilPlus::fileSizeAtPath(log)));
    std::printf("  settings  %s (\"userdata\" saved; last seen version %s)\n",
                platform::UserDefaults::standard().filePath().c_str(), lastSeen.c_str());
    std::printf("  language  %s (%s)\n", KSSystemInfoUtil::getCurrentLanguage().c_str(),
                languageName(KSSystemInfoUtil::languageChoice()));
    std::printf("  screen    %gx%g points, class %d\n", screen.width, screen.height,
                JJScreenControl::sharedJJScreenControl().intTypeScreen());
    std::printf("  device    %s\n", KSSystemInfoUtil::getCurrentDeviceModel().c_str());
    // An interrupted run may have stopped early, so the planned number of seconds is not printed
    // for it.
    if (interrupted)
        std::printf("  ran       until interrupted\n");
    else
        std::printf("  ran       %g s after launch\n", seconds);
    return 0;
}

int runWindow(const HostOptions& options, const Script* script) {
    // The desktop plays sound on its sound device unless DASHCAM_AUDIO says otherwise.
    platform::AudioSink::setDefaultKind("sdl");
    DesktopWindow window;
    std::string error;
    // Opening comes before the launch: without a window no screen is built, and the process exits
    // with 1.
    if (!window.open(error)) {
        std::fprintf(stderr, "dashcam: %s; run with --headless\n", error.c_str());
        return 1;
    }
    JJLOGF("%s %s started in a window, home %s", platform::Bundle::displayName().c_str(), versionText().c_str(),
           platform::Home::root().c_str());
    AppRoot::launchApp();
    // runScript shuts the app down itself; the shutdown below serves only the run without a
    // script.
    if (script) return runScript(window, *script, options);
    window.run();
    AppRoot::shutDown();
    return 0;
}

}  // namespace

// Checks the command line, then the script, and only then starts the app. Exit codes: 2 for a bad
// command line, 0 for help, kBadScript for a faulty script, otherwise what the chosen run returns.
int main(int argc, char** argv) {
    const HostOptions options = HostOptions::parse(argc, argv);
    // Tested before help, so a command line with both a mistake and a help request reports the
    // mistake.
    if (!options.error.empty()) {
        std::fprintf(stderr, "dashcam: %s\n%s", options.error.c_str(), HostOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", HostOptions::usage().c_str());
        return 0;
    }
    // A script is read whole before the app starts: a mistake in it runs nothing.
    std::unique_ptr<Script> script;
    // The pointer stays null without a script, which is how the run functions tell the two modes
    // apart. It is owned here until they return, so they may hold it raw.
    if (!options.script.empty()) {
        script = std::make_unique<Script>(Script::load(options.script));
        if (!script->isValid()) {
            std::fprintf(stderr, "%sdashcam: the script has errors; nothing was run\n", script->errorReport().c_str());
            return ScriptRunner::kBadScript;
        }
    }
    // Must precede either run, on this same thread: it binds the main loop and fills the hooks
    // that the launched app relies on.
    AppRoot::startUp();
    return options.headless ? runHeadless(options, script.get()) : runWindow(options, script.get());
}
