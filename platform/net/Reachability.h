#pragma once
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class NetworkStatus { Unknown = -1, NotReachable = 0, ViaWWAN = 1, ViaWiFi = 2 };

// Whether a host can be reached, and a watcher that tells when that changes. On this
// platform a host is reachable when an interface other than loopback is up with an IPv4
// address (the desktop's network stands in for the phone's Wi-Fi), or when the host is
// loopback; tests and the demo can set the status. Watching polls every two seconds on the
// main loop and posts kChangedNotification (sender: the watcher) when the status changes.
class Reachability {
public:
    static constexpr const char* kChangedNotification = "platform.reachability.changed";

    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& host);
    ~Reachability();

    const std::string& host() const { return host_; }
    NetworkStatus currentReachabilityStatus() const;
    bool startNotifier();
    void stopNotifier();

    // The status every host has (nothing: read the system again). A change is reported at
    // once by every running watcher.
    static void setSimulatedStatus(std::optional<NetworkStatus> status);
    // The status of the phone's network as this platform reads it.
    static NetworkStatus systemStatus();

private:
    explicit Reachability(std::string host);
    void check();
    std::string host_;
    NetworkStatus last_ = NetworkStatus::Unknown;
    std::uint64_t timer_ = 0;
    bool running_ = false;
};

}  // namespace platform
