#pragma once
#include <cstdint>
#include <optional>
#include <string>

class KSSystemInfoUtil {
public:
    // The model name for messages: the machine identifier's name with its last word dropped
    // ("iPhone 6 Plus (A1522/A1524)" gives "iPhone 6 Plus"); an unknown identifier as it is.
    static std::string getCurrentDeviceModel();
    // The free bytes of the file system holding the app's home; nothing when it cannot be read.
    static std::optional<std::uint64_t> freeDiskSpaceNotString();
    // The first preferred language ("zh-Hans", "en-GB").
    static std::string getCurrentLanguage();
    // The lower-cased first preferred language contains "zh" / "ko".
    static bool isChineseLanguage();
    static bool iskoreaLanguage();
    // The localized text of the key: from the first preferred language's table when that
    // language is exactly "zh" or "ko", else from the English table.
    static std::string DPLocalizedString(const std::string& key);

    // The language every caller picks pages and pictures by: Chinese, else Korean, else English.
    enum class Language { Chinese, Korean, English };
    static Language languageChoice();
};
