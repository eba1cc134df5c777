#pragma once
#include <string>

#include <nlohmann/json.hpp>

// Objects kept in user defaults as keyed archives.
class UserDefaultsUtil {
public:
    // Archives the object and stores the bytes under the key (the store is not written to disk).
    static void saveObjectToUserDefaults(const nlohmann::json& object, const std::string& key);
    // The object unarchived from the bytes under the key; null when the key is absent or its
    // value is not an archive.
    static nlohmann::json getObjectFromUserDefaultsByKey(const std::string& key);
};
