/*
 * Holds the camera's behaviour without any networking: handleCommand looks a code up in a table,
 * and the handler found there checks its parameters, changes the state and returns the answer as
 * XML or a JPEG. Codes outside the table count as settings if the state has a value for them.
 * Nothing here locks; CameraSim calls in with its state lock held. Refusals are negative statuses
 * inside an ordinary answer, and the default state supplies settings and sample files to start
 * from.
 */
#include "sim/camera/CameraState.h"

#include "sim/camera/FileContent.h"
#include "sim/camera/SnapshotPicture.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <initializer_list>
#include <utility>

namespace sim {

namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// False for an empty text, a sign or a decimal point, so "-1" does not pass as a number.
bool isDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "yyyy-MM-dd_HH:mm:ss"
bool isClockText(const std::string& s) {
    if (s.size() != 19) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // '#' marks a place where a digit is expected. "2016-05-04_18:07:09" passes: dashes at 4
        // and 7, the underscore at 10, colons at 13 and 16. Just the shape is tested, not whether
        // month or hour is in range.
        char want = i == 4 || i == 7 ? '-' : i == 10 ? '_' : i == 13 || i == 16 ? ':' : '#';
        if (want == '#' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != want) return false;
    }
    return true;
}

// Only the value is escaped; cmd and name go in as they are, which holds as long as callers pass
// fixed codes and element names.
std::string valueXml(const std::string& cmd, int status, const std::string& name, const std::string& value) {
    return std::string(kHeader) + "<Function>\n<Cmd>" + cmd + "</Cmd>\n<Status>" + std::to_string(status) +
           "</Status>\n<" + name + ">" + escapeXml(value) + "</" + name + ">\n</Function>\n";
}

bool deleteFile(CameraState& s, const std::string& path, bool lockedOnly) {
    auto it = std::find_if(s.files.begin(), s.files.end(), [&](const CameraFile& f) { return f.fpath == path; });
    if (it == s.files.end()) return false;
    // A file counts as locked if its path contains "EMR" or its attribute is "33". With
    // lockedOnly, a MOVIE file with attribute "32" is refused and stays in the list.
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

// The code is escaped because an unknown one is echoed back just as the client sent it.
std::string statusXml(const std::string& cmd, int status) {
    return std::string(kHeader) + "<Function>\n<Cmd>" + escapeXml(cmd) + "</Cmd>\n<Status>" + std::to_string(status) +
           "</Status>\n</Function>\n";
}

std::string fileListXml(const std::vector<CameraFile>& files) {
    std::string out = std::string(kHeader) + "<LIST>\n";
    for (const auto& f : files) {
        // A listedSize of 0 or more replaces the real size in the listing, so the list can
        // announce another size than the file has. A negative one means the real size.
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
    // The numeric settings start at "0", then the codes in the next loop are raised to "1".
    for (const auto& c : settingCodes()) s.emplace(c, "0");
    for (const char* on : {"2007", "2011", "2008", "2040", "2031", "3033", "2050", "2051", "3041"})
        s.insert_or_assign(on, std::string("1"));
    // These have to be present because handleCommand accepts a setting only if the map already
    // holds its code. They are not in settingCodes(), so the answer to 3014 does not list them.
    for (const char* textual : {"ADAS_FRONT_START_REMINDER", "ADAS_FRONT_LAMP_REMINDER", "ADAS_ROAD_SPEED_REMINDER",
                                "PARKING_TIMELAPSE_SHOOTING", "PARKING_COLLISION_DETECTION", "RANGE_UNIT", "3007"})
        s.emplace(textual, "0");
    return s;
}

std::vector<CameraFile> CameraState::sampleFiles(int loops, int photos, int emergencies) {
    std::vector<CameraFile> out;
    std::time_t start = 1462385229;  // 2016-05-04 18:07:09 UTC
    auto make = [&](const char* folder, const char* ext, int index, std::int64_t size, const char* attr) {
        // Files lie 180 s apart. Index 1 gives 1462385229 + 180 = 1462385409, which is 18:10:09,
        // and so the name "2016_0504_181009_001.MP4".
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
            // Photos have real content, so settle() replaces the nominal size given above; the
            // videos keep theirs.
            f.content = "photo";
            FileContent::settle(f);
        }
        out.push_back(std::move(f));
    };
    // One counter runs through the three folders, which keeps names and times distinct. With 6, 3
    // and 2 files, the videos take 0 to 5, the photos 6 to 8 and the emergencies 9 and 10.
    int n = 0;
    for (int i = 0; i < loops; ++i) make("MOVIE", "MP4", n++, 52428800 + i, "32");
    for (int i = 0; i < photos; ++i) make("PHOTO", "JPG", n++, 412345 + i, "32");
    for (int i = 0; i < emergencies; ++i) make("EMR", "MP4", n++, 31457280 + i, "33");
    return out;
}

// The number of choices, so 3 allows "0", "1" and "2". A code that is not listed gives 0, which
// commandSetting takes as having no limit.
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

namespace {

// One command as it arrived, and what its handler answers with.
struct CommandCall {
    // References into the caller's arguments, valid for the one call. Handlers change the state
    // through this one even though they receive the call as const.
    CameraState& s;
    const std::string& cmd;
    const std::optional<std::string>& par;
    const std::optional<std::string>& str;

    CommandAnswer status(int st) const {
        CommandAnswer a;
        a.body = statusXml(cmd, st);
        return a;
    }
    CommandAnswer body(std::string text) const {
        CommandAnswer a;
        a.body = std::move(text);
        return a;
    }
    // par is one of `allowed`, or any digits when none are given.
    bool parIn(std::initializer_list<const char*> allowed) const {
        if (!par) return false;
        if (allowed.size() == 0) return isDigits(*par);
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* v) { return *par == v; });
    }
};

CommandAnswer commandLock(const CommandCall& c) {
    c.s.locked = true;
    return c.status(0);
}

CommandAnswer commandUnlock(const CommandCall& c) {
    c.s.locked = false;
    return c.status(0);
}

// Acknowledges without touching the state. For 3018 the consequence, a dropped link, is up to
// CameraSim once the answer has been sent.
CommandAnswer commandAccepted(const CommandCall& c) { return c.status(0); }

CommandAnswer commandMode(const CommandCall& c) {
    // Letting through just these three texts also means the conversion below cannot throw.
    if (!c.parIn({"1", "2", "3"})) return c.status(-21);
    int mode = std::stoi(*c.par);
    if (mode == 1 && !c.s.cardPresent) {
        // The mode changes although the answer is a refusal, so the live stream still goes on the
        // air without a card.
        c.s.mode = 1;
        c.s.recording = false;
        return c.status(-13);  // recording mode without a card: nothing can record
    }
    c.s.mode = mode;
    c.s.recording = mode == 1;
    return c.status(0);
}

CommandAnswer commandRecord(const CommandCall& c) {
    if (!c.parIn({"0", "1"})) return c.status(-21);
    // Starting needs a card and mode 1, and a missing card is reported ahead of a wrong mode.
    // Stopping is accepted in either case.
    if (*c.par == "1") {
        if (!c.s.cardPresent) return c.status(-13);
        if (c.s.mode != 1) return c.status(-22);
    }
    c.s.recording = *c.par == "1";
    return c.status(0);
}

CommandAnswer commandAllSettings(const CommandCall& c) {
    std::string body = std::string(kHeader) + "<Function>\n";
    auto add = [&](const std::string& code, const std::string& value) {
        body += "<Cmd>" + code + "</Cmd>\n<Status>" + escapeXml(value) + "</Status>\n";
    };
    // The answer is one flat run of Cmd and Status pairs, with the setting's value in the Status
    // element. Codes in omittedSettings are left out, as if the camera did not know them.
    for (const auto& code : CameraState::settingCodes())
        if (!c.s.omittedSettings.count(code)) add(code, c.s.settings[code]);
    add("3035", c.s.model);
    add("3037", c.s.serialNumber);
    add("3012", c.s.firmwareVersion);
    body += "</Function>\n";
    return c.body(std::move(body));
}

CommandAnswer commandFileList(const CommandCall& c) {
    // Without a card the answer is an empty list, not an error status.
    return c.body(fileListXml(c.s.cardPresent ? c.s.files : std::vector<CameraFile>{}));
}

CommandAnswer commandFirmwareVersion(const CommandCall& c) {
    return c.body(valueXml(c.cmd, 0, "String", c.s.firmwareVersion));
}

CommandAnswer commandCardStatus(const CommandCall& c) {
    return c.body(valueXml(c.cmd, 0, "Value", c.s.cardPresent ? "1" : "0"));
}

CommandAnswer commandWifiInfo(const CommandCall& c) {
    return c.body(std::string(kHeader) + "<LIST>\n<SSID>" + escapeXml(c.s.ssid) + "</SSID>\n<PASSPHRASE>" +
                  escapeXml(c.s.passphrase) + "</PASSPHRASE>\n</LIST>\n");
}

CommandAnswer commandSetSsid(const CommandCall& c) {
    // The length is counted in bytes: 32 is the most a Wi-Fi network name may have, and a name in
    // UTF-8 reaches it with fewer characters.
    if (!c.str || c.str->empty() || c.str->size() > 32) return c.status(-21);
    c.s.ssid = *c.str;
    return c.status(0);
}

CommandAnswer commandSetPassphrase(const CommandCall& c) {
    // 8 to 63 is the length WPA allows for a passphrase; a refused one leaves the old one in
    // place.
    if (!c.str || c.str->size() < 8 || c.str->size() > 63) return c.status(-21);
    c.s.passphrase = *c.str;
    return c.status(0);
}

CommandAnswer commandSetClock(const CommandCall& c) {
    if (!c.str || !isClockText(*c.str)) return c.status(-21);
    c.s.clock = *c.str;
    return c.status(0);
}

CommandAnswer commandFormat(const CommandCall& c) {
    // The card is checked before the mode, so without a card the answer is -13 in each mode. The
    // counter rises only when the files were really cleared.
    if (!c.s.cardPresent) return c.status(-13);
    if (c.s.mode != 2) return c.status(-22);
    c.s.files.clear();
    ++c.s.formats;
    return c.status(0);
}

CommandAnswer commandFactoryReset(const CommandCall& c) {
    // Only the settings go back; network name, passphrase, files and mode stay as they are.
    c.s.settings = CameraState::defaultSettings();
    ++c.s.factoryResets;
    return c.status(0);
}

CommandAnswer commandReboot(const CommandCall& c) {
    // Just counted here. CameraSim closes the event port after this answer has gone out.
    ++c.s.reboots;
    return c.status(0);
}

CommandAnswer commandFirmwareUpdate(const CommandCall& c) {
    return c.status(c.s.mode == 2 || c.s.mode == 3 ? 0 : -22);
}

CommandAnswer commandRecordingCheck(const CommandCall& c) { return c.status(c.s.recording ? 0 : -22); }

// The snapshot: the current picture as a JPEG, or a status when there is no picture to take.
CommandAnswer commandSnapshot(const CommandCall& c) {
    if (!(c.s.recording || c.s.mode == 1)) return c.status(-22);
    CommandAnswer a;
    a.contentType = "image/jpeg";
    a.body = snapshotJpeg();
    return a;
}

// 4003 deletes any file; 4009 only a locked one when the camera is strict about it.
CommandAnswer commandDelete(const CommandCall& c) {
    if (!c.str || c.str->empty()) return c.status(-21);
    if (!c.s.cardPresent) return c.status(-13);
    // A path that matches no file and a file that is not locked both give -1. The path must equal
    // the listed FPATH exactly, backslashes included.
    return c.status(deleteFile(c.s, *c.str, c.cmd == "4009" && c.s.strictLock) ? 0 : -1);
}

// Plain settings: numeric codes of the settings table and the textual codes.
CommandAnswer commandSetting(const CommandCall& c) {
    // The tests below build on each other: digits first, then at most 3 of them, and only then the
    // conversion, which therefore cannot throw or overflow. For 2002 with 3 options "2" is stored
    // and "3" is refused.
    if (!c.par || c.par->empty()) return c.status(-21);
    // A value outside the setting's options is refused and changes nothing.
    if (int count = CameraState::optionCount(c.cmd);
        count && (!isDigits(*c.par) || c.par->size() > 3 || std::stoi(*c.par) >= count))
        return c.status(-21);
    c.s.settings[c.cmd] = *c.par;
    return c.status(0);
}

using CommandHandler = CommandAnswer (*)(const CommandCall&);

// Searched from the top for an exact match. A new command needs a row here; a code without one is
// treated as a setting or as unknown.
const struct {
    const char* code;
    CommandHandler handler;
} kCommands[] = {
    {"8001", &commandLock},
    {"8002", &commandUnlock},
    {"3016", &commandAccepted},
    {"3001", &commandMode},
    {"2001", &commandRecord},
    {"3014", &commandAllSettings},
    {"3015", &commandFileList},
    {"3012", &commandFirmwareVersion},
    {"3024", &commandCardStatus},
    {"3029", &commandWifiInfo},
    {"3003", &commandSetSsid},
    {"3004", &commandSetPassphrase},
    {"3018", &commandAccepted},
    {"3034", &commandSetClock},
    {"3010", &commandFormat},
    {"3011", &commandFactoryReset},
    {"3036", &commandReboot},
    {"3013", &commandFirmwareUpdate},
    {"2019", &commandRecordingCheck},
    {"2021", &commandSnapshot},
    {"4003", &commandDelete},
    {"4009", &commandDelete},
};

}  // namespace

CommandAnswer handleCommand(CameraState& s, const std::string& cmd, const std::optional<std::string>& par,
                            const std::optional<std::string>& str) {
    const CommandCall call{s, cmd, par, str};
    for (const auto& command : kCommands)
        if (cmd == command.code) return command.handler(call);
    // Asked after the table, so a code found in both goes to its handler: 3012 cannot be stored as
    // a setting. Codes known to neither get -256.
    if (s.settings.count(cmd)) return commandSetting(call);
    return call.status(-256);
}

}  // namespace sim
