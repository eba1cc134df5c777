#include "firmware/KSLiveViewFirmwareHooks.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"

void KSLiveViewFirmwareHooks::install() {
    auto& hooks = KSCarCameraViewHooks::shared();
    hooks.makeFirmwareDetailScreen = [](bool canUploadFirmware) {
        return std::static_pointer_cast<platform::ViewController>(
            std::make_shared<KSSettingFirmwareDetailViewController>(canUploadFirmware));
    };
    hooks.savedFirmwareKey = [] { return KSFirmWareUtil::getFileNameFromSerialNumber(); };
}
