#include "settings/KSCarCameraSettingController.h"

#include "foundation/screens/DDBaseScreenHooks.h"

KSCarCameraSettingController::KSCarCameraSettingController() { setHidesBottomBarWhenPushed(true); }

void KSCarCameraSettingController::installBaseScreenHook() {
    DDBaseScreenHooks::setCameraSettingScreenFactory([] { return std::make_shared<KSCarCameraSettingController>(); });
}
