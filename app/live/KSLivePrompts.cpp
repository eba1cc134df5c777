#include "app/live/KSLivePrompts.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"

KSLivePrompts::Prompt KSLivePrompts::afterSettings(const std::optional<std::string>& version, bool hasCard) {
    return hasCard && hasNewerSavedFirmware(version) ? Prompt::Firmware : Prompt::WiFiPassword;
}

bool KSLivePrompts::hasNewerSavedFirmware(const std::optional<std::string>& version) {
    if (!version) return false;
    auto& hooks = KSCarCameraViewHooks::shared();
    if (!hooks.savedFirmwareKey) {
        JJLOG("no saved-firmware key hook");
        return false;
    }
    auto key = hooks.savedFirmwareKey();
    if (!key) return false;
    auto release = KSFirmwareObject::fromUserDefaults(*key);
    if (!release || !release->save() || !release->firmwareCode()) return false;
    return KSFirmwareVersion::isNewer(release->firmwareCode(), version);
}

bool KSLivePrompts::offersWiFiPasswordChange() { return !DDUserData::sharedAPPConfig().isChangeWifiPassword(); }

void KSLivePrompts::declineWiFiPasswordChange() {
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);
    DDUserData::sharedAPPConfig().savedata();
}
