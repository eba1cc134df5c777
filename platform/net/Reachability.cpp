/*
 * Derives a network status from a simulated value, the joined Wi-Fi or the interface list, in that
 * order, and reports changes. A running watcher polls on the main loop, compares with the last
 * status it saw and posts a notification when they differ. Running watchers are also listed in a
 * mutex-guarded registry, through which a simulated status reaches them at once.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"

namespace platform {

namespace {
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::set<Reachability*>& registry() {
    static std::set<Reachability*> r;
    return r;
}
std::atomic<int>& simulated() {
    static std::atomic<int> s{-2};  // -2: none
    return s;
}
}  // namespace

NetworkStatus Reachability::systemStatus() {
    int sim = simulated().load();
    if (sim != -2) return NetworkStatus(sim);
    // A joined Wi-Fi network (the phone's, or the one the demo makes up) counts as the phone's
    // Wi-Fi interface being up, as the phone reports it, whatever the machine's own interfaces.
    auto wifi = NetworkInterfaces::currentNetworkInfo(NetworkInterfaces::kWiFiInterface);
    if (wifi.is_object() && !wifi.empty()) return NetworkStatus::ViaWiFi;
    auto list = NetworkInterfaces::addresses();
    if (!list) return NetworkStatus::NotReachable;
    bool any = std::any_of(list->begin(), list->end(), [](const InterfaceAddress& a) {
        // An interface that is up with just an IPv6 or a loopback address does not count as a
        // connection.
        return a.up && a.family == 4 && !a.address.empty() && !NetworkMap::isLoopbackHost(a.address);
    });
    return any ? NetworkStatus::ViaWiFi : NetworkStatus::NotReachable;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& host) {
    return std::shared_ptr<Reachability>(new Reachability(host));
}

Reachability::Reachability(std::string host) : host_(std::move(host)) {}

Reachability::~Reachability() { stopNotifier(); }

NetworkStatus Reachability::currentReachabilityStatus() const {
    int sim = simulated().load();
    // A loopback host is reachable without any network, but a simulated status still overrides
    // that.
    if (sim == -2 && NetworkMap::isLoopbackHost(host_)) return NetworkStatus::ViaWiFi;
    return systemStatus();
}

bool Reachability::startNotifier() {
    if (running_) return true;
    running_ = true;
    // The starting status is the baseline, so starting posts nothing by itself.
    last_ = currentReachabilityStatus();
    {
        std::lock_guard lock(registryMutex());
        registry().insert(this);
    }
    timer_ = RunLoop::main().every(std::chrono::seconds(2), [this] { check(); });
    return true;
}

void Reachability::stopNotifier() {
    if (!running_) return;
    running_ = false;
    // The timer's callback holds a raw pointer to this object, so it must be cancelled before the
    // object goes; the destructor relies on this.
    RunLoop::main().cancel(timer_);
    std::lock_guard lock(registryMutex());
    registry().erase(this);
}

void Reachability::check() {
    NetworkStatus now = currentReachabilityStatus();
    if (now == last_) return;
    last_ = now;
    NotificationCenter::defaultCenter().post(kChangedNotification, int(now), this);
}

void Reachability::setSimulatedStatus(std::optional<NetworkStatus> status) {
    simulated() = status ? int(*status) : -2;
    // Checks run on a copy, outside the lock: an observer may call stopNotifier, which takes the
    // same non-recursive mutex.
    std::vector<Reachability*> running;
    {
        std::lock_guard lock(registryMutex());
        running.assign(registry().begin(), registry().end());
    }
    for (auto* r : running) r->check();
}

}  // namespace platform
