// dashcam: the dash camera's companion app.
// `dashcam --headless` starts the app without a window, for scripts and CI: it sets up the
// app's home, its log file and its settings, and says what it did.

#include <cstdio>
#include <cstring>
#include <string>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "app/KSAnalyticsControl.h"
#include "app/KSBaseScreenLinkHooks.h"
#include "firmware/KSFirmWareUtil.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/JJScreenControl.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSSystemInfoUtil.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "settings/KSCarCameraSettingController.h"

namespace {

struct Options {
    bool headless = false;
    bool help = false;
    std::string error;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            o.headless = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            o.help = true;
        else
            o.error = std::string("unknown option ") + argv[i];
    }
    return o;
}

void printUsage() {
    std::printf(
        "usage: dashcam --headless\n"
        "  --headless  run without a window: set up the app's home, log file and settings\n"
        "environment: DASHCAM_HOME (the app's home), DASHCAM_RESOURCES (the bundle's resources)\n");
}

const char* languageName(KSSystemInfoUtil::Language l) {
    switch (l) {
        case KSSystemInfoUtil::Language::Chinese: return "Chinese";
        case KSSystemInfoUtil::Language::Korean: return "Korean";
        default: return "English";
    }
}

// Start-up shared by every way of running the app: the main loop on this thread and the log
// file as the sink of the platform's diagnostics.
void startUp() {
    platform::RunLoop::main().bindToCurrentThread();
    JJLogFile::installAsPlatformLogSink();
    // The server client asks the higher layers for the analytics switch and the camera's region.
    KSAnalyticsControl::installServerClientHook();
    KSFirmWareUtil::installServerClientHook();
    // The base screens ask the camera link, the album and the settings through hooks.
    KSBaseScreenLinkHooks::install();
    KSCarCameraLocalAlbumManager::installBaseScreenHook();
    KSCarCameraSettingController::installBaseScreenHook();
}

int runHeadless() {
    startUp();
    const std::string version = platform::Bundle::shortVersion() + " (" + platform::Bundle::buildVersion() + ")";
    JJLOGF("%s %s started headless, home %s", platform::Bundle::displayName().c_str(), version.c_str(),
           platform::Home::root().c_str());

    // The configuration record as the last run left it, saved back with this run's defaults filled in.
    auto& record = DDUserData::sharedAPPConfig();
    const std::string lastSeen = record.lastestVersion().value_or("none");
    record.savedata();
    JJLOGF("configuration record saved, last seen version %s", lastSeen.c_str());

    platform::RunLoop::main().poll();

    const std::string log = JJLogFile::logFilePath();
    const auto screen = platform::Screen::bounds();
    std::printf("dashcam %s, headless\n", version.c_str());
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
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "dashcam: %s\n", options.error.c_str());
        printUsage();
        return 2;
    }
    if (options.help) {
        printUsage();
        return 0;
    }
    if (!options.headless) {
        std::fprintf(stderr, "dashcam: the desktop window is not built yet; run with --headless\n");
        return 2;
    }
    return runHeadless();
}
