/*
 * Keeps the devices in range, the adapter state and its listeners, all guarded by mutex_. A state
 * change reaches the listeners as tasks on the main loop, while devices are looked up directly;
 * callers get copies or shared pointers, so they use them without holding the lock.
 */
#include "platform/services/BleRadio.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/SimulatedPeripheral.h"
#include "platform/services/SharedSlot.h"

namespace platform {

BleRadio& BleRadio::shared() {
    return *sharedSlot<BleRadio>().get([] { return std::make_shared<BleRadio>(); });
}

int BleRadio::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void BleRadio::setState(int state) {
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        state_ = state;
        for (const auto& [token, l] : listeners_) listeners.push_back(l);
    }
    Journal::record("bluetooth", "adapter-state", {{"state", state}});
    // Listeners run from the main loop without the lock, so they may call back into the radio.
    // Each task carries its own state, so two quick changes give two calls.
    for (auto& l : listeners) RunLoop::main().post([l, state] { l(state); });
}

void BleRadio::add(std::shared_ptr<SimulatedPeripheral> peripheral) {
    std::lock_guard lock(mutex_);
    peripherals_.push_back(std::move(peripheral));
}

void BleRadio::remove(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    std::erase_if(peripherals_, [&](const auto& p) { return p->identifier() == identifier; });
}

std::vector<std::shared_ptr<SimulatedPeripheral>> BleRadio::peripherals() const {
    std::lock_guard lock(mutex_);
    return peripherals_;
}

std::shared_ptr<SimulatedPeripheral> BleRadio::find(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : peripherals_) {
        if (p->identifier() == identifier) return p;
    }
    return nullptr;
}

std::uint64_t BleRadio::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    // With nextToken_ at 5, the entry is stored under 5, the caller gets 5 and the next listener
    // 6.
    listeners_.emplace_back(nextToken_, std::move(listener));
    return nextToken_++;
}

void BleRadio::removeListener(std::uint64_t token) {
    // Calls that setState has already posted hold their own copy of the listener and still run.
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const auto& e) { return e.first == token; });
}

}  // namespace platform
