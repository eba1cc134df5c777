#pragma once
#include <functional>

#include "platform/net/Reachability.h"

namespace platform {

// The HTTP client's internet-status monitor: one per process, started at launch, calls its
// change block on the main loop whenever the phone's network status changes.
class NetworkStatusMonitor {
public:
    static NetworkStatusMonitor& shared();
    // Tests: stop and forget the block.
    static void resetShared();

    void setStatusChangeBlock(std::function<void(NetworkStatus)> block);
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return reach_ != nullptr; }
    NetworkStatus status() const { return status_; }

private:
    std::shared_ptr<Reachability> reach_;
    std::function<void(NetworkStatus)> block_;
    NetworkStatus status_ = NetworkStatus::Unknown;
    std::uint64_t token_ = 0;
};

}  // namespace platform
