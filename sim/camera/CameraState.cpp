#include "sim/camera/CameraState.h"

#include "sim/camera/FileContent.h"
#include "sim/camera/SnapshotPicture.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace sim {

namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

bool isDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "yyyy-MM-dd_HH:mm:ss"
bool isClockText(const std::string& s) {
    if (s.size() != 19) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char want = i == 4 || i == 7 ? '-' : i == 10 ? '_' : i == 13 || i == 16 ? ':' : '#';
        if (want == '#' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != want) return false;
    }
    return true;
}

std::string valueXml(const std::string& cmd, int status, const std::string& name, const std::string& value) {
    return std::string(kHeader) + "<Function>\n<Cmd>" + cmd + "</Cmd>\n<Status>" + std::to_string(status) +
           "</Status>\n<" + name + ">" + escapeXml(value) + "</" + name + ">\n</Function>\n";
}

bool deleteFile(CameraState& s, const std::string& path, bool lockedOnly) {
    auto it = std::find_if(s.files.begin(), s.files.end(), [&](const CameraFile& f) { return f.fpath == path; });
    if (it == s.files.end()) return false;
    if (lockedOnly && it->fpath.find("EMR") == std::string::npos && it->attr != "33") return false;
    s.files.erase(it);
    return true;
}

}  // namespace

std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string statusXml(const std::string& cmd, int status) {
    return std::string(kHeader) + "<Function>\n<Cmd>" + escapeXml(cmd) + "</Cmd>\n<Status>" + std::to_string(status) +
           "</Status>\n</Function>\n";
}

std::string fileListXml(const std::vector<CameraFile>& files) {
    std::string out = std::string(kHeader) + "<LIST>\n";
    for (const auto& f : files) {
        out += "<ALLFile><File>\n<NAME>" + escapeXml(f.name) + "</NAME>\n<FPATH>" + escapeXml(f.fpath) +
               "</FPATH>\n<SIZE>" + std::to_string(f.listedSize >= 0 ? f.listedSize : f.size) + "</SIZE>\n<TIMECODE>" + f.timecode +
               "</TIMECODE>\n<TIME>" + f.time + "</TIME>\n<ATTR>" + f.attr + "</ATTR>\n</File>\n</ALLFile>\n";
    }
    return out + "</LIST>\n";
}

const std::vector<std::string>& CameraState::settingCodes() {
    static const std::vector<std::string> codes = {"2002", "2007", "2011", "2008", "2040", "2031", "3033",
                                                   "2050", "2051", "3041", "2020", "2030", "3008", "3032"};
    return codes;
}

std::map<std::string, std::string> CameraState::defaultSettings() {
    // Values go in whole (emplace, insert_or_assign) rather than by assigning a literal to a
    // string: gcc 12 warns falsely (-Wrestrict) on the latter once inlined.
    std::map<std::string, std::string> s;
    for (const auto& c : settingCodes()) s.emplace(c, "0");
    for (const char* on : {"2007", "2011", "2008", "2040", "2031", "3033", "2050", "2051", "3041"})
        s.insert_or_assign(on, std::string("1"));
    for (const char* textual : {"ADAS_FRONT_START_REMINDER", "ADAS_FRONT_LAMP_REMINDER", "ADAS_ROAD_SPEED_REMINDER",
                                "PARKING_TIMELAPSE_SHOOTING", "PARKING_COLLISION_DETECTION", "RANGE_UNIT", "3007"})
        s.emplace(textual, "0");
    return s;
}

std::vector<CameraFile> CameraState::sampleFiles(int loops, int photos, int emergencies) {
    std::vector<CameraFile> out;
    std::time_t start = 1462385229;  // 2016-05-04 18:07:09 UTC
    auto make = [&](const char* folder, const char* ext, int index, std::int64_t size, const char* attr) {
        std::time_t t = start + std::time_t(index) * 180;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char name[64], stamp[32];
        std::snprintf(name, sizeof name, "%04d_%02d%02d_%02d%02d%02d_%03d.%s", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, index % 1000, ext);
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
        CameraFile f;
        f.name = name;
        f.fpath = std::string("A:\\CARDV\\") + folder + "\\" + name;
        f.size = size;
        f.timecode = std::to_string(t);
        f.time = stamp;
        f.attr = attr;
        f.seed = std::uint64_t(index) + 1;
        if (std::string(folder) == "PHOTO") {
            f.content = "photo";
            FileContent::settle(f);
        }
        out.push_back(std::move(f));
    };
    int n = 0;
    for (int i = 0; i < loops; ++i) make("MOVIE", "MP4", n++, 52428800 + i, "32");
    for (int i = 0; i < photos; ++i) make("PHOTO", "JPG", n++, 412345 + i, "32");
    for (int i = 0; i < emergencies; ++i) make("EMR", "MP4", n++, 31457280 + i, "33");
    return out;
}

int CameraState::optionCount(const std::string& code) {
    static const std::map<std::string, int> counts = {
        {"2002", 3}, {"2011", 3}, {"3033", 4}, {"2007", 2}, {"2008", 2}, {"2040", 2}, {"2031", 2},
        {"2050", 2}, {"2051", 2}, {"3041", 2}, {"2020", 2}, {"2030", 2}};
    auto it = counts.find(code);
    return it == counts.end() ? 0 : it->second;
}

CameraState CameraState::makeDefault() {
    CameraState s;
    s.settings = defaultSettings();
    s.files = sampleFiles(6, 3, 2);
    return s;
}

CommandAnswer handleCommand(CameraState& s, const std::string& cmd, const std::optional<std::string>& par,
                            const std::optional<std::string>& str) {
    CommandAnswer a;
    auto status = [&](int st) {
        a.body = statusXml(cmd, st);
        return a;
    };
    auto needPar = [&](std::initializer_list<const char*> allowed) {
        if (!par) return false;
        if (allowed.size() == 0) return isDigits(*par);
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* v) { return *par == v; });
    };

    if (cmd == "8001") {
        s.locked = true;
        return status(0);
    }
    if (cmd == "8002") {
        s.locked = false;
        return status(0);
    }
    if (cmd == "3016") return status(0);
    if (cmd == "3001") {
        if (!needPar({"1", "2", "3"})) return status(-21);
        int mode = std::stoi(*par);
        if (mode == 1 && !s.cardPresent) {
            s.mode = 1;
            s.recording = false;
            return status(-13);  // recording mode without a card: nothing can record
        }
        s.mode = mode;
        s.recording = mode == 1;
        return status(0);
    }
    if (cmd == "2001") {
        if (!needPar({"0", "1"})) return status(-21);
        if (*par == "1") {
            if (!s.cardPresent) return status(-13);
            if (s.mode != 1) return status(-22);
        }
        s.recording = *par == "1";
        return status(0);
    }
    if (cmd == "3014") {
        a.body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Function>\n");
        auto add = [&](const std::string& code, const std::string& value) {
            a.body += "<Cmd>" + code + "</Cmd>\n<Status>" + escapeXml(value) + "</Status>\n";
        };
        for (const auto& code : CameraState::settingCodes())
            if (!s.omittedSettings.count(code)) add(code, s.settings[code]);
        add("3035", s.model);
        add("3037", s.serialNumber);
        add("3012", s.firmwareVersion);
        a.body += "</Function>\n";
        return a;
    }
    if (cmd == "3015") {
        a.body = fileListXml(s.cardPresent ? s.files : std::vector<CameraFile>{});
        return a;
    }
    if (cmd == "3012") return (a.body = valueXml(cmd, 0, "String", s.firmwareVersion), a);
    if (cmd == "3024") return (a.body = valueXml(cmd, 0, "Value", s.cardPresent ? "1" : "0"), a);
    if (cmd == "3029") {
        a.body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LIST>\n<SSID>") + escapeXml(s.ssid) +
                 "</SSID>\n<PASSPHRASE>" + escapeXml(s.passphrase) + "</PASSPHRASE>\n</LIST>\n";
        return a;
    }
    if (cmd == "3003") {
        if (!str || str->empty() || str->size() > 32) return status(-21);
        s.ssid = *str;
        return status(0);
    }
    if (cmd == "3004") {
        if (!str || str->size() < 8 || str->size() > 63) return status(-21);
        s.passphrase = *str;
        return status(0);
    }
    if (cmd == "3018") return status(0);
    if (cmd == "3034") {
        if (!str || !isClockText(*str)) return status(-21);
        s.clock = *str;
        return status(0);
    }
    if (cmd == "3010") {
        if (!s.cardPresent) return status(-13);
        if (s.mode != 2) return status(-22);
        s.files.clear();
        ++s.formats;
        return status(0);
    }
    if (cmd == "3011") {
        s.settings = CameraState::defaultSettings();
        ++s.factoryResets;
        return status(0);
    }
    if (cmd == "3036") {
        ++s.reboots;
        return status(0);
    }
    if (cmd == "3013") return status(s.mode == 2 || s.mode == 3 ? 0 : -22);
    if (cmd == "2019") return status(s.recording ? 0 : -22);
    if (cmd == "2021") {
        // The snapshot: the current picture as a JPEG, or a status when there is no picture to take.
        if (!(s.recording || s.mode == 1)) return status(-22);
        a.contentType = "image/jpeg";
        a.body = snapshotJpeg();
        return a;
    }
    if (cmd == "4003" || cmd == "4009") {
        if (!str || str->empty()) return status(-21);
        if (!s.cardPresent) return status(-13);
        return status(deleteFile(s, *str, cmd == "4009" && s.strictLock) ? 0 : -1);
    }
    // Plain settings: numeric codes of the settings table and the textual codes.
    if (s.settings.count(cmd)) {
        if (!par || par->empty()) return status(-21);
        // A value outside the setting's options is refused and changes nothing.
        if (int count = CameraState::optionCount(cmd); count && (!isDigits(*par) || par->size() > 3 || std::stoi(*par) >= count))
            return status(-21);
        s.settings[cmd] = *par;
        return status(0);
    }
    return status(-256);
}

}  // namespace sim
