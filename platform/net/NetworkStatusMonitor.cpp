/*
 * Keeps the latest network status and passes changes to a single block. Starting creates a
 * Reachability watcher and observes its notification; each one makes the monitor read the system
 * status again and call the block. Set the block before starting, or the first status is not
 * reported.
 */
#include "platform/net/NetworkStatusMonitor.h"

#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/services/SharedSlot.h"

namespace platform {

NetworkStatusMonitor& NetworkStatusMonitor::shared() {
    return *sharedSlot<NetworkStatusMonitor>().get([] { return std::make_shared<NetworkStatusMonitor>(); },
                                                   [](NetworkStatusMonitor& old) { old.stopMonitoring(); });
}

void NetworkStatusMonitor::resetShared() { sharedSlot<NetworkStatusMonitor>().reset(); }

void NetworkStatusMonitor::setStatusChangeBlock(std::function<void(NetworkStatus)> block) { block_ = std::move(block); }

void NetworkStatusMonitor::startMonitoring() {
    if (reach_) return;
    reach_ = Reachability::reachabilityWithHostName("0.0.0.0");
    reach_->startNotifier();
    status_ = Reachability::systemStatus();
    token_ = NotificationCenter::defaultCenter().addObserver(
        this, Reachability::kChangedNotification,
        [this](const Notification&) {
            status_ = Reachability::systemStatus();
            if (block_) block_(status_);
        },
        reach_.get());
    // The first status is reported too, as soon as the loop runs.
    if (block_) {
        // Copies are posted, so this call does not depend on the monitor still existing or keeping
        // the same block.
        auto block = block_;
        auto status = status_;
        RunLoop::main().post([block, status] { block(status); });
    }
}

void NetworkStatusMonitor::stopMonitoring() {
    if (!reach_) return;
    // The observer captures this object, so it is removed before the watcher is released.
    NotificationCenter::defaultCenter().removeObserver(token_);
    reach_->stopNotifier();
    reach_.reset();
}

}  // namespace platform
