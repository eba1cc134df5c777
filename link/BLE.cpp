/*
 * Finds one Bluetooth LE peripheral, connects to it and exchanges packets with it through a write
 * and a notify characteristic of one service. Callbacks drive the sequence: a scan fills
 * peripherals_, its timer stops it and connects to the peripheral with the fixed identifier, and
 * the connection leads to service and then characteristic discovery, which sets activeWrite_ and
 * turns notifications on. Outgoing messages are split into numbered packets and go through write,
 * while incoming values go to dataReader_. Messages sent before discovery has set activeWrite_ are
 * dropped silently.
 */
#include "link/BLE.h"

#include <cstdio>
#include <mutex>

#include "platform/services/BleRadio.h"
#include "platform/services/SharedSlot.h"

using platform::BleUuid;

namespace {

// Parsed once, on first use, and then shared by the comparisons in the discovery callbacks; the
// two functions below work the same way.
const BleUuid& serviceUuid() {
    static const BleUuid u = BleUuid::from(BLE::kServiceUuid);
    return u;
}
const BleUuid& writeUuid() {
    static const BleUuid u = BleUuid::from(BLE::kWriteCharacteristicUuid);
    return u;
}
const BleUuid& notifyUuid() {
    static const BleUuid u = BleUuid::from(BLE::kNotifyCharacteristicUuid);
    return u;
}

}  // namespace

std::shared_ptr<BLE> BLE::sharedBLEInstance() {
    return platform::sharedSlot<BLE>().get([] { return create(); });
}

// Set-up happens here and not in the constructor because makeCentralManager calls weak_from_this,
// which is empty until a shared_ptr owns the object. The reader must exist before values arrive,
// as peripheralDidUpdateValue uses it without a null check.
std::shared_ptr<BLE> BLE::create() {
    std::shared_ptr<BLE> ble(new BLE());
    ble->makeCentralManager();
    ble->dataReader_ = std::make_unique<BLEDataPackageReader>();
    return ble;
}

BLE::~BLE() {
    // A scanTimer_ of 0 means that no timer is pending.
    if (scanTimer_) platform::RunLoop::main().cancel(scanTimer_);
}

// The manager gets only a weak reference to this object. A second call, as through controlSetup,
// replaces the manager held in CM_.
void BLE::makeCentralManager() { CM_ = platform::BleCentralManager::create(weak_from_this()); }

void BLE::controlSetup() { makeCentralManager(); }

// Callbacks deliver a reference, while the helpers take shared pointers. The peripheral must
// already be owned by a shared_ptr, or shared_from_this throws.
BLE::Peripheral BLE::self(platform::BlePeripheral& p) const { return p.shared_from_this(); }

void BLE::readRSSI() {
    if (activePeripheral_) activePeripheral_->readRSSI();
}

void BLE::read() { readValue(kServiceUuid, kNotifyCharacteristicUuid, activePeripheral_); }

void BLE::write(const platform::Data& bytes) {
    // Written without response, so nothing here learns whether the bytes arrived.
    if (activePeripheral_ && activeWrite_)
        activePeripheral_->writeValue(bytes, activeWrite_, platform::BleWriteType::WithoutResponse);
}

void BLE::enableReadNotification(const Peripheral& p) { notification(kServiceUuid, kNotifyCharacteristicUuid, p, true); }

// Does nothing when the service or characteristic has not been discovered yet. A null p is fine
// too: the service lookup then returns null, so does the characteristic lookup, and p is never
// dereferenced. readValue and writeValue rely on the same chain.
void BLE::notification(const std::string& sUuid, const std::string& cUuid, const Peripheral& p, bool on) {
    auto service = findServiceFromUUID(BleUuid::from(sUuid), p);
    auto ch = findCharacteristicFromUUID(BleUuid::from(cUuid), service);
    if (ch) p->setNotifyValue(on, ch);
}

void BLE::readValue(const std::string& sUuid, const std::string& cUuid, const Peripheral& p) {
    auto service = findServiceFromUUID(BleUuid::from(sUuid), p);
    auto ch = findCharacteristicFromUUID(BleUuid::from(cUuid), service);
    if (ch) p->readValue(ch);
}

void BLE::writeValue(const std::string& sUuid, const std::string& cUuid, const Peripheral& p,
                     const platform::Data& bytes) {
    auto service = findServiceFromUUID(BleUuid::from(sUuid), p);
    auto ch = findCharacteristicFromUUID(BleUuid::from(cUuid), service);
    if (ch) p->writeValue(bytes, ch, platform::BleWriteType::WithoutResponse);
}

// A 16-bit UUID gives four lower-case digits, bytes 0x18 and 0x0f becoming "180f"; longer ones use
// the UUID's own text form.
std::string BLE::CBUUIDToString(const BleUuid& uuid) {
    const auto& d = uuid.data();
    if (d.size() == 2) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02x%02x", d[0], d[1]);
        return buf;
    }
    return uuid.uuidString();
}

std::string BLE::NSStringFromCBUUID(const BleUuid& uuid) {
    std::string out;
    char buf[4];
    const auto& d = uuid.data();
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
        // Dashes follow bytes 4, 6, 8 and 10, giving the usual 8-4-4-4-12 grouping for 16 bytes.
        // The size test avoids a trailing dash when the UUID ends there, as a 4-byte one does.
        if ((i == 3 || i == 5 || i == 7 || i == 9) && i + 1 < d.size()) out += '-';
    }
    return out;
}

// Returns at once: 0 when a scan of `timeout` seconds has started, -1 when the radio is not
// powered on. Results come in through centralManagerDidDiscoverPeripheral, and those of earlier
// scans stay in the lists.
int BLE::findBLEPeripherals(int timeout) {
    if (!CM_ || CM_->state() != platform::BleRadio::PoweredOn) return -1;
    // A scan started during another one takes over its timer; otherwise the old timer would cut
    // the new scan short.
    if (scanTimer_) platform::RunLoop::main().cancel(scanTimer_);
    std::weak_ptr<BLE> weak = weak_from_this();
    scanTimer_ = platform::RunLoop::main().postAfter(std::chrono::seconds(timeout), [weak] {
        if (auto self = weak.lock()) {
            // Cleared first because this timer has fired, so a later scan or the destructor does
            // not cancel a spent id.
            self->scanTimer_ = 0;
            self->scanTimer();
        }
    });
    CM_->scanForPeripherals({}, true);
    return 0;
}

void BLE::scanTimer() {
    if (CM_) CM_->stopScan();
    printKnownPeripherals();
}

// Despite its name this also connects: the first peripheral with the camera's identifier is
// connected and the rest are printed. The flag keeps it to one connection per pass.
void BLE::printKnownPeripherals() {
    bool connected = false;
    for (const auto& p : peripherals_) {
        if (!connected && p->identifier() == kCameraPeripheralIdentifier) {
            connectPeripheral(p);
            connected = true;
        } else {
            printPeripheralInfo(p);
        }
    }
}

void BLE::connectPeripheral(const Peripheral& peripheral) {
    activePeripheral_ = peripheral;
    // Set before connecting so that the discovery started on connection reports back here. The
    // peripheral must not be null.
    peripheral->setDelegate(weak_from_this());
    if (CM_) CM_->connect(peripheral, true);
}

void BLE::disconnectPeripheral() {
    // The delegate is detached while the pointer is still held. Afterwards write, read and
    // readRSSI do nothing until another peripheral becomes active.
    if (activePeripheral_) activePeripheral_->setDelegate({});
    activePeripheral_.reset();
}

std::string BLE::centralManagerStateToString(int state) {
    switch (state) {
        case 0: return "State unknown (CBCentralManagerStateUnknown)";
        case 1: return "State resetting (CBCentralManagerStateResetting)";
        case 2: return "State BLE unsupported (CBCentralManagerStateUnsupported)";
        case 3: return "State unauthorized (CBCentralManagerStateUnauthorized)";
        case 4: return "State BLE powered off (CBCentralManagerStatePoweredOff)";
        case 5: return "State powered up and ready (CBCentralManagerStatePoweredOn)";
        default: return "State unknown";
    }
}

void BLE::getAllServicesFromPeripheral(const Peripheral& p) {
    if (p) p->discoverServices({});
}

// Services must have been discovered first, since this only walks the list already known, and it
// asks for characteristics of the one service in use.
void BLE::getAllCharacteristicsFromPeripheral(const Peripheral& p) {
    if (!p) return;
    for (const auto& s : p->services()) {
        if (s->uuid == serviceUuid()) p->discoverCharacteristics({}, s);
    }
}

std::shared_ptr<platform::BleService> BLE::findServiceFromUUID(const BleUuid& uuid, const Peripheral& p) {
    if (!p) return nullptr;
    for (const auto& s : p->services()) {
        if (s->uuid == uuid) return s;
    }
    return nullptr;
}

std::shared_ptr<platform::BleCharacteristic> BLE::findCharacteristicFromUUID(
    const BleUuid& uuid, const std::shared_ptr<platform::BleService>& service) {
    if (!service) return nullptr;
    for (const auto& c : service->characteristics) {
        if (c->uuid == uuid) return c;
    }
    return nullptr;
}

// Pads on the left to a full packet: a 5-byte text gets kPacketSize - 5 filler bytes in front.
// Empty text stays empty, and text longer than a packet is returned whole, neither cut nor split.
platform::Data BLE::get20BitsCMDNSDataFromNSString(const std::string& text) {
    if (text.empty()) return {};
    platform::Data bytes(text.begin(), text.end());
    if (bytes.size() > kPacketSize) return bytes;
    platform::Data out(kPacketSize - bytes.size(), kFillerByte);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The first packet has a three-byte header (index 0, command, length modulo 256); later ones have
// only their index. A message of kPacketSize + 5 bytes puts kPacketSize - 3 in the first packet
// and the remaining 8 in a second with index 1. An empty message still yields one packet, the
// header alone.
std::vector<platform::Data> BLE::packNSDataToSend(const platform::Data& message, const platform::Data& command) {
    const std::uint8_t c = command.empty() ? kNoCommandByte : command[0];
    const std::size_t length = message.size();
    std::vector<platform::Data> packets;
    // The length byte wraps: 300 bytes are announced as 44.
    platform::Data first = {0x00, c, static_cast<std::uint8_t>(length % 256)};
    std::size_t firstPart = std::min<std::size_t>(length, kPacketSize - 3);
    first.insert(first.end(), message.begin(), message.begin() + static_cast<std::ptrdiff_t>(firstPart));
    packets.push_back(std::move(first));
    // Each later packet carries up to kPacketSize - 1 bytes, one being taken by the index, which
    // wraps to 0 after 255.
    for (std::size_t k = 1, from = firstPart; from < length; ++k, from += kPacketSize - 1) {
        std::size_t to = std::min(length, from + kPacketSize - 1);
        platform::Data p = {static_cast<std::uint8_t>(k % 256)};
        p.insert(p.end(), message.begin() + static_cast<std::ptrdiff_t>(from),
                 message.begin() + static_cast<std::ptrdiff_t>(to));
        packets.push_back(std::move(p));
    }
    return packets;
}

void BLE::sendDataAsNSData(const platform::Data& message, const platform::Data& command) {
    for (const auto& packet : packNSDataToSend(message, command)) write(packet);
}

void BLE::sendDataAsNSString(const std::string& text, const std::optional<std::string>& command) {
    platform::Data cmd;
    // Only the first character of the command is used; a missing or empty one leaves cmd empty,
    // and the packer then puts in kNoCommandByte.
    if (command && !command->empty()) cmd.push_back(static_cast<std::uint8_t>((*command)[0]));
    sendDataAsNSData(platform::Data(text.begin(), text.end()), cmd);
}

void BLE::centralManagerDidDiscoverPeripheral(platform::BleCentralManager&, const Peripheral& peripheral,
                                              const nlohmann::json&, int rssi) {
    KSBLEDevice device;
    device.setName(peripheral->name());
    device.setUuid(peripheral->identifier());
    device.setRssi(rssi);
    for (std::size_t i = 0; i < peripherals_.size(); ++i) {
        // A peripheral seen again replaces its old entry, which refreshes name and signal strength
        // without a duplicate. Those with an empty identifier cannot be matched, so each report of
        // one adds an entry.
        if (!peripherals_[i]->identifier().empty() && peripherals_[i]->identifier() == peripheral->identifier()) {
            peripherals_[i] = peripheral;
            if (i < ksBLEDevices_.size()) ksBLEDevices_[i] = device;
            return;
        }
    }
    // Both lists grow together, so an index means the same peripheral in each; keep them in step
    // when changing either.
    peripherals_.push_back(peripheral);
    ksBLEDevices_.push_back(device);
}

void BLE::centralManagerDidConnectPeripheral(platform::BleCentralManager&, const Peripheral& peripheral) {
    activePeripheral_ = peripheral;
    // Next link in the chain: the answer arrives in peripheralDidDiscoverServices.
    peripheral->discoverServices({});
}

void BLE::centralManagerDidDisconnectPeripheral(platform::BleCentralManager&, const Peripheral&,
                                                const std::optional<platform::Error>&) {
    // The delegate is held weakly, so a listener that has gone away is simply not told.
    if (auto d = delegate_.lock()) d->bleDidDisconnect();
}

void BLE::peripheralDidDiscoverServices(platform::BlePeripheral& p, const std::optional<platform::Error>& e) {
    // On an error the sequence stops here, and activeWrite_ is not set by this attempt.
    if (e) return;
    auto peripheral = self(p);
    for (const auto& s : peripheral->services()) {
        if (s->uuid == serviceUuid()) peripheral->discoverCharacteristics({}, s);
    }
}

void BLE::peripheralDidDiscoverCharacteristics(platform::BlePeripheral& p, platform::BleService& service,
                                               const std::optional<platform::Error>& e) {
    if (e) return;
    auto peripheral = self(p);
    for (const auto& c : service.characteristics) {
        if (c->uuid == notifyUuid()) {
            activeRead_ = c;
            // Subscribes only when the characteristic supports notifying; activeRead_ is kept
            // either way.
            if (c->properties & platform::kBlePropertyNotify) peripheral->setNotifyValue(true, c);
        } else if (c->uuid == writeUuid() && (c->properties & platform::kBlePropertyWriteWithoutResponse)) {
            // Must be set before the two messages below, since write discards data while it is
            // empty. They go out as soon as the characteristic is found, without waiting for
            // notifications to be on.
            activeWrite_ = c;
            sendDataAsNSString("custom=1&cmd=4006", std::nullopt);
            sendDataAsNSString("custom=1&cmd=3002", std::nullopt);
        }
    }
}

void BLE::peripheralDidUpdateNotificationState(platform::BlePeripheral& p, platform::BleCharacteristic& c,
                                               const std::optional<platform::Error>& e) {
    if (e) return;
    auto peripheral = self(p);
    for (const auto& s : peripheral->services()) {
        for (const auto& ch : s->characteristics) {
            // Compares addresses to find the shared pointer behind the reference, as readValue
            // needs one. The value is thus read once after each change of notification state that
            // reports no error.
            if (ch.get() == &c) peripheral->readValue(ch);
        }
    }
}

void BLE::peripheralDidUpdateValue(platform::BlePeripheral&, platform::BleCharacteristic& c,
                                   const std::optional<platform::Error>& e) {
    if (e || !(c.uuid == notifyUuid())) return;
    const auto& v = c.value;
    // Passes on at most kPacketSize bytes; the minimum keeps the end within a shorter value.
    // Values of other characteristics never reach the reader.
    dataReader_->pushData(platform::Data(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), kPacketSize))));
}
