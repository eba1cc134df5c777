#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace platform {

// The app's key-value store: strings, numbers, booleans, data, arrays and dictionaries,
// kept in one JSON file under the app's home and written atomically on synchronize().
// Data values are stored as {"$data": "<base64>"}. A file that cannot be read as a JSON
// object is set aside (renamed with a ".corrupt-" suffix) and the store starts empty.
class UserDefaults {
public:
    explicit UserDefaults(std::string filePath);

    // The standard store at <home>/Library/Preferences/defaults.json.
    static UserDefaults& standard();
    // Tests: forget the loaded store; the next standard() reads the file again, as a new process would.
    static void resetShared();

    // The stored value, null when absent. Data comes back as its {"$data"} object.
    nlohmann::json object(const std::string& key) const;
    // A null value removes the key.
    void setObject(const std::string& key, const nlohmann::json& value);
    void remove(const std::string& key);
    bool contains(const std::string& key) const;

    std::optional<std::string> string(const std::string& key) const;  // strings only
    // The stored value converted as JsonValue reads it (a numeric text as its number and so on).
    bool boolValue(const std::string& key) const;                      // false when absent
    std::int64_t integer(const std::string& key) const;                // 0 when absent
    double doubleValue(const std::string& key) const;                  // 0 when absent
    std::optional<Data> data(const std::string& key) const;

    void setString(const std::string& key, const std::string& v) { setObject(key, v); }
    void setBool(const std::string& key, bool v) { setObject(key, v); }
    void setInteger(const std::string& key, std::int64_t v) { setObject(key, v); }
    void setDouble(const std::string& key, double v) { setObject(key, v); }
    void setData(const std::string& key, const Data& v) { setObject(key, dataValue(v)); }

    // Writes the store to its file; false when the write failed.
    bool synchronize();
    const std::string& filePath() const { return path_; }

    static nlohmann::json dataValue(const Data& d);
    static std::optional<Data> dataFromValue(const nlohmann::json& v);

private:
    void load();
    std::string path_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace platform
