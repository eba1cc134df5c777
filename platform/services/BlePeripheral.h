#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/Error.h"
#include "platform/services/BleAttribute.h"

namespace platform {

class BleCentralManager;
class SimulatedPeripheral;

// What a peripheral reports; every callback comes on the main run loop. Empty by default.
class BlePeripheralDelegate {
public:
    virtual ~BlePeripheralDelegate() = default;
    virtual void peripheralDidDiscoverServices(BlePeripheral&, const std::optional<Error>&) {}
    virtual void peripheralDidDiscoverCharacteristics(BlePeripheral&, BleService&, const std::optional<Error>&) {}
    virtual void peripheralDidUpdateValue(BlePeripheral&, BleCharacteristic&, const std::optional<Error>&) {}
    virtual void peripheralDidWriteValue(BlePeripheral&, BleCharacteristic&, const std::optional<Error>&) {}
    virtual void peripheralDidUpdateNotificationState(BlePeripheral&, BleCharacteristic&, const std::optional<Error>&) {}
    virtual void peripheralDidReadRSSI(BlePeripheral&, int /*rssi*/, const std::optional<Error>&) {}
};

enum class BlePeripheralState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };
enum class BleWriteType { WithResponse = 0, WithoutResponse = 1 };

// A remote peripheral as a central manager sees it (one object per device and central).
// Requests made while it is not connected are ignored, as the phone ignores them (with a
// journal entry). Requests and their outcomes are journalled under "bluetooth".
class BlePeripheral : public std::enable_shared_from_this<BlePeripheral> {
public:
    static constexpr const char* kErrorDomain = "CBErrorDomain";
    static constexpr const char* kAttErrorDomain = "CBATTErrorDomain";
    static constexpr int kErrorNotConnected = 3;
    static constexpr int kErrorPeripheralDisconnected = 7;
    static constexpr int kErrorConnectionFailed = 10;
    static constexpr int kAttErrorReadNotPermitted = 2;
    static constexpr int kAttErrorWriteNotPermitted = 3;
    static constexpr int kAttErrorRequestNotSupported = 6;
    // The longest value one write carries on the default link (23-byte ATT MTU).
    static constexpr std::size_t kMaximumWriteLength = 20;

    BlePeripheral(std::shared_ptr<SimulatedPeripheral> device, std::weak_ptr<BleCentralManager> central);

    const std::string& identifier() const { return identifier_; }  // the peripheral's UUID text
    const std::string& name() const { return name_; }
    BlePeripheralState state() const { return state_; }

    void setDelegate(std::weak_ptr<BlePeripheralDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<BlePeripheralDelegate> delegate() const { return delegate_.lock(); }

    const std::vector<std::shared_ptr<BleService>>& services() const { return services_; }
    // An empty filter discovers everything.
    void discoverServices(const std::vector<BleUuid>& filter);
    void discoverCharacteristics(const std::vector<BleUuid>& filter, const std::shared_ptr<BleService>& service);
    void readValue(const std::shared_ptr<BleCharacteristic>& characteristic);
    // Values longer than kMaximumWriteLength are cut to it, as the link carries no more.
    void writeValue(const Data& value, const std::shared_ptr<BleCharacteristic>& characteristic, BleWriteType type);
    void setNotifyValue(bool on, const std::shared_ptr<BleCharacteristic>& characteristic);
    void readRSSI();

    // The link's side, used by the central manager and the simulated device.
    std::shared_ptr<SimulatedPeripheral> device() const { return device_; }
    void setState(BlePeripheralState state) { state_ = state; }
    void linkDropped();
    void deliverNotification(const BleUuid& characteristic, const Data& value);

private:
    bool usable(const char* request);
    std::shared_ptr<BleCharacteristic> find(const BleUuid& uuid) const;

    std::shared_ptr<SimulatedPeripheral> device_;
    std::weak_ptr<BleCentralManager> central_;
    std::string identifier_;
    std::string name_;
    BlePeripheralState state_ = BlePeripheralState::Disconnected;
    std::weak_ptr<BlePeripheralDelegate> delegate_;
    std::vector<std::shared_ptr<BleService>> services_;
};

}  // namespace platform
