#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/RunLoop.h"
#include "platform/services/BlePeripheral.h"

namespace platform {

class BleCentralManager;

// What a central manager reports; every callback comes on the main run loop. Empty by default.
class BleCentralManagerDelegate {
public:
    virtual ~BleCentralManagerDelegate() = default;
    virtual void centralManagerDidUpdateState(BleCentralManager&) {}
    virtual void centralManagerDidDiscoverPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&,
                                                     const nlohmann::json& /*advertisementData*/, int /*rssi*/) {}
    virtual void centralManagerDidConnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&) {}
    virtual void centralManagerDidFailToConnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&,
                                                          const std::optional<Error>&) {}
    virtual void centralManagerDidDisconnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&,
                                                       const std::optional<Error>&) {}
};

// Stand-in for the phone's Bluetooth LE central on the simulated radio (BleRadio): scanning
// (each peripheral in range reported once, or at every advertisement when duplicates are
// allowed), connecting, and the state of the adapter, which it learns on the main loop after it
// is made. Requests are journalled under "bluetooth".
class BleCentralManager : public std::enable_shared_from_this<BleCentralManager> {
public:
    // How often a simulated peripheral advertises.
    static constexpr std::chrono::milliseconds kAdvertisingInterval{100};
    // How long a connection takes to come up.
    static constexpr std::chrono::milliseconds kConnectDelay{30};

    static std::shared_ptr<BleCentralManager> create(std::weak_ptr<BleCentralManagerDelegate> delegate);
    ~BleCentralManager();
    BleCentralManager(const BleCentralManager&) = delete;
    BleCentralManager& operator=(const BleCentralManager&) = delete;

    // BleRadio::State; Unknown until the manager has heard from the adapter.
    int state() const { return state_; }
    void setDelegate(std::weak_ptr<BleCentralManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // An empty filter reports every peripheral. Ignored unless powered on.
    void scanForPeripherals(const std::vector<BleUuid>& services, bool allowDuplicates);
    void stopScan();
    bool isScanning() const { return scanTimer_ != 0; }

    // Connecting never times out: a peripheral out of range stays "connecting" until it comes
    // back or the request is cancelled.
    void connect(const std::shared_ptr<BlePeripheral>& peripheral, bool notifyOnDisconnection = true);
    void cancelPeripheralConnection(const std::shared_ptr<BlePeripheral>& peripheral);

    // The link's side: a peripheral lost its connection.
    void peripheralDropped(const std::shared_ptr<BlePeripheral>& peripheral, const std::optional<Error>& error);

private:
    BleCentralManager() = default;
    void advertise();
    void tryConnect(const std::string& identifier);
    std::shared_ptr<BlePeripheral> proxyFor(const std::shared_ptr<SimulatedPeripheral>& device);

    std::weak_ptr<BleCentralManagerDelegate> delegate_;
    int state_ = 0;
    std::uint64_t radioToken_ = 0;
    RunLoop::TimerId scanTimer_ = 0;
    std::vector<BleUuid> scanServices_;
    bool allowDuplicates_ = false;
    std::vector<std::string> reported_;
    std::map<std::string, std::shared_ptr<BlePeripheral>> known_;
    std::map<std::string, RunLoop::TimerId> pending_;
};

}  // namespace platform
