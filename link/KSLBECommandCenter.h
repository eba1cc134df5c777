#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/BleCentralManager.h"

// A second Bluetooth LE central that was never finished: it keeps a central manager and a
// status but never scans, and its discovery records into lists that nothing creates.
// Nothing in the app uses it.
class KSLBECommandCenter : public platform::BleCentralManagerDelegate,
                           public std::enable_shared_from_this<KSLBECommandCenter> {
public:
    static std::shared_ptr<KSLBECommandCenter> sharedInstace();

    void initBTManager();
    // Marks the centre as scanning (status 1) and empties the list of discovered peripherals;
    // starts no scan.
    void startScanning();
    void test() {}

    void centralManagerDidDiscoverPeripheral(platform::BleCentralManager&,
                                             const std::shared_ptr<platform::BlePeripheral>& peripheral,
                                             const nlohmann::json& advertisementData, int rssi) override;

    std::vector<platform::BleUuid> servicesToScan() const;
    nlohmann::json scanOptions() const;
    std::shared_ptr<platform::BleCentralManager> btManager() const;
    long status() const;
    // What the discovery recorded: nothing, since its lists are never made.
    std::size_t recordedPeripheralCount() const;

private:
    KSLBECommandCenter();

    mutable std::mutex mutex_;
    std::vector<platform::BleUuid> servicesToScan_;
    nlohmann::json scanOptions_;
    std::shared_ptr<platform::BleCentralManager> btManager_;
    long status_ = 0;
    // The process-wide lists of discovered peripherals and their signal strengths: never made.
    std::unique_ptr<std::vector<std::shared_ptr<platform::BlePeripheral>>> discovered_;
    std::unique_ptr<std::vector<int>> strengths_;
};
