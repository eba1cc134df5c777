/*
 * Makes the live view's screens without depending on their classes: each method looks up its hook
 * when called, so a hook set later is picked up by the next call. Callers must expect nullptr. All
 * but the photo detail screen pass through hidingBottomBar before they are returned.
 */
#include "app/live/KSLiveScreens.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "foundation/JJLogFile.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "platform/ui/ViewController.h"

namespace {

// Lets an empty screen through, so a hook that makes nothing gives nullptr instead of a crash.
KSLiveScreens::Screen hidingBottomBar(KSLiveScreens::Screen screen) {
    if (screen) screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

}  // namespace

KSLiveScreens::Screen KSLiveScreens::imageDetail(const std::optional<platform::PhotoAsset>& asset) {
    auto& make = KSCarCameraViewHooks::shared().makeImageDetailScreen;
    if (make) return make(asset);
    JJLOG("no photo detail screen hook");
    return nullptr;
}

KSLiveScreens::Screen KSLiveScreens::wifiSettings() {
    auto& make = KSCarCameraViewHooks::shared().makeWiFiSettingScreen;
    if (make) return hidingBottomBar(make());
    JJLOG("no Wi-Fi settings screen hook");
    return nullptr;
}

KSLiveScreens::Screen KSLiveScreens::firmwareDetail() {
    auto& make = KSCarCameraViewHooks::shared().makeFirmwareDetailScreen;
    if (make) return hidingBottomBar(make(true));
    JJLOG("no firmware screen hook");
    return nullptr;
}

KSLiveScreens::Screen KSLiveScreens::cameraSettings() {
    // Here the screen itself is tested, so any empty result is logged; in the other methods a hook
    // that is set but returns nothing gives nullptr without a log line.
    if (auto screen = DDBaseScreenHooks::cameraSettingScreen()) return hidingBottomBar(screen);
    JJLOG("no camera settings screen hook");
    return nullptr;
}

KSLiveScreens::Screen KSLiveScreens::connectionGuide() {
    auto& make = KSCarCameraViewHooks::shared().makeGuidingScreen;
    if (make) return hidingBottomBar(make(1));
    JJLOG("no guide screen hook");
    return nullptr;
}
