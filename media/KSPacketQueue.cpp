/*
 * Keeps packets in arrival order behind one mutex, shedding from the front those too far behind
 * the newest position; head only peeks, and popIfHead removes.
 */
#include "media/KSPacketQueue.h"

#include "media/KSMediaPacket.h"

void KSPacketQueue::push(std::shared_ptr<KSMediaPacket> packet) {
    std::lock_guard lock(mutex_);
    // Must precede the move below, which empties `packet`.
    trimLocked(static_cast<double>(packet->position()));
    packets_.push_back(std::move(packet));
}

void KSPacketQueue::trimBefore(double position) {
    std::lock_guard lock(mutex_);
    trimLocked(position);
}

// Caller holds mutex_. A position earlier than the front's gives a negative difference, so nothing
// is dropped.
void KSPacketQueue::trimLocked(double position) {
    while (!packets_.empty() && position - static_cast<double>(packets_.front()->position()) > kKeptSeconds) {
        packets_.pop_front();
    }
}

std::shared_ptr<KSMediaPacket> KSPacketQueue::head() const {
    std::lock_guard lock(mutex_);
    return packets_.empty() ? nullptr : packets_.front();
}

void KSPacketQueue::popIfHead(const std::shared_ptr<KSMediaPacket>& packet) {
    std::lock_guard lock(mutex_);
    // Compares identity, since a trim or clear may have changed the front after head() released
    // the lock.
    if (!packets_.empty() && packets_.front() == packet) {
        packets_.pop_front();
    }
}

std::size_t KSPacketQueue::count() const {
    std::lock_guard lock(mutex_);
    return packets_.size();
}

void KSPacketQueue::clear() {
    std::lock_guard lock(mutex_);
    packets_.clear();
}
