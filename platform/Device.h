#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

// The phone's main screen: bounds in points and scale. Settable for tests and the desktop
// window (320x480, 320x568, 375x667, 414x736); 375x667 at scale 2 by default.
class Screen {
public:
    static Size bounds();
    static double scale();
    static void set(Size bounds, double scale);
    // The screen's height in pixels in its current display mode.
    static double nativeHeight() { return bounds().height * scale(); }
};

// How the phone is held (the values the phone's frameworks give: 3 is landscape with the
// home button on the right).
enum class DeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4,
                               FaceUp = 5, FaceDown = 6 };

// Facts about the device, read from Linux (uname, /proc, statvfs, /sys/class/net).
// The machine identifier and system version can be set, so the app's tables can be tested.
class Device {
public:
    static std::string machineIdentifier();  // set value, DASHCAM_MACHINE, else uname's machine
    static void setMachineIdentifier(std::optional<std::string> id);
    static std::string systemName();     // "Linux"
    // The phone system version the app believes it runs on: the set value, else
    // DASHCAM_SYSTEM_VERSION, else "9.3" (the host's kernel release is no phone version).
    static constexpr const char* kDefaultSystemVersion = "9.3";
    static std::string systemVersion();
    static std::string kernelRelease();  // uname's release
    static void setSystemVersion(std::optional<std::string> v);
    static std::string model();          // the platform's model string
    enum class Idiom { Phone, Pad };
    static Idiom interfaceIdiom();       // a pad when the screen is 768 points wide or more
    static bool hasCamera();

    // How the phone is held: portrait until the desktop window or a test turns it. A change
    // posts kOrientationDidChangeNotification on the default centre, on the calling thread
    // (the main thread). resetOrientation() goes back to portrait without a notification.
    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
    static DeviceOrientation orientation();
    static void setOrientation(DeviceOrientation orientation);
    static void resetOrientation();

    static unsigned cpuCount();
    static std::uint64_t physicalMemory();
    static std::uint64_t freeMemory();   // MemAvailable, 0 when unreadable
    // Per processor: busy share in percent since boot; empty when /proc/stat is unreadable.
    static std::vector<double> cpuUsage();

    // Free and total bytes of the file system holding path; nothing when it cannot be read.
    static std::optional<std::uint64_t> freeDiskBytes(const std::string& path);
    static std::optional<std::uint64_t> totalDiskBytes(const std::string& path);

    // The network interfaces' names (/sys/class/net), sorted; overridden ones included.
    static std::vector<std::string> networkInterfaces();
    // Link-layer address of a network interface; nothing when there is none.
    static std::optional<std::vector<std::uint8_t>> hardwareAddress(const std::string& interface);
    // Tests: give an interface a made-up address (an empty name clears every override).
    static void setHardwareAddress(const std::string& interface, std::optional<std::vector<std::uint8_t>> address);
};

}  // namespace platform
