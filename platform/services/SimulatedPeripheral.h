#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/Error.h"
#include "platform/services/BleUuid.h"

namespace platform {

class BlePeripheral;

// The far end of a Bluetooth LE link, for tests and the demo: a device in range of the
// simulated radio (BleRadio) with its services and characteristics. It keeps what centrals
// write, sends notifications to a central that listens, and can misbehave on request.
class SimulatedPeripheral {
public:
    struct Characteristic {
        BleUuid uuid;
        std::uint32_t properties = 0;  // BleCharacteristicProperty bits
        Data value;                    // what a read answers
    };
    struct Service {
        BleUuid uuid;
        std::vector<Characteristic> characteristics;
    };
    struct Write {
        BleUuid characteristic;
        Data bytes;
        bool withResponse = false;
    };

    SimulatedPeripheral(std::string identifier, std::string name, int rssi, std::vector<Service> services);

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    int rssi() const;
    void setRssi(int rssi);
    const std::vector<Service>& services() const { return services_; }
    std::optional<Characteristic> characteristic(const BleUuid& uuid) const;
    void setValue(const BleUuid& characteristic, const Data& value);

    // What centrals wrote, oldest first; the handler sees each write as it arrives.
    std::vector<Write> writes() const;
    void clearWrites();
    void setWriteHandler(std::function<void(const Write&)> handler);

    // Sends a notification to the connected central when it has turned notifications on for the
    // characteristic; false when nobody listens.
    bool notify(const BleUuid& characteristic, const Data& value);
    bool isConnected() const;
    bool isNotifying(const BleUuid& characteristic) const;

    // Misbehaviour: refuse connections; report an error at the next discovery; drop the link.
    void setConnectable(bool connectable);
    bool isConnectable() const;
    void failNextDiscovery(Error error);
    void disconnect();

    // Used by the central's side of the link.
    void attach(const std::shared_ptr<BlePeripheral>& proxy);
    void detach();
    void receiveWrite(const Write& write);
    void setNotifying(const BleUuid& characteristic, bool on);
    std::optional<Error> takeDiscoveryError();

private:
    const std::string identifier_;
    const std::string name_;
    const std::vector<Service> services_;
    mutable std::mutex mutex_;
    int rssi_;
    std::vector<Data> values_;  // one per characteristic, in declaration order
    std::vector<Write> writes_;
    std::function<void(const Write&)> writeHandler_;
    std::weak_ptr<BlePeripheral> proxy_;
    std::set<std::string> notifying_;
    bool connectable_ = true;
    std::optional<Error> discoveryError_;
};

}  // namespace platform
