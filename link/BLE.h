#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/BLEDataPackageReader.h"
#include "link/BLEDelegate.h"
#include "link/KSBLEDevice.h"
#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/services/BleCentralManager.h"

// A second way to reach the camera, over Bluetooth LE: the phone is the central, finds the one
// camera it knows by its peripheral identifier, discovers its service fff0 with the write
// characteristic fff1 and the notify characteristic fff2, sends two camera commands and
// reassembles the camera's notifications. Messages travel in packets of at most 20 bytes: the
// first carries sequence 0, a command byte and the length (one byte), each further one its
// sequence number and 19 bytes. Nothing in the app starts the link.
class BLE : public platform::BleCentralManagerDelegate,
            public platform::BlePeripheralDelegate,
            public std::enable_shared_from_this<BLE> {
public:
    static constexpr const char* kServiceUuid = "0000fff0-0000-1000-8000-00805f9b34fb";
    static constexpr const char* kWriteCharacteristicUuid = "0000fff1-0000-1000-8000-00805f9b34fb";
    static constexpr const char* kNotifyCharacteristicUuid = "0000fff2-0000-1000-8000-00805f9b34fb";
    // The camera's peripheral identifier.
    static constexpr const char* kCameraPeripheralIdentifier = "7D3C9A52-1E4B-4F06-8B2D-5A9E0C6F1B37";
    // The command byte when no command text is given, and the filler of 20-byte commands.
    static constexpr std::uint8_t kNoCommandByte = 0x00;
    static constexpr std::uint8_t kFillerByte = 0x00;
    static constexpr std::size_t kPacketSize = 20;

    using Peripheral = std::shared_ptr<platform::BlePeripheral>;

    // The one link, made on first use.
    static std::shared_ptr<BLE> sharedBLEInstance();
    // A link with its own central manager and reader (what sharedBLEInstance makes).
    static std::shared_ptr<BLE> create();
    ~BLE() override;

    void wakeUPBLE() {}
    void readRSSI();
    bool isConnected() const { return false; }
    void read();
    void write(const platform::Data& bytes);
    void enableReadNotification(const Peripheral& peripheral);
    void notification(const std::string& serviceUuid, const std::string& characteristicUuid, const Peripheral& p, bool on);
    std::uint16_t frameworkVersion() const { return 0x0200; }
    static std::string CBUUIDToString(const platform::BleUuid& uuid);
    static std::string NSStringFromCBUUID(const platform::BleUuid& uuid);
    void readValue(const std::string& serviceUuid, const std::string& characteristicUuid, const Peripheral& p);
    void writeValue(const std::string& serviceUuid, const std::string& characteristicUuid, const Peripheral& p,
                    const platform::Data& bytes);
    static std::uint16_t swap(std::uint16_t s) { return static_cast<std::uint16_t>((s << 8) | (s >> 8)); }
    void controlSetup();
    // Scans for every peripheral for timeout seconds, then connects to the camera when it was
    // seen. -1 when the adapter is not powered on (nothing starts), else 0.
    int findBLEPeripherals(int timeout);
    void connectPeripheral(const Peripheral& peripheral);
    void disconnectPeripheral();
    static std::string centralManagerStateToString(int state);
    void scanTimer();
    void printKnownPeripherals();
    void printPeripheralInfo(const Peripheral&) {}
    static bool UUIDSAreEqual(const std::string& a, const std::string& b) { return a == b; }
    void getAllServicesFromPeripheral(const Peripheral& p);
    void getAllCharacteristicsFromPeripheral(const Peripheral& p);
    static std::shared_ptr<platform::BleService> findServiceFromUUID(const platform::BleUuid& uuid, const Peripheral& p);
    static std::shared_ptr<platform::BleCharacteristic> findCharacteristicFromUUID(
        const platform::BleUuid& uuid, const std::shared_ptr<platform::BleService>& service);
    // The text's bytes after filler up to 20 bytes; longer texts unchanged; none for no text.
    static platform::Data get20BitsCMDNSDataFromNSString(const std::string& text);
    // Frames the message and writes every packet at once, in order.
    void sendDataAsNSData(const platform::Data& message, const platform::Data& command);
    // The text's bytes; the command byte is the first byte of a non-empty command text.
    void sendDataAsNSString(const std::string& text, const std::optional<std::string>& command);
    static std::vector<platform::Data> packNSDataToSend(const platform::Data& message, const platform::Data& command);

    // Central manager and peripheral callbacks.
    void centralManagerDidUpdateState(platform::BleCentralManager&) override {}
    void centralManagerDidDiscoverPeripheral(platform::BleCentralManager&, const Peripheral& peripheral,
                                             const nlohmann::json& advertisementData, int rssi) override;
    void centralManagerDidConnectPeripheral(platform::BleCentralManager&, const Peripheral& peripheral) override;
    void centralManagerDidDisconnectPeripheral(platform::BleCentralManager&, const Peripheral& peripheral,
                                               const std::optional<platform::Error>& error) override;
    void peripheralDidDiscoverServices(platform::BlePeripheral& p, const std::optional<platform::Error>& e) override;
    void peripheralDidDiscoverCharacteristics(platform::BlePeripheral& p, platform::BleService& s,
                                              const std::optional<platform::Error>& e) override;
    void peripheralDidUpdateNotificationState(platform::BlePeripheral& p, platform::BleCharacteristic& c,
                                              const std::optional<platform::Error>& e) override;
    void peripheralDidUpdateValue(platform::BlePeripheral& p, platform::BleCharacteristic& c,
                                  const std::optional<platform::Error>& e) override;
    void peripheralDidReadRSSI(platform::BlePeripheral&, int, const std::optional<platform::Error>&) override {}

    void setDelegate(std::weak_ptr<BLEDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<platform::BleCentralManager>& CM() const { return CM_; }
    const std::vector<Peripheral>& peripherals() const { return peripherals_; }
    const std::vector<KSBLEDevice>& ksBLEDevices() const { return ksBLEDevices_; }
    const Peripheral& activePeripheral() const { return activePeripheral_; }
    const std::shared_ptr<platform::BleCharacteristic>& activeWriteWithoutResponseCBCharacteristic() const {
        return activeWrite_;
    }
    const std::shared_ptr<platform::BleCharacteristic>& activeReadCBCharacteristic() const { return activeRead_; }
    BLEDataPackageReader& dataReader() { return *dataReader_; }

private:
    BLE() = default;
    void makeCentralManager();
    Peripheral self(platform::BlePeripheral& p) const;

    std::weak_ptr<BLEDelegate> delegate_;
    std::shared_ptr<platform::BleCentralManager> CM_;
    std::vector<Peripheral> peripherals_;
    Peripheral activePeripheral_;
    std::vector<KSBLEDevice> ksBLEDevices_;
    std::shared_ptr<platform::BleCharacteristic> activeWrite_;
    std::shared_ptr<platform::BleCharacteristic> activeRead_;
    std::unique_ptr<BLEDataPackageReader> dataReader_;
    platform::RunLoop::TimerId scanTimer_ = 0;
};
