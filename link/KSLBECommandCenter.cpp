/*
 * Keeps a Bluetooth central manager, a scanning status and scan settings behind one mutex, and
 * serves as that manager's delegate. Discoveries go into two lists matched by index, one for
 * peripherals and one for signal strengths. The getters return copies made under the lock, so a
 * caller never holds a reference into guarded state.
 */
#include "link/KSLBECommandCenter.h"

#include "platform/services/SharedSlot.h"

KSLBECommandCenter::KSLBECommandCenter() : scanOptions_({{"allowDuplicates", true}}) {}

std::shared_ptr<KSLBECommandCenter> KSLBECommandCenter::sharedInstace() {
    return platform::sharedSlot<KSLBECommandCenter>().get([] { return std::shared_ptr<KSLBECommandCenter>(new KSLBECommandCenter()); });
}

void KSLBECommandCenter::initBTManager() {
    std::lock_guard lock(mutex_);
    // A second call keeps the first manager. The centre owns the manager, so it passes itself
    // weakly to avoid an ownership cycle.
    if (!btManager_) btManager_ = platform::BleCentralManager::create(weak_from_this());
}

void KSLBECommandCenter::startScanning() {
    std::lock_guard lock(mutex_);
    if (status_ == 1) return;
    status_ = 1;
    if (discovered_) discovered_->clear();
}

void KSLBECommandCenter::centralManagerDidDiscoverPeripheral(platform::BleCentralManager&,
                                                             const std::shared_ptr<platform::BlePeripheral>& peripheral,
                                                             const nlohmann::json&, int rssi) {
    std::lock_guard lock(mutex_);
    if (!discovered_ || !strengths_) return;
    for (std::size_t i = 0; i < discovered_->size(); ++i) {
        // Identity is the identifier, not the pointer: a repeated report replaces the entry and
        // its strength in place, so one peripheral takes one row.
        if ((*discovered_)[i]->identifier() == peripheral->identifier()) {
            (*discovered_)[i] = peripheral;
            if (i < strengths_->size()) (*strengths_)[i] = rssi;
            return;
        }
    }
    discovered_->push_back(peripheral);
    strengths_->push_back(rssi);
}

std::vector<platform::BleUuid> KSLBECommandCenter::servicesToScan() const {
    std::lock_guard lock(mutex_);
    return servicesToScan_;
}

nlohmann::json KSLBECommandCenter::scanOptions() const {
    std::lock_guard lock(mutex_);
    return scanOptions_;
}

std::shared_ptr<platform::BleCentralManager> KSLBECommandCenter::btManager() const {
    std::lock_guard lock(mutex_);
    return btManager_;
}

long KSLBECommandCenter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::size_t KSLBECommandCenter::recordedPeripheralCount() const {
    std::lock_guard lock(mutex_);
    return discovered_ ? discovered_->size() : 0;
}
