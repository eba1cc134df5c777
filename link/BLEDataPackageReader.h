#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/BLEDataPackage.h"
#include "platform/Data.h"

// Reassembles the camera's Bluetooth LE packets into one message. The first packet of a message
// carries sequence 0, a command byte and the message length (one byte); each further packet
// carries the next sequence number. A packet out of order, or a first packet while a message is
// under way, drops the message (and itself); packets too short to hold their header are ignored.
class BLEDataPackageReader {
public:
    BLEDataPackageReader();

    // One reassembly step per packet; steps never overlap.
    void pushData(const platform::Data& packet);
    void resetDataPackages();
    void dealWithAppdata();

    std::int16_t sequenceNumberNext() const { return sequenceNumberNext_; }
    std::uint64_t appdataSizeTotal() const { return appdataSizeTotal_; }
    std::uint64_t appdataSizeRead() const { return appdataSizeRead_; }
    const std::vector<BLEDataPackage>& dataPackages() const { return dataPackages_; }
    bool isReading() const { return isReading_; }

    // Nothing in the app consumes the messages; tests watch them here (the text, or none when
    // the bytes are not UTF-8).
    void setMessageObserver(std::function<void(const std::optional<std::string>&)> observer) {
        observer_ = std::move(observer);
    }

private:
    std::mutex stepMutex_;
    bool isReading_ = false;
    std::int16_t sequenceNumberNext_ = 0;
    std::vector<BLEDataPackage> dataPackages_;
    std::uint64_t appdataSizeTotal_ = 0;
    std::uint64_t appdataSizeRead_ = 0;
    std::function<void(const std::optional<std::string>&)> observer_;
};
