/*
 * Picks the prompt that follows the camera's settings answer and keeps the password reminder's
 * flag. afterSettings goes through checkNewerSavedFirmware only with a card, and a false answer
 * there becomes the Wi-Fi password prompt. It does not consult offersWiFiPasswordChange, so
 * WiFiPassword alone does not mean the reminder is still due.
 */
#include "app/live/KSLivePrompts.h"

#include "app/live/KSCarCameraViewHooks.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"

void KSLivePrompts::afterSettings(const std::optional<std::string>& version, bool hasCard, PromptAnswer done) {
    if (!hasCard) {
        done(Prompt::WiFiPassword);
        return;
    }
    checkNewerSavedFirmware(version, [done](bool newer) { done(newer ? Prompt::Firmware : Prompt::WiFiPassword); });
}

void KSLivePrompts::checkNewerSavedFirmware(const std::optional<std::string>& version, std::function<void(bool)> done) {
    auto& hooks = KSCarCameraViewHooks::shared();
    if (!version || !hooks.checkedFirmwareKey) {
        if (version) JJLOG("no firmware check hook");
        done(false);
        return;
    }
    hooks.checkedFirmwareKey([version, done](const std::optional<std::string>& key) {
        // The tests run left to right, so the versions are compared only for a release that has a
        // firmware code.
        auto release = key ? KSFirmwareObject::fromUserDefaults(*key) : std::nullopt;
        done(release && release->save() && release->firmwareCode() &&
             KSFirmwareVersion::isNewer(release->firmwareCode(), version));
    });
}

bool KSLivePrompts::offersWiFiPasswordChange() { return !DDUserData::sharedAPPConfig().isChangeWifiPassword(); }

// Declining sets the very flag offersWiFiPasswordChange reads, so afterwards a refusal cannot be
// told from a real change.
void KSLivePrompts::declineWiFiPasswordChange() {
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);
    DDUserData::sharedAPPConfig().savedata();
}
