#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// The stand-in services' record of what they were asked: one JSON object a line, appended to
// Home::journal(). Each entry holds "time" (wall clock, ISO 8601 UTC with milliseconds),
// "service", "event" and the event's own fields. Thread-safe; each line is written whole.
class Journal {
public:
    static void record(const std::string& service, const std::string& event,
                       const nlohmann::json& fields = nlohmann::json::object());

    // The entries in the order written, optionally of one service (and one event) only.
    // Lines that are not JSON objects are skipped.
    static std::vector<nlohmann::json> read(const std::string& service = "", const std::string& event = "");
};

}  // namespace platform
