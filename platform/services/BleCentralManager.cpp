/*
 * Runs the central side of a simulated Bluetooth link, turning radio state, repeated advertising
 * rounds and timed connection attempts into delegate callbacks. A scan reports devices through
 * proxyFor, which files one BlePeripheral per identifier in known_; connect then starts a
 * repeating timer in pending_, which tryConnect settles. Scanning and connecting need state_ to be
 * powered on, and the manager learns that from a task on the main loop. Timers and posted tasks
 * hold the manager weakly, so they do nothing once it is gone.
 */
#include "platform/services/BleCentralManager.h"

#include <algorithm>

#include "platform/services/BleRadio.h"
#include "platform/services/Journal.h"
#include "platform/services/SimulatedPeripheral.h"

namespace platform {

namespace {
constexpr const char* kCentralService = "bluetooth";

nlohmann::json uuidTexts(const std::vector<BleUuid>& list) {
    // Starting from array() makes an empty filter appear in the journal as [] and not as null.
    nlohmann::json a = nlohmann::json::array();
    for (const auto& u : list) a.push_back(u.uuidString());
    return a;
}
}  // namespace

std::shared_ptr<BleCentralManager> BleCentralManager::create(std::weak_ptr<BleCentralManagerDelegate> delegate) {
    std::shared_ptr<BleCentralManager> m(new BleCentralManager());
    m->delegate_ = std::move(delegate);
    std::weak_ptr<BleCentralManager> weak = m;
    m->radioToken_ = BleRadio::shared().addListener([weak](int state) {
        auto self = weak.lock();
        if (!self || self->state_ == state) return;
        // state_ changes before the clean-up, so a delegate that tries to scan or reconnect from a
        // disconnect callback is already refused. The delegate hears of lost connections first and
        // of the new adapter state last.
        self->state_ = state;
        if (state != BleRadio::PoweredOn) {
            self->stopScan();
            for (const auto& [id, p] : self->known_) {
                if (p->state() == BlePeripheralState::Connected)
                    self->peripheralDropped(p, Error{BlePeripheral::kErrorDomain, BlePeripheral::kErrorNotConnected,
                                                     "The adapter is off."});
            }
        }
        if (auto d = self->delegate_.lock()) d->centralManagerDidUpdateState(*self);
    });
    Journal::record(kCentralService, "central-created");
    // The manager learns the adapter's state right after it is made, on the main loop.
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->state_ = BleRadio::shared().state();
        if (auto d = self->delegate_.lock()) d->centralManagerDidUpdateState(*self);
    });
    return m;
}

// A listener call the radio has already posted still runs, but its weak pointer no longer locks.
// Connected devices are detached without a disconnect callback.
BleCentralManager::~BleCentralManager() {
    BleRadio::shared().removeListener(radioToken_);
    if (scanTimer_) RunLoop::main().cancel(scanTimer_);
    for (const auto& [id, timer] : pending_) RunLoop::main().cancel(timer);
    for (const auto& [id, p] : known_) {
        if (p->state() == BlePeripheralState::Connected) p->device()->detach();
    }
}

// A second call while scanning replaces the filter and the timer and forgets what was reported, so
// devices already seen are reported again.
void BleCentralManager::scanForPeripherals(const std::vector<BleUuid>& services, bool allowDuplicates) {
    if (state_ != BleRadio::PoweredOn) {
        Journal::record(kCentralService, "misuse", {{"request", "scan"}, {"reason", "not powered on"}, {"state", state_}});
        return;
    }
    Journal::record(kCentralService, "scan-start", {{"services", uuidTexts(services)}, {"allowDuplicates", allowDuplicates}});
    scanServices_ = services;
    allowDuplicates_ = allowDuplicates;
    reported_.clear();
    if (scanTimer_) RunLoop::main().cancel(scanTimer_);
    std::weak_ptr<BleCentralManager> weak = weak_from_this();
    scanTimer_ = RunLoop::main().every(kAdvertisingInterval, [weak] {
        if (auto self = weak.lock()) self->advertise();
    });
    // The first round is posted so that it need not wait 100 ms and does not call the delegate
    // from inside this method. The scanTimer_ check covers a stopScan made before the task runs.
    RunLoop::main().post([weak] {
        if (auto self = weak.lock(); self && self->scanTimer_) self->advertise();
    });
}

void BleCentralManager::stopScan() {
    if (!scanTimer_) return;
    Journal::record(kCentralService, "scan-stop");
    RunLoop::main().cancel(scanTimer_);
    scanTimer_ = 0;
}

std::shared_ptr<BlePeripheral> BleCentralManager::proxyFor(const std::shared_ptr<SimulatedPeripheral>& device) {
    // operator[] puts in an empty pointer for a new identifier, which the next line fills. Later
    // rounds get the same object back, with its state and discovered services.
    auto& p = known_[device->identifier()];
    if (!p) p = std::make_shared<BlePeripheral>(device, weak_from_this());
    return p;
}

// One advertising round. peripherals() returns a copy, so the delegate may add or remove devices
// on the radio during the loop.
void BleCentralManager::advertise() {
    for (const auto& device : BleRadio::shared().peripherals()) {
        bool offers = scanServices_.empty();
        for (const auto& s : device->services()) {
            if (std::find(scanServices_.begin(), scanServices_.end(), s.uuid) != scanServices_.end()) offers = true;
        }
        if (!offers) continue;
        bool seen = std::find(reported_.begin(), reported_.end(), device->identifier()) != reported_.end();
        // With duplicates off, a device in range for five rounds is reported in the first; with
        // them on, five times.
        if (seen && !allowDuplicates_) continue;
        if (!seen) reported_.push_back(device->identifier());
        nlohmann::json services = nlohmann::json::array();
        for (const auto& s : device->services()) services.push_back(s.uuid.uuidString());
        nlohmann::json advertisement = {{"localName", device->name()}, {"serviceUUIDs", services}, {"connectable", true}};
        auto peripheral = proxyFor(device);
        if (auto d = delegate_.lock()) d->centralManagerDidDiscoverPeripheral(*this, peripheral, advertisement, device->rssi());
        if (!scanTimer_) return;  // the delegate stopped the scan
    }
}

void BleCentralManager::connect(const std::shared_ptr<BlePeripheral>& peripheral, bool notifyOnDisconnection) {
    if (!peripheral) return;
    if (state_ != BleRadio::PoweredOn) {
        Journal::record(kCentralService, "misuse", {{"request", "connect"}, {"reason", "not powered on"}});
        return;
    }
    Journal::record(kCentralService, "connect",
                    {{"peripheral", peripheral->identifier()}, {"notifyOnDisconnection", notifyOnDisconnection}});
    // A peripheral that is connecting or connected keeps its state, so a repeated request starts
    // no second timer.
    if (peripheral->state() != BlePeripheralState::Disconnected) return;
    known_[peripheral->identifier()] = peripheral;
    peripheral->setState(BlePeripheralState::Connecting);
    std::string id = peripheral->identifier();
    std::weak_ptr<BleCentralManager> weak = weak_from_this();
    // The timer repeats until tryConnect or a cancellation stops it: a device that returns 70 ms
    // after the request is found at the third attempt, around 90 ms.
    pending_[id] = RunLoop::main().every(kConnectDelay, [weak, id] {
        if (auto self = weak.lock()) self->tryConnect(id);
    });
}

void BleCentralManager::tryConnect(const std::string& identifier) {
    auto it = known_.find(identifier);
    if (it == known_.end() || it->second->state() != BlePeripheralState::Connecting) return;
    auto device = BleRadio::shared().find(identifier);
    if (!device) return;  // out of range: keep trying
    auto peripheral = it->second;
    // The timer and its entry go before any callback, so a delegate that calls connect again from
    // the failure callback gets a new entry that is not erased here.
    RunLoop::main().cancel(pending_[identifier]);
    pending_.erase(identifier);
    // A device that is in range but refuses or is already taken fails the request at once; only
    // absence is retried.
    if (!device->isConnectable() || device->isConnected()) {
        peripheral->setState(BlePeripheralState::Disconnected);
        Journal::record(kCentralService, "connect-failed", {{"peripheral", identifier}});
        if (auto d = delegate_.lock())
            d->centralManagerDidFailToConnectPeripheral(
                *this, peripheral,
                Error{BlePeripheral::kErrorDomain, BlePeripheral::kErrorConnectionFailed, "Failed to connect to peripheral."});
        return;
    }
    device->attach(peripheral);
    // Connected must be set before the callback, since BlePeripheral ignores a discovery request
    // made there in any other state.
    peripheral->setState(BlePeripheralState::Connected);
    Journal::record(kCentralService, "connected", {{"peripheral", identifier}});
    if (auto d = delegate_.lock()) d->centralManagerDidConnectPeripheral(*this, peripheral);
}

// Ends either a waiting attempt or a live connection. The state changes at once but the callback
// is posted; it carries no error, which tells a requested disconnection from a dropped one.
void BleCentralManager::cancelPeripheralConnection(const std::shared_ptr<BlePeripheral>& peripheral) {
    if (!peripheral) return;
    Journal::record(kCentralService, "cancel-connection", {{"peripheral", peripheral->identifier()}});
    if (auto t = pending_.find(peripheral->identifier()); t != pending_.end()) {
        RunLoop::main().cancel(t->second);
        pending_.erase(t);
    }
    if (peripheral->state() == BlePeripheralState::Disconnected) return;
    bool wasConnected = peripheral->state() == BlePeripheralState::Connected;
    if (wasConnected) peripheral->device()->detach();
    peripheral->setState(BlePeripheralState::Disconnected);
    std::weak_ptr<BleCentralManager> weak = weak_from_this();
    RunLoop::main().post([weak, peripheral] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->centralManagerDidDisconnectPeripheral(*self, peripheral, std::nullopt);
    });
}

void BleCentralManager::peripheralDropped(const std::shared_ptr<BlePeripheral>& peripheral,
                                          const std::optional<Error>& error) {
    // Two drops can be queued for one connection; the second finds the state changed and reports
    // nothing.
    if (peripheral->state() != BlePeripheralState::Connected) return;
    peripheral->device()->detach();
    peripheral->setState(BlePeripheralState::Disconnected);
    // The discovered services stay, but the subscriptions do not: after a reconnection
    // setNotifyValue must be called again before deliverNotification passes values on.
    for (const auto& s : peripheral->services())
        for (const auto& c : s->characteristics) c->isNotifying = false;
    Journal::record(kCentralService, "disconnected", {{"peripheral", peripheral->identifier()}});
    if (auto d = delegate_.lock()) d->centralManagerDidDisconnectPeripheral(*this, peripheral, error);
}

}  // namespace platform
