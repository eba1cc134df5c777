/*
 * Answers questions about the screen and the device from settable values and from Linux. Screen
 * size, scale, orientation and the overrides live in one shared state behind a single mutex. Where
 * an override exists it wins; otherwise the machine name and system version look at an environment
 * variable before their fallback, and hardware addresses are read from /sys. Memory, processor and
 * disk figures are read anew on each call. The mutex is not recursive, so it must be released
 * before calling anything that may come back to these classes.
 */
#include "platform/Device.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/NotificationCenter.h"

namespace platform {

namespace {
std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}
// The overrides start out empty, which means that none is set. In addresses, an entry holding
// nothing says that the interface has no address, while an absent entry sends the lookup to the
// system.
struct State {
    Size bounds{375, 667};
    double scale = 2;
    std::optional<std::string> machine;
    std::optional<std::string> version;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> addresses;
    DeviceOrientation orientation = DeviceOrientation::Portrait;
};
State& state() {
    static State s;
    return s;
}
// Picks the machine name for 0 and the kernel release for any other value; the text is empty when
// uname() fails.
std::string unameField(int which) {
    utsname u{};
    if (uname(&u) != 0) return {};
    return which == 0 ? u.machine : u.release;
}
}  // namespace

Size Screen::bounds() {
    std::lock_guard lock(deviceMutex());
    return state().bounds;
}
double Screen::scale() {
    std::lock_guard lock(deviceMutex());
    return state().scale;
}
void Screen::set(Size b, double s) {
    std::lock_guard lock(deviceMutex());
    state().bounds = b;
    state().scale = s;
}

std::string Device::machineIdentifier() {
    {
        std::lock_guard lock(deviceMutex());
        if (state().machine) return *state().machine;
    }
    if (const char* env = std::getenv("DASHCAM_MACHINE"); env && *env) return env;
    return unameField(0);
}
void Device::setMachineIdentifier(std::optional<std::string> id) {
    std::lock_guard lock(deviceMutex());
    state().machine = std::move(id);
}
std::string Device::systemName() { return "Linux"; }
std::string Device::systemVersion() {
    {
        std::lock_guard lock(deviceMutex());
        if (state().version) return *state().version;
    }
    if (const char* env = std::getenv("DASHCAM_SYSTEM_VERSION"); env && *env) return env;
    return kDefaultSystemVersion;
}
std::string Device::kernelRelease() { return unameField(1); }
void Device::setSystemVersion(std::optional<std::string> v) {
    std::lock_guard lock(deviceMutex());
    state().version = std::move(v);
}
std::string Device::model() { return interfaceIdiom() == Idiom::Pad ? "iPad" : "iPhone"; }
// Goes through Screen::bounds(), which takes the device mutex, so it must not be called with that
// mutex held. The default width of 375 gives a phone.
Device::Idiom Device::interfaceIdiom() { return Screen::bounds().width >= 768 ? Idiom::Pad : Idiom::Phone; }
bool Device::hasCamera() { return false; }

DeviceOrientation Device::orientation() {
    std::lock_guard lock(deviceMutex());
    return state().orientation;
}
void Device::setOrientation(DeviceOrientation o) {
    {
        std::lock_guard lock(deviceMutex());
        // Setting the current orientation again posts nothing.
        if (state().orientation == o) return;
        state().orientation = o;
    }
    // Posted after the lock is released, because an observer that asks for orientation() on this
    // thread would otherwise deadlock.
    NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification);
}
void Device::resetOrientation() {
    std::lock_guard lock(deviceMutex());
    state().orientation = DeviceOrientation::Portrait;
}

unsigned Device::cpuCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf() gives -1 on failure, so the count is at least 1.
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

std::uint64_t Device::physicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // Both factors are widened before the multiplication, so the product does not overflow where
    // long has 32 bits. A failed query gives 0.
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t Device::freeMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    // Each pass takes a name, a number and a unit, which is one line of the form "MemAvailable:
    // 2048 kB"; that line would give 2097152 bytes.
    while (in >> key >> kb >> unit) {
        if (key == "MemAvailable:") return kb * 1024;
    }
    return 0;
}

std::vector<double> Device::cpuUsage() {
    std::ifstream in("/proc/stat");
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        // Keeps lines such as "cpu0" and skips the "cpu" line with the sum over processors, which
        // has a space at index 3.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
        std::istringstream ls(line);
        std::string name;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0;
        ls >> name >> user >> nice >> system >> idle;
        double busy = static_cast<double>(user + system + nice);
        double total = busy + static_cast<double>(idle);
        // With user 30, nice 0, system 10 and idle 60, busy is 40 of 100, so 40 percent. The test
        // avoids dividing by zero when all counters are 0.
        out.push_back(total > 0 ? busy / total * 100.0 : 0.0);
    }
    return out;
}

std::optional<std::uint64_t> Device::freeDiskBytes(const std::string& path) {
    struct statvfs s{};
    if (statvfs(path.c_str(), &s) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The total below
    // includes reserved blocks, so total minus free can exceed what files occupy.
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

std::optional<std::uint64_t> Device::totalDiskBytes(const std::string& path) {
    struct statvfs s{};
    if (statvfs(path.c_str(), &s) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize;
}

std::optional<std::vector<std::uint8_t>> Device::hardwareAddress(const std::string& interface) {
    {
        std::lock_guard lock(deviceMutex());
        auto it = state().addresses.find(interface);
        // An override of nothing is returned as such, without a look at the system.
        if (it != state().addresses.end()) return it->second;
    }
    // A slash would let the name reach outside its own folder under /sys/class/net.
    if (interface.empty() || interface.find('/') != std::string::npos) return std::nullopt;
    std::ifstream in("/sys/class/net/" + interface + "/address");
    std::string text;
    if (!(in >> text)) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::istringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ':')) {
        char* end = nullptr;
        long v = std::strtol(part.c_str(), &end, 16);
        // Each part must be entirely hexadecimal and fit a byte: "a0" gives 160, while "", "0g"
        // and "100" reject the whole address.
        if (part.empty() || *end || v < 0 || v > 255) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    // Only six-byte addresses are accepted; interfaces with longer ones give nothing.
    if (out.size() != 6) return std::nullopt;
    return out;
}

std::vector<std::string> Device::networkInterfaces() {
    // The set sorts the names and merges an overridden interface with the real one. An override of
    // nothing adds no name, but does not hide one the system lists.
    std::set<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/sys/class/net", ec)) names.insert(e.path().filename().string());
    {
        std::lock_guard lock(deviceMutex());
        for (auto& [name, address] : state().addresses)
            if (address) names.insert(name);
    }
    return {names.begin(), names.end()};
}

void Device::setHardwareAddress(const std::string& interface, std::optional<std::vector<std::uint8_t>> address) {
    std::lock_guard lock(deviceMutex());
    if (interface.empty())
        state().addresses.clear();
    else
        state().addresses[interface] = std::move(address);
}

}  // namespace platform
