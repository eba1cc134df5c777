/*
 * Keeps JSON values in the standard user defaults; both methods must use the same archive format,
 * or stored values become unreadable.
 */
#include "foundation/UserDefaultsUtil.h"

#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"

void UserDefaultsUtil::saveObjectToUserDefaults(const nlohmann::json& object, const std::string& key) {
    platform::UserDefaults::standard().setData(key, platform::KeyedArchive::archive(object));
}

nlohmann::json UserDefaultsUtil::getObjectFromUserDefaultsByKey(const std::string& key) {
    auto bytes = platform::UserDefaults::standard().data(key);
    if (!bytes) return nullptr;
    // The nullptr fallback converts to a JSON null.
    return platform::KeyedArchive::unarchive(*bytes).value_or(nullptr);
}
