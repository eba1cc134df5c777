#pragma once
#include <cstdint>

#include "platform/Data.h"

// One received fragment of a Bluetooth LE message: its sequence number and its payload.
class BLEDataPackage {
public:
    BLEDataPackage(std::int16_t sequence, platform::Data packageData)
        : sequence_(sequence), packageData_(std::move(packageData)) {}

    std::int16_t sequence() const { return sequence_; }
    const platform::Data& packageData() const { return packageData_; }

private:
    std::int16_t sequence_;
    platform::Data packageData_;
};
