/*
 * Keeps a JSON object in memory as a key-value store and saves it to a file on request. The
 * constructor loads the file once; from then on reads and changes touch only values_ under mutex_,
 * and nothing reaches the disk until synchronize. The typed getters take a copy through object and
 * convert it after the lock is released.
 */
#include "platform/UserDefaults.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/Home.h"
#include "platform/JsonValue.h"
#include "platform/Log.h"
#include "platform/services/SharedSlot.h"

namespace fs = std::filesystem;

namespace platform {

UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)) { load(); }

UserDefaults& UserDefaults::standard() {
    return *sharedSlot<UserDefaults>().get(
        [] { return std::make_shared<UserDefaults>((fs::path(Home::preferences()) / "defaults.json").string()); });
}

// Does not save first: changes that synchronize has not written are missing from the file the next
// store reads.
void UserDefaults::resetShared() {
    sharedSlot<UserDefaults>().reset();
}

// Runs only from the constructor, before another thread can know the object, so it takes no lock.
// A missing file simply leaves the store empty.
void UserDefaults::load() {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;
    auto bytes = readFile(path_);
    // Starts as discarded, so an unreadable file, a syntax error (parsing without exceptions also
    // gives discarded) and valid JSON such as [] all fail the same is_object test.
    nlohmann::json parsed = nlohmann::json::value_t::discarded;
    if (bytes) parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::string aside = path_ + ".corrupt-" + std::to_string(stamp);
    // Moving the file away keeps its bytes from being replaced by the next synchronize.
    fs::rename(path_, aside, ec);
    Log::write("user defaults: unreadable file " + path_ + " set aside as " + aside + "; starting empty");
}

nlohmann::json UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Returns a copy, so the caller can use it without the lock, and changing it does not change
    // the store.
    return it == values_.end() ? nlohmann::json() : *it;
}

void UserDefaults::setObject(const std::string& key, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    if (value.is_null())
        values_.erase(key);
    else
        values_[key] = value;
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    return JsonValue::strictText(object(key));
}

bool UserDefaults::boolValue(const std::string& key) const { return JsonValue::boolValue(object(key)); }

std::int64_t UserDefaults::integer(const std::string& key) const { return JsonValue::longLongValue(object(key)); }

double UserDefaults::doubleValue(const std::string& key) const { return JsonValue::doubleValue(object(key)); }

std::optional<Data> UserDefaults::data(const std::string& key) const { return dataFromValue(object(key)); }

nlohmann::json UserDefaults::dataValue(const Data& d) { return {{"$data", base64Encode(d)}}; }

std::optional<Data> UserDefaults::dataFromValue(const nlohmann::json& v) {
    // Only an object whose single member is "$data" counts as data: {"$data": "AQI="} gives the
    // bytes 1 and 2, while a dictionary with further members gives nothing.
    if (!v.is_object() || v.size() != 1) return std::nullopt;
    auto it = v.find("$data");
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return base64Decode(it->get<std::string>());
}

bool UserDefaults::synchronize() {
    // One writer at a time, so a later snapshot can never be replaced by an earlier one.
    std::lock_guard writing(writeMutex_);
    std::string text;
    {
        // Held only while the text is made, so other threads can use the store during the file
        // write. Lock order is writeMutex_, then mutex_.
        std::lock_guard lock(mutex_);
        // The replace handler writes U+FFFD for invalid UTF-8 in a string; the default handler
        // would throw.
        text = values_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    return writeFileAtomically(path_, text.data(), text.size());
}

}  // namespace platform
