#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// One file on the simulated memory card, as the file list (3015) shows it.
struct CameraFile {
    std::string name;      // "2016_0504_180709_001.MP4"
    std::string fpath;     // "A:\CARDV\MOVIE\2016_0504_180709_001.MP4"
    std::int64_t size = 0;
    std::string timecode;  // "1462385229"
    std::string time;      // "2016/05/04 18:07:09"
    std::string attr;      // "32"; "33" read-only (locked)
    // What a download of the file serves (see FileContent.h): "synthetic" (byte i a function of
    // `seed` and i, any size), "photo" (a JPEG padded to `size`), "bytes" (`bytes` as given),
    // "file" (the local file at `source`, e.g. a real MP4). `size` is the number of bytes served.
    std::string content = "synthetic";
    std::uint64_t seed = 0;
    std::shared_ptr<const std::string> bytes;
    std::string source;
    // The SIZE the file list shows when it is not `size` (-1: `size`).
    std::int64_t listedSize = -1;
};

// What the camera knows: mode, recording, settings, card and files, Wi-Fi and clock.
struct CameraState {
    int mode = 1;  // 1 recording mode, 2 playback, 3 firmware update
    bool recording = true;
    bool cardPresent = true;
    bool locked = false;  // 8001 taken by an app
    bool strictLock = false;  // 4009 deletes only emergency (EMR) or locked (ATTR 33) files
    std::map<std::string, std::string> settings;  // code -> value ("2002" -> "0")
    std::string model = "ZU-DVR-800";
    std::string serialNumber = "ZU800ACN201605040001";
    std::string firmwareVersion = "V-0.08.002";
    std::string ssid = "ZU_CarCam_0001";
    std::string passphrase = "12345678";
    std::string clock = "2016-05-04_18:07:09";  // last value set by 3034
    std::vector<CameraFile> files;
    // Settings this camera does not have: left out of the all-settings answer (3014).
    std::set<std::string> omittedSettings;
    // After 3018 the camera restarts its access point and the app loses the event port.
    bool apRestartDropsLink = false;
    int reboots = 0;
    int factoryResets = 0;
    int formats = 0;

    static CameraState makeDefault();
    // The settings 3014 lists, in its order.
    static const std::vector<std::string>& settingCodes();
    static std::map<std::string, std::string> defaultSettings();
    // How many options a setting has (its values run 0 to count - 1); 0 for free values.
    static int optionCount(const std::string& code);
    // A card with `loops` loop videos, `photos` photos and `emergencies` emergency videos.
    static std::vector<CameraFile> sampleFiles(int loops, int photos, int emergencies);
};

// One command's answer.
struct CommandAnswer {
    int httpStatus = 200;
    std::string contentType = "text/xml";
    std::string body;
    // A hook's answer that waits for its moment, run with nothing locked: true sends it, false
    // closes the connection mid-answer (the camera went down meanwhile). None: it goes at once.
    std::function<bool()> heldUntil;
};

// The camera's command interpreter: "/?custom=1&cmd=CODE[&par=V|&str=V]" against the state.
// Values arrive already percent-decoded.
CommandAnswer handleCommand(CameraState& state, const std::string& cmd, const std::optional<std::string>& par,
                            const std::optional<std::string>& str);

// Compact answer texts.
std::string statusXml(const std::string& cmd, int status);
std::string fileListXml(const std::vector<CameraFile>& files);
std::string escapeXml(const std::string& text);

}  // namespace sim
