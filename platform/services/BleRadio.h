#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class SimulatedPeripheral;

// The simulated air around the phone: the Bluetooth adapter's state and the peripherals in
// range. Central managers read it; tests and the demo put peripherals into it.
class BleRadio {
public:
    // The adapter's states, as central managers report them.
    enum State { Unknown = 0, Resetting = 1, Unsupported = 2, Unauthorized = 3, PoweredOff = 4, PoweredOn = 5 };

    static BleRadio& shared();

    int state() const;
    // Tells every central manager (on the main loop).
    void setState(int state);

    void add(std::shared_ptr<SimulatedPeripheral> peripheral);
    void remove(const std::string& identifier);
    std::vector<std::shared_ptr<SimulatedPeripheral>> peripherals() const;
    std::shared_ptr<SimulatedPeripheral> find(const std::string& identifier) const;

    // Central managers hear state changes here; the token removes the listener.
    using Listener = std::function<void(int state)>;
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t token);

private:
    mutable std::mutex mutex_;
    int state_ = PoweredOn;
    std::vector<std::shared_ptr<SimulatedPeripheral>> peripherals_;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextToken_ = 1;
};

}  // namespace platform
