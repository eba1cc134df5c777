/*
 * Registers two factories with the live view's shared hooks, so that the live view can open
 * settings screens without naming their classes.
 */
#include "settings/KSLiveViewSettingsHooks.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "settings/KSGuidingViewController.h"
#include "settings/KSWiFiSettingViewController.h"

void KSLiveViewSettingsHooks::install() {
    auto& hooks = KSCarCameraViewHooks::shared();
    hooks.makeWiFiSettingScreen = [] {
        return std::static_pointer_cast<platform::ViewController>(std::make_shared<KSWiFiSettingViewController>());
    };
    hooks.makeGuidingScreen = [](int guideType) {
        auto guide = std::make_shared<KSGuidingViewController>();
        guide->setHidesBottomBarWhenPushed(true);
        // Builds the pages at once, which needs the shared_ptr above to exist already.
        guide->setGuideType(guideType);
        return std::static_pointer_cast<platform::ViewController>(guide);
    };
}
