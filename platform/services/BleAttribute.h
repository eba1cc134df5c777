#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Data.h"
#include "platform/services/BleUuid.h"

namespace platform {

class BlePeripheral;
struct BleService;

// Properties of a characteristic, as the peripheral declares them.
enum BleCharacteristicProperty : std::uint32_t {
    kBlePropertyBroadcast = 0x01,
    kBlePropertyRead = 0x02,
    kBlePropertyWriteWithoutResponse = 0x04,
    kBlePropertyWrite = 0x08,
    kBlePropertyNotify = 0x10,
    kBlePropertyIndicate = 0x20,
};

// A characteristic as the central sees it after discovery.
struct BleCharacteristic {
    BleUuid uuid;
    std::uint32_t properties = 0;
    Data value;                 // the latest value read or notified
    bool isNotifying = false;
    std::weak_ptr<BleService> service;
};

// A service as the central sees it after discovery; its characteristics come with their own discovery.
struct BleService {
    BleUuid uuid;
    std::vector<std::shared_ptr<BleCharacteristic>> characteristics;
    std::weak_ptr<BlePeripheral> peripheral;
};

}  // namespace platform
