#pragma once
#include <string>

#include <nlohmann/json.hpp>

// Loose keys in the app's standard user defaults.
class KSUserDefaultsUtils {
public:
    // Stores the value and writes the store to disk; a null value removes the key.
    static void saveValue(const nlohmann::json& value, const std::string& key);
    // The stored value, null when the key is absent.
    static nlohmann::json valueWithKey(const std::string& key);
    // Removes the key without writing the store to disk.
    static void removeValueForKey(const std::string& key);
    // The stored flag, false when the key is absent.
    static bool boolValueWithKey(const std::string& key);
    // Stores the flag and writes the store to disk.
    static void saveBoolValue(bool value, const std::string& key);
    static void print();
};
