#include "firmware/KSLiveViewFirmwareHooks.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"

void KSLiveViewFirmwareHooks::install() {
    auto& hooks = KSCarCameraViewHooks::shared();
    hooks.makeFirmwareDetailScreen = [](bool canUploadFirmware) {
        return std::static_pointer_cast<platform::ViewController>(
            std::make_shared<KSSettingFirmwareDetailViewController>(canUploadFirmware));
    };
    // A record whose image is gone from the firmware folder counts as none: nothing stale is offered.
    hooks.savedFirmwareKey = []() -> std::optional<std::string> {
        if (!KSFirmwareStore::usableDownloadedRecord()) return std::nullopt;
        return KSFirmWareUtil::getFileNameFromSerialNumber();
    };
}
