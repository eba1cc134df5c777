/*
 * Plays the remote side of a Bluetooth LE link in memory, with one mutex guarding what changes
 * after construction. Writes come in through receiveWrite, which stores them and calls the
 * handler; notifications go out through notify, which needs both a live proxy and a subscription.
 * The handler and the proxy are called with the mutex released, so they can call back into this
 * object. attach and detach both clear the subscriptions, so none outlives its link.
 */
#include "platform/services/SimulatedPeripheral.h"

#include "platform/services/BlePeripheral.h"
#include "platform/services/Journal.h"

namespace platform {

SimulatedPeripheral::SimulatedPeripheral(std::string identifier, std::string name, int rssi,
                                         std::vector<Service> services)
    : identifier_(std::move(identifier)), name_(std::move(name)), services_(std::move(services)), rssi_(rssi) {
    // services_ is const, so current values live in this flat list. With two characteristics in
    // the first service and one in the second, the last one's value is values_[2]; lookups must
    // walk in this same order.
    for (const auto& s : services_)
        for (const auto& c : s.characteristics) values_.push_back(c.value);
}

int SimulatedPeripheral::rssi() const {
    std::lock_guard lock(mutex_);
    return rssi_;
}

void SimulatedPeripheral::setRssi(int rssi) {
    std::lock_guard lock(mutex_);
    rssi_ = rssi;
}

std::optional<SimulatedPeripheral::Characteristic> SimulatedPeripheral::characteristic(const BleUuid& uuid) const {
    std::lock_guard lock(mutex_);
    std::size_t i = 0;
    for (const auto& s : services_) {
        for (const auto& c : s.characteristics) {
            if (c.uuid == uuid) {
                // The current value goes into a copy; services() goes on showing the initial
                // values.
                Characteristic copy = c;
                copy.value = values_[i];
                return copy;
            }
            ++i;
        }
    }
    return std::nullopt;
}

void SimulatedPeripheral::setValue(const BleUuid& uuid, const Data& value) {
    std::lock_guard lock(mutex_);
    std::size_t i = 0;
    for (const auto& s : services_) {
        for (const auto& c : s.characteristics) {
            // There is no early exit: every characteristic with this UUID gets the value, while
            // characteristic() reads the first.
            if (c.uuid == uuid) values_[i] = value;
            ++i;
        }
    }
}

std::vector<SimulatedPeripheral::Write> SimulatedPeripheral::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void SimulatedPeripheral::clearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
}

void SimulatedPeripheral::setWriteHandler(std::function<void(const Write&)> handler) {
    std::lock_guard lock(mutex_);
    writeHandler_ = std::move(handler);
}

void SimulatedPeripheral::receiveWrite(const Write& write) {
    std::function<void(const Write&)> handler;
    {
        std::lock_guard lock(mutex_);
        writes_.push_back(write);
        // Copied so that the call below runs unlocked: a handler that answers with setValue or
        // notify would otherwise block on the same non-recursive mutex.
        handler = writeHandler_;
    }
    if (handler) handler(write);
}

bool SimulatedPeripheral::notify(const BleUuid& uuid, const Data& value) {
    std::shared_ptr<BlePeripheral> proxy;
    {
        std::lock_guard lock(mutex_);
        if (!notifying_.count(uuid.uuidString())) return false;
        proxy = proxy_.lock();
    }
    if (!proxy) return false;
    Journal::record("bluetooth", "notify", {{"peripheral", identifier_}, {"characteristic", uuid.uuidString()},
                                            {"bytes", value.size()}});
    proxy->deliverNotification(uuid, value);
    return true;
}

bool SimulatedPeripheral::isConnected() const {
    std::lock_guard lock(mutex_);
    // A destroyed proxy counts as disconnected even when detach was not called.
    return !proxy_.expired();
}

bool SimulatedPeripheral::isNotifying(const BleUuid& uuid) const {
    std::lock_guard lock(mutex_);
    return notifying_.count(uuid.uuidString()) > 0;
}

void SimulatedPeripheral::setConnectable(bool connectable) {
    std::lock_guard lock(mutex_);
    connectable_ = connectable;
}

bool SimulatedPeripheral::isConnectable() const {
    std::lock_guard lock(mutex_);
    return connectable_;
}

void SimulatedPeripheral::failNextDiscovery(Error error) {
    std::lock_guard lock(mutex_);
    discoveryError_ = std::move(error);
}

std::optional<Error> SimulatedPeripheral::takeDiscoveryError() {
    std::lock_guard lock(mutex_);
    auto e = std::move(discoveryError_);
    // A moved-from optional still counts as holding a value, so without this reset the next call
    // would report an error again.
    discoveryError_.reset();
    return e;
}

void SimulatedPeripheral::disconnect() {
    std::shared_ptr<BlePeripheral> proxy;
    {
        std::lock_guard lock(mutex_);
        proxy = proxy_.lock();
    }
    // Only tells the proxy; this method leaves proxy_ and the subscriptions as they are, and
    // detach is what clears them.
    if (proxy) proxy->linkDropped();
}

void SimulatedPeripheral::attach(const std::shared_ptr<BlePeripheral>& proxy) {
    std::lock_guard lock(mutex_);
    proxy_ = proxy;
    notifying_.clear();
}

void SimulatedPeripheral::detach() {
    std::lock_guard lock(mutex_);
    proxy_.reset();
    notifying_.clear();
}

void SimulatedPeripheral::setNotifying(const BleUuid& uuid, bool on) {
    std::lock_guard lock(mutex_);
    if (on) notifying_.insert(uuid.uuidString());
    else notifying_.erase(uuid.uuidString());
}

}  // namespace platform
