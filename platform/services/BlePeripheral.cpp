/*
 * Carries out requests on one connected peripheral and reports the outcomes to its delegate. A
 * request first passes usable and then finishes in a task on the main loop; tasks that talk to the
 * device check the state again, because the connection may have ended in between, and then stop
 * without a callback. The tasks hold a strong pointer, so the object lives until they have run.
 * Discovery has to come first: it fills services_, through which notifications find their
 * characteristic.
 */
#include "platform/services/BlePeripheral.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/services/BleCentralManager.h"
#include "platform/services/Journal.h"
#include "platform/services/SimulatedPeripheral.h"

namespace platform {

namespace {
constexpr const char* kPeripheralService = "bluetooth";

bool wanted(const std::vector<BleUuid>& filter, const BleUuid& uuid) {
    return filter.empty() || std::find(filter.begin(), filter.end(), uuid) != filter.end();
}

// Writes two digits per byte, high half first: 0x3c gives digits[3] and digits[12], so "3c".
std::string hexBytes(const Data& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}
}  // namespace

// identifier_ and name_ are read from device_, not from the parameter, which has been moved from
// by then. This relies on device_ being declared before them, and the device must not be null.
BlePeripheral::BlePeripheral(std::shared_ptr<SimulatedPeripheral> device, std::weak_ptr<BleCentralManager> central)
    : device_(std::move(device)), central_(std::move(central)), identifier_(device_->identifier()),
      name_(device_->name()) {}

bool BlePeripheral::usable(const char* request) {
    if (state_ == BlePeripheralState::Connected) return true;
    Journal::record(kPeripheralService, "misuse", {{"peripheral", identifier_}, {"request", request}, {"reason", "not connected"}});
    return false;
}

// Searches what has been discovered, so a characteristic can exist on the device and still give
// null here. If two services share a uuid, the one discovered first wins.
std::shared_ptr<BleCharacteristic> BlePeripheral::find(const BleUuid& uuid) const {
    for (const auto& s : services_)
        for (const auto& c : s->characteristics)
            if (c->uuid == uuid) return c;
    return nullptr;
}

void BlePeripheral::discoverServices(const std::vector<BleUuid>& filter) {
    if (!usable("discover-services")) return;
    Journal::record(kPeripheralService, "discover-services", {{"peripheral", identifier_}});
    auto self = shared_from_this();
    RunLoop::main().post([self, filter] {
        if (self->state_ != BlePeripheralState::Connected) return;
        auto error = self->device_->takeDiscoveryError();
        if (!error) {
            for (const auto& s : self->device_->services()) {
                if (!wanted(filter, s.uuid)) continue;
                // Discovery adds and does not replace: a service found earlier keeps its object
                // and characteristics, so pointers held by callers still refer to the current
                // entry.
                bool known = std::any_of(self->services_.begin(), self->services_.end(),
                                         [&](const auto& have) { return have->uuid == s.uuid; });
                if (known) continue;
                auto service = std::make_shared<BleService>();
                service->uuid = s.uuid;
                service->peripheral = self;
                self->services_.push_back(service);
            }
        }
        if (auto d = self->delegate()) d->peripheralDidDiscoverServices(*self, error);
    });
}

// Results go into the service object the caller passed, which the task keeps alive and matches to
// the device's own service by uuid. An error leaves its list as it was and is still reported.
void BlePeripheral::discoverCharacteristics(const std::vector<BleUuid>& filter,
                                            const std::shared_ptr<BleService>& service) {
    if (!service || !usable("discover-characteristics")) return;
    Journal::record(kPeripheralService, "discover-characteristics",
                    {{"peripheral", identifier_}, {"service", service->uuid.uuidString()}});
    auto self = shared_from_this();
    RunLoop::main().post([self, filter, service] {
        if (self->state_ != BlePeripheralState::Connected) return;
        auto error = self->device_->takeDiscoveryError();
        if (!error) {
            for (const auto& s : self->device_->services()) {
                if (!(s.uuid == service->uuid)) continue;
                for (const auto& c : s.characteristics) {
                    if (!wanted(filter, c.uuid)) continue;
                    bool known = std::any_of(service->characteristics.begin(), service->characteristics.end(),
                                             [&](const auto& have) { return have->uuid == c.uuid; });
                    if (known) continue;
                    auto ch = std::make_shared<BleCharacteristic>();
                    ch->uuid = c.uuid;
                    ch->properties = c.properties;
                    // This link is weak because the service already owns the characteristic; a
                    // strong one would make a cycle that is not freed.
                    ch->service = service;
                    service->characteristics.push_back(ch);
                }
            }
        }
        if (auto d = self->delegate()) d->peripheralDidDiscoverCharacteristics(*self, *service, error);
    });
}

void BlePeripheral::readValue(const std::shared_ptr<BleCharacteristic>& ch) {
    if (!ch || !usable("read")) return;
    Journal::record(kPeripheralService, "read", {{"peripheral", identifier_}, {"characteristic", ch->uuid.uuidString()}});
    auto self = shared_from_this();
    RunLoop::main().post([self, ch] {
        if (self->state_ != BlePeripheralState::Connected) return;
        std::optional<Error> error;
        // Permission is judged from the properties copied at discovery. A refused read leaves the
        // old value in place.
        if (!(ch->properties & kBlePropertyRead)) {
            error = Error{kAttErrorDomain, kAttErrorReadNotPermitted, "Reading is not permitted."};
        } else if (auto c = self->device_->characteristic(ch->uuid)) {
            ch->value = c->value;
        }
        if (auto d = self->delegate()) d->peripheralDidUpdateValue(*self, *ch, error);
    });
}

void BlePeripheral::writeValue(const Data& value, const std::shared_ptr<BleCharacteristic>& ch, BleWriteType type) {
    if (!ch || !usable("write")) return;
    bool withResponse = type == BleWriteType::WithResponse;
    // Each write type needs its own bit. With properties 0x04, a write with response needs 0x08;
    // 0x04 & 0x08 is 0, so it is refused.
    std::uint32_t needed = withResponse ? kBlePropertyWrite : kBlePropertyWriteWithoutResponse;
    // The value is cut before the journal entry is made, so the entry shows what is sent: of 25
    // bytes the first 20 go out and "cut" is true.
    Data sent = value;
    if (sent.size() > kMaximumWriteLength) sent.resize(kMaximumWriteLength);
    Journal::record(kPeripheralService, "write",
                    {{"peripheral", identifier_}, {"characteristic", ch->uuid.uuidString()}, {"bytes", hexBytes(sent)},
                     {"withResponse", withResponse}, {"cut", sent.size() != value.size()}});
    if (!(ch->properties & needed)) {
        // Without a response nobody hears of a refused write; with one, the delegate does.
        if (withResponse) {
            auto self = shared_from_this();
            RunLoop::main().post([self, ch] {
                if (auto d = self->delegate())
                    d->peripheralDidWriteValue(*self, *ch, Error{kAttErrorDomain, kAttErrorWriteNotPermitted,
                                                                 "Writing is not permitted."});
            });
        }
        return;
    }
    // The radio keeps the order of writes: each arrives at the device on the main loop.
    auto self = shared_from_this();
    // The task owns its copy of the bytes, so the caller may reuse the buffer right after the
    // call. The confirmation to the delegate follows delivery to the device.
    RunLoop::main().post([self, ch, sent, withResponse] {
        if (self->state_ != BlePeripheralState::Connected) return;
        self->device_->receiveWrite({ch->uuid, sent, withResponse});
        if (withResponse) {
            if (auto d = self->delegate()) d->peripheralDidWriteValue(*self, *ch, std::nullopt);
        }
    });
}

void BlePeripheral::setNotifyValue(bool on, const std::shared_ptr<BleCharacteristic>& ch) {
    if (!ch || !usable("set-notify")) return;
    Journal::record(kPeripheralService, "set-notify",
                    {{"peripheral", identifier_}, {"characteristic", ch->uuid.uuidString()}, {"on", on}});
    auto self = shared_from_this();
    RunLoop::main().post([self, ch, on] {
        if (self->state_ != BlePeripheralState::Connected) return;
        std::optional<Error> error;
        // Either bit will do: properties 0x12 masked with 0x30 leave 0x10 and the request is
        // accepted, while 0x0a leaves 0 and gives the error.
        if (!(ch->properties & (kBlePropertyNotify | kBlePropertyIndicate))) {
            error = Error{kAttErrorDomain, kAttErrorRequestNotSupported, "The request is not supported."};
        } else {
            // deliverNotification checks this flag, so without it the values the device sends
            // would be dropped.
            ch->isNotifying = on;
            self->device_->setNotifying(ch->uuid, on);
        }
        if (auto d = self->delegate()) d->peripheralDidUpdateNotificationState(*self, *ch, error);
    });
}

void BlePeripheral::readRSSI() {
    if (!usable("read-rssi")) return;
    auto self = shared_from_this();
    RunLoop::main().post([self] {
        if (self->state_ != BlePeripheralState::Connected) return;
        // The signal strength is taken when the task runs, not when it was asked for.
        if (auto d = self->delegate()) d->peripheralDidReadRSSI(*self, self->device_->rssi(), std::nullopt);
    });
}

// Whether the characteristic is discovered and subscribed is decided when the task runs, so a
// value sent while a request to switch off is still queued ahead of it is dropped.
void BlePeripheral::deliverNotification(const BleUuid& uuid, const Data& value) {
    auto self = shared_from_this();
    RunLoop::main().post([self, uuid, value] {
        if (self->state_ != BlePeripheralState::Connected) return;
        auto ch = self->find(uuid);
        if (!ch || !ch->isNotifying) return;
        ch->value = value;
        if (auto d = self->delegate()) d->peripheralDidUpdateValue(*self, *ch, std::nullopt);
    });
}

// The central does the clean-up and calls its own delegate; the state here stays Connected until
// its peripheralDropped runs.
void BlePeripheral::linkDropped() {
    auto self = shared_from_this();
    RunLoop::main().post([self] {
        if (self->state_ != BlePeripheralState::Connected) return;
        if (auto central = self->central_.lock()) {
            central->peripheralDropped(self, Error{kErrorDomain, kErrorPeripheralDisconnected,
                                                   "The specified device has disconnected from us."});
        }
    });
}

}  // namespace platform
