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
    // Offered only once the image is checked against its digest: a spoiled one is forgotten,
    // and nothing is offered while a download writes the folder.
    hooks.checkedFirmwareKey = [](KSCarCameraViewHooks::FirmwareKeyAnswer answer) {
        KSFirmwareStore::verifyDownloadedImage([answer](const std::optional<KSFirmwareObject>& record) {
            answer(record ? KSFirmWareUtil::getFileNameFromSerialNumber() : std::nullopt);
        });
    };
}
