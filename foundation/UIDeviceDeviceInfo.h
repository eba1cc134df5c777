#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Facts about the device the app runs on. On this system the machine identifier is the
// platform's (settable, "x86_64" on a PC), and memory, processors and disks are Linux's.
namespace UIDeviceDeviceInfo {

// Platform codes of platformType.
enum : unsigned {
    UIDeviceUnknown = 0,
    UIDeviceiPhoneSimulator = 1,
    UIDeviceiPhoneSimulatoriPhone = 2,
    UIDeviceiPhoneSimulatoriPad = 3,
    UIDeviceAppleTVSimulator = 4,
    UIDevice1GiPhone = 5,
    UIDevice3GiPhone = 6,
    UIDevice3GSiPhone = 7,
    UIDevice4iPhone = 8,
    UIDevice4SiPhone = 9,
    UIDevice5iPhone = 10,
    UIDevice5CiPhone = 11,
    UIDevice5SiPhone = 12,
    UIDevice6iPhone = 13,
    UIDevice6PlusiPhone = 14,
    UIDevice1GiPod = 15,
    UIDevice2GiPod = 16,
    UIDevice3GiPod = 17,
    UIDevice4GiPod = 18,
    UIDevice1GiPad = 19,
    UIDevice2GiPad = 20,
    UIDevice3GiPad = 21,
    UIDevice4GiPad = 22,
    UIDeviceAppleTV2 = 23,
    UIDeviceAppleTV3 = 24,
    UIDeviceAppleTV4 = 25,
    UIDeviceUnknowniPhone = 26,
    UIDeviceUnknowniPod = 27,
    UIDeviceUnknowniPad = 28,
    UIDeviceUnknownAppleTV = 29,
    UIDeviceIFPGA = 30,
};

// A system value by name: "hw.machine" (the machine identifier), "kern.ostype",
// "kern.osrelease", "kern.hostname"; "" for other names.
std::string getSysInfoByName(const std::string& name);
std::string platform();  // the machine identifier
unsigned platformType();
std::string platformInfo();  // the name of platformType
// One number of the hardware group: 3 the processor count, 5 the physical memory; 0 otherwise.
std::uint64_t getSysInfo(unsigned selector);
std::string cpuType();
std::string cpuFrequency();
unsigned cpuCount();
// Per processor, the busy share in percent since start; empty when it cannot be read.
std::vector<double> cpuUsage();
std::uint64_t totalMemoryBytes();
std::uint64_t freeMemoryBytes();
// Of the file system that holds the app's data; 0 when it cannot be read.
std::uint64_t freeDiskSpaceBytes();
std::uint64_t totalDiskSpaceBytes();
bool bluetoothCheck();  // always true

bool isIphone5OriPod5();  // the screen is 1136 pixels high
bool isIphone4Size();     // the screen is 480 points high
std::string deviceVersion();
std::string systemVersion();
bool isIpad();
bool isIphone();
bool hasCamera();
std::string deviceModel();
bool isHeadphone();  // always false
// The first of the user-default array "AppleLanguages", else the first preferred language.
std::string userPreferLanguages();

// The name of a platform code ("Unknown iOS device" for codes without one).
std::string nameOfPlatformType(unsigned type);

}  // namespace UIDeviceDeviceInfo
