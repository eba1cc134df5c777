/*
 * Finds the app's resource files and serves its info dictionary and its localized texts. The
 * folders come from a set override, an environment variable or a build-time default, and the
 * lookups for files, Info.json and string tables start from them. String tables are read from disk
 * on first use and cached until reload(). One mutex guards the overrides and another the tables; a
 * text lookup holds the tables' mutex while it takes the overrides' one, so code must not take
 * them the other way round.
 */
#include "platform/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/JsonValue.h"
#include "platform/Locale.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace platform {

namespace {
std::mutex& bundleMutex() {
    static std::mutex m;
    return m;
}
std::string& resourcesOverride() {
    static std::string s;
    return s;
}
std::vector<std::string>& languagesOverride() {
    static std::vector<std::string> v;
    return v;
}
std::mutex& tablesMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, nlohmann::json>& tables() {
    static std::map<std::string, nlohmann::json> t;
    return t;
}

// A missing file gives an empty object silently; text that does not parse, or is not an object, is
// logged first. The last argument of parse() turns exceptions off, so broken text comes back as a
// discarded value, which is_object() refuses.
nlohmann::json loadJson(const fs::path& p) {
    auto bytes = readFile(p.string());
    if (!bytes) return nlohmann::json::object();
    auto j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object()) {
        Log::write("bundle: unreadable resource " + p.string());
        return nlohmann::json::object();
    }
    return j;
}

// Must hold tablesMutex.
const nlohmann::json& tableLocked(const std::string& name) {
    auto it = tables().find(name);
    if (it != tables().end()) return it->second;
    nlohmann::json merged = nlohmann::json::object();
    fs::path dir = fs::path(Bundle::resourcesPath()) / "strings" / name;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified, so sorting makes the merge repeatable. update() overwrites:
    // when a.json and b.json both define a key, b.json wins.
    std::sort(files.begin(), files.end());
    for (auto& f : files) merged.update(loadJson(f));
    // Map nodes do not move when other tables are added, so the returned reference holds until
    // reload() clears the map.
    return tables().emplace(name, std::move(merged)).first->second;
}
}  // namespace

std::string Bundle::resourcesPath() {
    {
        std::lock_guard lock(bundleMutex());
        if (!resourcesOverride().empty()) return resourcesOverride();
    }
    if (const char* env = std::getenv("DASHCAM_RESOURCES"); env && *env) return env;
    return DASHCAM_RESOURCES_DIR;
}

void Bundle::setResourcesPath(const std::string& path) {
    {
        std::lock_guard lock(bundleMutex());
        resourcesOverride() = path;
    }
    // Runs after the lock above is released, because reload() takes the tables' mutex. Without
    // this call, texts from the old folder would stay cached.
    Localization::reload();
}

std::string Bundle::generatedResourcesPath() {
    if (const char* env = std::getenv("DASHCAM_GENERATED_RESOURCES"); env && *env) return env;
    return DASHCAM_GENERATED_RESOURCES_DIR;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) {
    std::string file = type.empty() ? name : name + "." + type;
    for (const std::string& root : {resourcesPath(), generatedResourcesPath()}) {
        // An empty root would make the search relative to the working directory.
        if (root.empty()) continue;
        for (const char* sub : {"", "images", "media"}) {
            fs::path p = fs::path(root) / sub / file;
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) return p.string();
        }
    }
    return std::nullopt;
}

std::optional<Data> Bundle::dataForResource(const std::string& name, const std::string& type) {
    auto p = pathForResource(name, type);
    if (!p) return std::nullopt;
    return readFile(*p);
}

const nlohmann::json& Bundle::info() {
    static std::mutex m;
    static std::string loadedFrom;
    static nlohmann::json info;
    std::lock_guard lock(m);
    std::string dir = resourcesPath();
    // Only a changed path triggers a new read, so edits to Info.json under the same path go
    // unseen.
    if (dir != loadedFrom) {
        info = loadJson(fs::path(dir) / "Info.json");
        loadedFrom = dir;
    }
    return info;
}

std::string Bundle::infoString(const std::string& key) {
    return JsonValue::strictText(JsonValue::member(info(), key)).value_or("");
}

std::vector<std::string> Localization::preferredLanguages() {
    {
        std::lock_guard lock(bundleMutex());
        if (!languagesOverride().empty()) return languagesOverride();
    }
    std::vector<std::string> out;
    if (const char* env = std::getenv("DASHCAM_LANGUAGES"); env && *env) {
        std::string s = env, part;
        // The added comma flushes the last entry, and empty entries are skipped: "ko,,en" gives ko
        // and en.
        for (char c : s + ",") {
            if (c == ',') {
                if (!part.empty()) out.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
    }
    if (out.empty()) {
        std::string loc = Locale::current();
        // The region is cut off: "zh_CN" becomes "zh".
        auto cut = loc.find('_');
        out.push_back(cut == std::string::npos ? loc : loc.substr(0, cut));
    }
    return out;
}

void Localization::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(bundleMutex());
    languagesOverride() = std::move(languages);
}

std::string Localization::tableForLanguage(const std::string& language) {
    std::string l = language;
    // Lowering first lets a tag such as "ZH-TW" match the zh prefix.
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    if (l.rfind("zh", 0) == 0) return "zh-Hans";
    if (l.rfind("ko", 0) == 0) return "ko";
    return "en";
}

std::string Localization::string(const std::string& key) {
    auto langs = preferredLanguages();
    return string(key, tableForLanguage(langs.empty() ? "en" : langs.front()));
}

std::string Localization::string(const std::string& key, const std::string& table) {
    std::lock_guard lock(tablesMutex());
    // The lock covers both lookups, so reload() cannot clear a table while it is being read.
    for (const std::string& name : {table, std::string("en")}) {
        if (auto text = JsonValue::strictText(JsonValue::member(tableLocked(name), key))) return *text;
    }
    return key;
}

bool Localization::hasKey(const std::string& key, const std::string& table) {
    std::lock_guard lock(tablesMutex());
    // There is no en fallback here, unlike string(): a key found only in en gives false for ko.
    return tableLocked(table).contains(key);
}

void Localization::reload() {
    std::lock_guard lock(tablesMutex());
    tables().clear();
}

}  // namespace platform
