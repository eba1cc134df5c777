/*
 * Checks and collects the link's packets one at a time until the announced length is reached, then
 * hands the joined text to the observer. pushData accepts a packet, stores its payload and updates
 * the counters, and dealWithAppdata decides from those counters whether the message is complete.
 * Both end a message through resetDataPackages, so the next one starts from sequence 0.
 */
#include "link/BLEDataPackageReader.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace {
constexpr std::uint64_t kFirstPayload = 17;  // 20 bytes less sequence, command and length
constexpr std::uint64_t kNextPayload = 19;   // 20 bytes less the sequence
}  // namespace

BLEDataPackageReader::BLEDataPackageReader() = default;

void BLEDataPackageReader::pushData(const platform::Data& packet) {
    std::lock_guard lock(stepMutex_);
    if (packet.empty()) return;
    const std::uint8_t sequence = packet[0];
    const std::size_t header = sequence == 0 ? 3 : 2;
    if (packet.size() < header) return;
    if (sequence == 0) {
        if (sequenceNumberNext_ != 0) {
            resetDataPackages();
            return;
        }
        appdataSizeTotal_ = packet[2];
    } else if (sequence != sequenceNumberNext_) {
        resetDataPackages();
        return;
    }
    const std::size_t start = sequence == 0 ? 3 : 1;
    const std::uint64_t room = sequence == 0 ? kFirstPayload : kNextPayload;
    const std::uint64_t available = packet.size() - start;
    std::uint64_t missing = appdataSizeTotal_ > appdataSizeRead_ ? appdataSizeTotal_ - appdataSizeRead_ : 0;
    // While more remains than this packet can hold, the whole payload is taken; the last packet
    // gives only the missing bytes, so its padding is dropped. A length of 40 is read as 17, 19
    // and 4.
    std::uint64_t take = appdataSizeTotal_ > appdataSizeRead_ + room ? available : missing;
    take = std::min(take, available);
    platform::Data payload(packet.begin() + static_cast<std::ptrdiff_t>(start),
                           packet.begin() + static_cast<std::ptrdiff_t>(start + take));
    dataPackages_.emplace_back(static_cast<std::int16_t>(sequence), std::move(payload));
    appdataSizeRead_ += take;
    ++sequenceNumberNext_;
    dealWithAppdata();
}

void BLEDataPackageReader::resetDataPackages() {
    dataPackages_.clear();
    appdataSizeTotal_ = 0;
    appdataSizeRead_ = 0;
    sequenceNumberNext_ = 0;
}

void BLEDataPackageReader::dealWithAppdata() {
    if (appdataSizeRead_ == 0 || appdataSizeRead_ < appdataSizeTotal_) return;
    auto fragments = dataPackages_;
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const BLEDataPackage& a, const BLEDataPackage& b) { return a.sequence() < b.sequence(); });
    // The state is cleared before the observer runs, so it finds the reader ready for a new
    // message. When reached through pushData, stepMutex_ is still held: the observer must not push
    // a packet itself.
    resetDataPackages();
    std::string joined;
    for (const auto& f : fragments) joined.append(f.packageData().begin(), f.packageData().end());
    std::optional<std::string> text;
    if (platform::Unicode::isValidUtf8(joined)) text = std::move(joined);
    if (observer_) observer_(text);
}
