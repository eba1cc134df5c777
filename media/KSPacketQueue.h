#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

class KSMediaPacket;

// The decoder's packet queue for the recorder: copies of the compressed packets, oldest first,
// keeping about the last ten seconds (packets are placed in whole seconds). The record feed
// takes them from the head. As the record path is left idle, nothing fills it in the app.
//
// Threads: the read thread would append; the record-feed thread reads and removes the head;
// close empties it from any thread; one lock guards it.
class KSPacketQueue {
public:
    static constexpr double kKeptSeconds = 10.0;

    // Drops the packets more than kKeptSeconds before `packet`, then appends it.
    void push(std::shared_ptr<KSMediaPacket> packet);
    // Drops the packets more than kKeptSeconds before `position`.
    void trimBefore(double position);
    std::shared_ptr<KSMediaPacket> head() const;  // null when empty
    void popIfHead(const std::shared_ptr<KSMediaPacket>& packet);
    std::size_t count() const;
    void clear();

private:
    void trimLocked(double position);

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<KSMediaPacket>> packets_;
};
