/*
 * Copies a scanned device's values and converts them to and from JSON. The two strings are read
 * and written under the mutex and the getters return copies, so no caller holds a reference into
 * guarded data.
 */
#include "link/KSBLEDevice.h"

KSBLEDevice::KSBLEDevice(const KSBLEDevice& other) { *this = other; }

KSBLEDevice& KSBLEDevice::operator=(const KSBLEDevice& other) {
    if (this == &other) return *this;
    // The other object is read through its own locks before this one is taken. Two mutexes are
    // never held together, so two threads assigning a pair to each other cannot deadlock.
    std::string uuid = other.uuid(), name = other.name();
    std::lock_guard lock(mutex_);
    uuid_ = std::move(uuid);
    name_ = std::move(name);
    rssi_ = other.rssi();
    return *this;
}

std::string KSBLEDevice::uuid() const {
    std::lock_guard lock(mutex_);
    return uuid_;
}

void KSBLEDevice::setUuid(std::string uuid) {
    std::lock_guard lock(mutex_);
    uuid_ = std::move(uuid);
}

std::string KSBLEDevice::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void KSBLEDevice::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

nlohmann::json KSBLEDevice::encodeWithCoder() const { return {{"uuid", uuid()}, {"name", name()}, {"rssi", rssi()}}; }

KSBLEDevice KSBLEDevice::initWithCoder(const nlohmann::json& coder) {
    KSBLEDevice d;
    if (!coder.is_object()) return d;
    if (auto it = coder.find("uuid"); it != coder.end() && it->is_string()) d.setUuid(it->get<std::string>());
    if (auto it = coder.find("name"); it != coder.end() && it->is_string()) d.setName(it->get<std::string>());
    // A fractional number is not an integer and leaves the strength at 0.
    if (auto it = coder.find("rssi"); it != coder.end() && it->is_number_integer()) d.setRssi(it->get<long>());
    return d;
}
