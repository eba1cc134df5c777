/*
 * Runs the link as a chain of asynchronous answers, each calling a member that writes its facts
 * and then passes through enter(), the one place where state and step change. start() leads
 * through the lock and mode answers to modeAnswered(), which also takes the no-card case, and
 * settingsAnswered() then ends in Connected even without settings. Failed comes only from 8001 or
 * 3001. The answer blocks hold the object weakly, so an answer that outlives it does nothing.
 */
#include "link/KSCarCameraConnection.h"

#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"

namespace {

// The one 3001 error that lets the sequence go on, with hasCard false.
constexpr int kNoCardCode = -13;

}  // namespace

// Shared ownership is required: without it weak_from_this() is empty and the answers would be
// dropped.
std::shared_ptr<KSCarCameraConnection> KSCarCameraConnection::create() {
    return std::make_shared<KSCarCameraConnection>();
}

// Also reports when only the step moves, as from Connecting/Lock to Connecting/Mode. The observer
// runs inside this call, so whatever it should read must be written before.
void KSCarCameraConnection::enter(State state, Step step) {
    state_ = state;
    step_ = step;
    if (observer_.stateChanged) observer_.stateChanged(*this);
}

void KSCarCameraConnection::start() {
    isConnecting_ = true;
    error_.reset();
    failedCommand_ = 0;
    // Reported before 8001 goes out: a refusal that answers inside the call (no Wi-Fi, the
    // camera given up) must find the observer already told.
    enter(State::Connecting, Step::Lock);
    std::weak_ptr<KSCarCameraConnection> weak = weak_from_this();
    KSCarCameraCommand::commandCameraLockSuccess(
        [weak](const nlohmann::json&) {
            auto self = weak.lock();
            if (!self) return;
            // Moved on before 3001 is sent, so that its failure is reported with Step::Mode.
            self->enter(State::Connecting, Step::Mode);
            KSCarCameraCommand::commandModeChangeWithParm(
                "1",
                [weak](const nlohmann::json&) {
                    if (auto s = weak.lock()) s->modeAnswered(true);
                },
                [weak](const platform::Error& e) {
                    auto s = weak.lock();
                    if (!s) return;
                    if (e.code == kNoCardCode) {
                        s->modeAnswered(false);
                        return;
                    }
                    s->fail(e, 3001);
                });
        },
        [weak](const platform::Error& e) {
            if (auto self = weak.lock()) self->fail(e, 8001);
        });
}

// Keeps step_, so an observer of Failed can still tell where the sequence stopped.
void KSCarCameraConnection::fail(const platform::Error& error, int command) {
    isConnecting_ = false;
    error_ = error;
    failedCommand_ = command;
    enter(State::Failed, step_);
}

// isConnecting_ drops here while the state stays Connecting until 3014 is answered. The card flag
// is saved before the observer is told, since command chains read it.
void KSCarCameraConnection::modeAnswered(bool hasCard) {
    isConnecting_ = false;
    KSUserDefaultsUtils::saveBoolValue(hasCard, KSCarCameraCommand::kSDCardInsertedKey);
    afterChangeModeCommandSendWithSuccess(hasCard);
}

void KSCarCameraConnection::afterChangeModeCommandSendWithSuccess(bool hasCard) {
    hasCard_ = hasCard;
    enter(State::Connecting, Step::Settings);
    std::weak_ptr<KSCarCameraConnection> weak = weak_from_this();
    KSCarCameraCommand::commandGetAllSettingSuccess(
        [weak, hasCard](const nlohmann::json& answer) {
            if (auto self = weak.lock()) self->settingsAnswered(&answer, hasCard);
        },
        [weak, hasCard](const platform::Error&) {
            // The error is dropped on purpose: a null answer means connected with unknown
            // settings.
            if (auto self = weak.lock()) self->settingsAnswered(nullptr, hasCard);
        });
    if (auto bssid = KSCarCameraWiFiUtil::getCurrentWifiMacAddress()) {
        setEarlierNetworkMac(bssid);
    } else {
        // A camera found by its network's name alone has no BSSID to record; the link flags
        // just set for it stay.
        earlierNetworkMac_.reset();
        KSUserDefaultsUtils::saveValue(nullptr, kIsConnectKey);
    }
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    // The socket keeps the block and calls it again at each later connect or disconnect.
    KSSocketServer::sharedSocketServer().startConnectSocket([weak](bool connected) {
        auto self = weak.lock();
        if (self && self->observer_.socketChanged) self->observer_.socketChanged(connected);
    });
}

// The answer is keyed by command number: {"3012": {"Status": "V1.4"}} gives the version "V1.4".
// Without a 3012 entry firmwareVersion_ is empty, while the version saved in user defaults by an
// earlier connection stays.
void KSCarCameraConnection::settingsAnswered(const nlohmann::json* answer, bool hasCard) {
    hasCard_ = hasCard;
    settingsRead_ = answer != nullptr;
    firmwareVersion_.reset();
    // contains() must come first, because operator[] on a const json requires the key to exist.
    if (answer && answer->is_object() && answer->contains("3012")) {
        firmwareVersion_ = NSDictionaryYYAdditions::stringForKey((*answer)["3012"], "Status");
        KSUserDefaultsUtils::saveValue(*firmwareVersion_, KSFirmwareVersion::kCameraVersionKey);
    }
    if (answer && answer->is_object() && answer->contains("3037"))
        KSUserDefaultsUtils::saveValue(NSDictionaryYYAdditions::stringForKey((*answer)["3037"], "Status"),
                                       KSRequestManager::kSerialNumberKey);
    // This only queues work, so Connected is reported without waiting for the Wi-Fi name or the
    // clock.
    afterConnectSuccessDo();
    enter(State::Connected, step_);
}

// The queued blocks capture nothing and finish even if the connection object is gone. Both clock
// answers are ignored, so a refused 3034 leaves the link Connected.
void KSCarCameraConnection::afterConnectSuccessDo() {
    platform::BackgroundQueue::global().async([] {
        const auto ssid = KSCarCameraWiFiUtil::getCurrentWifiSSID();
        KSUserDefaultsUtils::saveValue(ssid ? nlohmann::json(*ssid) : nlohmann::json(), KSCarCameraWiFiUtil::kLastMatchedSSIDKey);
        // The command client lives on the main thread: the clock goes out from there.
        platform::RunLoop::main().post([] {
            KSCarCameraCommand::commandDateTime(std::nullopt, [](const nlohmann::json&) {}, [](const platform::Error&) {});
        });
    });
}

bool KSCarCameraConnection::isCameraKnown() const {
    const auto bssid = KSCarCameraWiFiUtil::getCurrentWifiMacAddress();
    // Both addresses must be present, since two empty optionals would compare equal and make an
    // unknown camera look known.
    return (earlierNetworkMac_ && bssid && *earlierNetworkMac_ == *bssid) ||
           KSSocketServer::sharedSocketServer().isConnect();
}

// Clears only the started flag; the remembered BSSID and the card flag stay.
void KSCarCameraConnection::noteCameraUnknown() {
    KSUserDefaultsUtils::saveBoolValue(false, DDBaseViewController::kStartCameraSuccessKey);
}

void KSCarCameraConnection::setEarlierNetworkMac(const std::optional<std::string>& mac) {
    earlierNetworkMac_ = mac;
    KSUserDefaultsUtils::saveValue(mac ? nlohmann::json(*mac) : nlohmann::json(nullptr), kIsConnectKey);
    if (!mac) {
        KSUserDefaultsUtils::saveBoolValue(false, DDBaseViewController::kStartCameraSuccessKey);
        KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraCommand::kSDCardInsertedKey);
    }
}
