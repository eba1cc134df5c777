#include "root/AppRoot.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSLiveViewAlbumHooks.h"
#include "album/KSSegmentedViewController.h"
#include "app/AppDelegate.h"
#include "app/KSAnalyticsControl.h"
#include "app/KSAppShellHooks.h"
#include "app/KSBaseScreenLinkHooks.h"
#include "media/KSPlatformMediaPlayer.h"
#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareScreenHooks.h"
#include "firmware/KSLiveViewFirmwareHooks.h"
#include "foundation/JJLogFile.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "link/KSRequestManagerHooks.h"
#include "media/FFmpegAssetImageGenerator.h"
#include "platform/AssetImageGenerator.h"
#include "platform/RunLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/Shutdown.h"
#include "platform/ui/Application.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/SystemAlert.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSCarCameraWebViewController.h"
#include "settings/KSLiveViewSettingsHooks.h"
#include "settings/KSSettingRootTableViewController.h"
#include "square/KSSquareSegmentedViewController.h"

void AppRoot::startUp() {
    platform::RunLoop::main().bindToCurrentThread();
    // Registered first, so it comes last at the orderly end: the GL display, and the driver's
    // threads with it, end once every thread that may draw has stopped.
    static const bool displayEnds = (platform::Shutdown::atShutdown("GL display", [] {
                                         platform::GLContext::terminateDisplay();
                                     }),
                                     true);
    (void)displayEnds;
    JJLogFile::installAsPlatformLogSink();
    installAll();
}

void AppRoot::installAll() {
    // The server client asks the higher layers for the analytics switch and the camera's region.
    KSAnalyticsControl::installServerClientHook();
    KSFirmWareUtil::installServerClientHook();
    // The base screens ask the camera link, the album and the settings through hooks.
    KSBaseScreenLinkHooks::install();
    KSCarCameraLocalAlbumManager::installBaseScreenHook();
    KSCarCameraSettingController::installBaseScreenHook();
    // The tab bar's roots of the square and shop, album and settings tabs (the album's also lets
    // the application delegate empty the downloader's list of this run's downloads).
    KSSquareSegmentedViewController::installRootHooks();
    KSSegmentedViewController::installRootHooks();
    KSSettingRootTableViewController::installRootHooks();
    // The screens and the photo-library save the live view reaches in the higher folders.
    KSLiveViewAlbumHooks::install();
    KSLiveViewFirmwareHooks::install();
    KSLiveViewSettingsHooks::install();
    // The firmware upload's help page is the in-app web page.
    KSFirmwareScreenHooks::shared().makeHelpPage = [](const std::string& url, const std::string& title) {
        auto page = std::make_shared<KSCarCameraWebViewController>();
        page->setWebURL(url);
        page->setTitle(title);
        page->setIsBack2WebviewBack(false);
        return std::static_pointer_cast<platform::ViewController>(page);
    };
    // Bundle videos (the first-launch video) play through the media engine.
    KSPlatformMediaPlayer::install();
    // Video pictures and durations (library thumbnails, preview frames) come from the media engine.
    FFmpegAssetImageGenerator::install();
    // The phone's own questions (the photo library's before a deletion) show as system alerts.
    platform::SystemAlert::install();
}

void AppRoot::resetInstalls() {
    platform::SystemPrompt::setPresenter(nullptr);
    platform::AssetImageGenerator::setFactory(nullptr);
    platform::MediaPlayer::setFactory(nullptr);
    KSFirmwareScreenHooks::resetShared();
    KSCarCameraViewHooks::resetShared();
    KSAppShellHooks::resetShared();
    DDBaseScreenHooks::resetShared();
    KSRequestManagerHooks::resetShared();
}

std::shared_ptr<AppDelegate> AppRoot::launchApp() {
    auto delegate = std::make_shared<AppDelegate>();
    auto& app = platform::Application::shared();
    app.setDelegate(delegate);
    return app.launch() ? delegate : nullptr;
}

void AppRoot::shutDown() {
    auto& app = platform::Application::shared();
    app.enterBackground();
    platform::RunLoop::main().runFor(std::chrono::milliseconds(300));
    app.terminate();
    platform::Application::resetShared();
    platform::RunLoop::main().poll();
    // Every thread of the process stopped and joined, every queued completion dropped, before
    // main returns and static objects go.
    platform::Shutdown::run();
    // A thread of ours still running here was left out of the orderly end: counted in the log,
    // and named on the error output. Those the web engine's libraries keep are counted apart.
    const auto left = platform::Shutdown::threadsLeft();
    const auto& ours = left.ours;
    JJLOGF("orderly end: %zu thread%s left, and %zu the libraries keep", ours.size(), ours.size() == 1 ? "" : "s",
           left.keptByLibraries.size());
    if (ours.size() > 1) {
        std::string names;
        for (const auto& name : ours) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "dashcam: %zu threads still run after the orderly end: %s\n", ours.size(), names.c_str());
    }
}
