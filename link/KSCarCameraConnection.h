#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Error.h"

// The connection sequence with the camera: 8001 (lock), 3001 "1" (recording mode; -13 means
// no memory card), then, without waiting for each other, 3014 (all settings), the camera's
// BSSID, the event socket; once 3014 has answered (either way) the camera's clock (3034). It
// writes the connection facts in user defaults: the known camera's BSSID (kIsConnectKey),
// whether the link started this run and whether the camera has a card, the firmware version
// (KSFirmwareVersion::kCameraVersionKey), the serial number and the last camera Wi-Fi name
// (KSCarCameraWiFiUtil::kLastMatchedSSIDKey). The camera settings screen writes the version and
// the serial number too, from its own all-settings answer (KSCarCameraSetting).
//
// The live view owns one and observes its states: connecting (waiting for 8001, then 3001,
// then 3014), connected (with the card and the version, when 3014 told it) and failed (with
// the error and the command that failed). Main thread only, like the command client whose
// answers drive it; the Wi-Fi name is read and saved on a background queue.
class KSCarCameraConnection : public std::enable_shared_from_this<KSCarCameraConnection> {
public:
    // The known camera's BSSID; nothing when no camera is known.
    static constexpr const char* kIsConnectKey = "user_defaule_is_connect";

    enum class State { Idle, Connecting, Connected, Failed };
    // Where a sequence waits while connecting.
    enum class Step { Lock, Mode, Settings };

    struct Observer {
        // Every change of state or step, after the facts of that change are written.
        std::function<void(const KSCarCameraConnection&)> stateChanged;
        // Each connect or disconnect of the event socket the sequence opened.
        std::function<void(bool connected)> socketChanged;
    };

    static std::shared_ptr<KSCarCameraConnection> create();

    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // Starts a sequence: the state becomes connecting (reported before 8001 goes out).
    void start();
    // The steps after the mode command's answer: 3014, the BSSID, the started flag, the socket.
    void afterChangeModeCommandSendWithSuccess(bool hasCard);
    // Saves the current Wi-Fi name and sets the camera's clock, from a background queue.
    void afterConnectSuccessDo();

    // The camera is known: its BSSID is the current one, or the event socket is up.
    bool isCameraKnown() const;
    // A link check found no known camera: the link has not started this run.
    void noteCameraUnknown();
    const std::optional<std::string>& earlierNetworkMac() const { return earlierNetworkMac_; }
    // Mirrored under kIsConnectKey; nothing also clears the started and card flags.
    void setEarlierNetworkMac(const std::optional<std::string>& mac);

    State state() const { return state_; }
    Step step() const { return step_; }
    // A sequence waits for the answer of 8001 or 3001.
    bool isConnecting() const { return isConnecting_; }
    // From the mode command's answer on.
    bool hasCard() const { return hasCard_; }
    // Connected: whether 3014 answered, and the firmware version it gave.
    bool settingsRead() const { return settingsRead_; }
    const std::optional<std::string>& firmwareVersion() const { return firmwareVersion_; }
    // Failed: the error, and the command that failed (8001 or 3001).
    const std::optional<platform::Error>& error() const { return error_; }
    int failedCommand() const { return failedCommand_; }

private:
    void modeAnswered(bool hasCard);
    void settingsAnswered(const nlohmann::json* answer, bool hasCard);
    void fail(const platform::Error& error, int command);
    void enter(State state, Step step);

    Observer observer_;
    State state_ = State::Idle;
    Step step_ = Step::Lock;
    bool isConnecting_ = false;
    bool hasCard_ = false;
    bool settingsRead_ = false;
    std::optional<std::string> firmwareVersion_;
    std::optional<platform::Error> error_;
    int failedCommand_ = 0;
    std::optional<std::string> earlierNetworkMac_;
};
