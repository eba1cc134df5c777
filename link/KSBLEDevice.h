#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

// A peripheral seen while scanning: its identifier's UUID text, advertised name and signal
// strength when last seen. Archivable under "uuid", "name" and "rssi".
class KSBLEDevice {
public:
    KSBLEDevice() = default;
    KSBLEDevice(const KSBLEDevice& other);
    KSBLEDevice& operator=(const KSBLEDevice& other);

    std::string uuid() const;
    void setUuid(std::string uuid);
    std::string name() const;
    void setName(std::string name);
    long rssi() const { return rssi_; }
    void setRssi(long rssi) { rssi_ = rssi; }

    nlohmann::json encodeWithCoder() const;
    // Missing or mistyped keys leave their value empty or 0.
    static KSBLEDevice initWithCoder(const nlohmann::json& coder);

private:
    mutable std::mutex mutex_;
    std::string uuid_;
    std::string name_;
    std::atomic<long> rssi_{0};
};
