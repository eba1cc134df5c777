#include "platform/net/NetworkStatusMonitor.h"

#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

namespace platform {

namespace {
std::unique_ptr<NetworkStatusMonitor>& slot() {
    static std::unique_ptr<NetworkStatusMonitor> s;
    return s;
}
}  // namespace

NetworkStatusMonitor& NetworkStatusMonitor::shared() {
    if (!slot()) slot() = std::make_unique<NetworkStatusMonitor>();
    return *slot();
}

void NetworkStatusMonitor::resetShared() {
    if (slot()) slot()->stopMonitoring();
    slot().reset();
}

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
        auto block = block_;
        auto status = status_;
        RunLoop::main().post([block, status] { block(status); });
    }
}

void NetworkStatusMonitor::stopMonitoring() {
    if (!reach_) return;
    NotificationCenter::defaultCenter().removeObserver(token_);
    reach_->stopNotifier();
    reach_.reset();
}

}  // namespace platform
