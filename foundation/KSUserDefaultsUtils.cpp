/*
 * Thin static wrappers that read and write loose JSON values and flags in the one standard
 * defaults store. Both save functions synchronize at once, while a removal reaches the disk only
 * with a later synchronize, such as the one in the next save.
 */
#include "foundation/KSUserDefaultsUtils.h"

#include "platform/UserDefaults.h"

void KSUserDefaultsUtils::saveValue(const nlohmann::json& value, const std::string& key) {
    auto& store = platform::UserDefaults::standard();
    store.setObject(key, value);
    store.synchronize();
}

nlohmann::json KSUserDefaultsUtils::valueWithKey(const std::string& key) {
    return platform::UserDefaults::standard().object(key);
}

void KSUserDefaultsUtils::removeValueForKey(const std::string& key) { platform::UserDefaults::standard().remove(key); }

bool KSUserDefaultsUtils::boolValueWithKey(const std::string& key) {
    return platform::UserDefaults::standard().boolValue(key);
}

void KSUserDefaultsUtils::saveBoolValue(bool value, const std::string& key) {
    auto& store = platform::UserDefaults::standard();
    store.setBool(key, value);
    store.synchronize();
}

void KSUserDefaultsUtils::print() {}
