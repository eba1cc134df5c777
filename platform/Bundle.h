#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace platform {

// The app's bundle: its resources folder and its info dictionary (resources/Info.json).
// The folder comes from DASHCAM_RESOURCES, else the source tree's resources/ the build was made from.
// Resources too large to keep in the source tree (launch pictures, bundle videos) are made by
// the build into a second folder: DASHCAM_GENERATED_RESOURCES, else the build tree's own.
class Bundle {
public:
    static std::string resourcesPath();
    static void setResourcesPath(const std::string& path);  // tests; empty restores the default
    static std::string generatedResourcesPath();

    // A resource by name and type ("body_bg_page", "jpg"), looked up in the folder and its images/
    // and media/ sub-folders, then in the generated folder alike.
    static std::optional<std::string> pathForResource(const std::string& name, const std::string& type);
    static std::optional<Data> dataForResource(const std::string& name, const std::string& type);

    static const nlohmann::json& info();
    static std::string infoString(const std::string& key);  // "" when missing
    static std::string buildVersion() { return infoString("CFBundleVersion"); }
    static std::string shortVersion() { return infoString("CFBundleShortVersionString"); }
    static std::string identifier() { return infoString("CFBundleIdentifier"); }
    static std::string displayName() { return infoString("CFBundleDisplayName"); }
};

// Localized texts by key, from resources/strings/<table>/*.json. The tables are "en",
// "zh-Hans" and "ko"; a key missing from a table falls back to "en", then to the key.
class Localization {
public:
    // The user's preferred languages, most preferred first: set value, else DASHCAM_LANGUAGES
    // (comma-separated), else the language of the current locale.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);  // empty restores the default

    // The table a language tag reads from: zh* gives zh-Hans, ko* gives ko, anything else en.
    static std::string tableForLanguage(const std::string& language);
    // The text for key in the table of the first preferred language.
    static std::string string(const std::string& key);
    // The text for key in one table (with the en fallback).
    static std::string string(const std::string& key, const std::string& table);
    static bool hasKey(const std::string& key, const std::string& table);
    // Tests: forget loaded tables.
    static void reload();
};

// A key's localized text, the shorthand screens and their tests use.
inline std::string L(const std::string& key) { return Localization::string(key); }

}  // namespace platform
