/*
 * Appends one JSON line per event to the journal file and reads the lines back with optional
 * filters. Writers and readers in this process share one mutex, so a reader does not meet a
 * half-written line of another thread. The entry is built before the lock is taken, which keeps
 * the locked part to file work.
 */
#include "platform/services/Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/Home.h"
#include "platform/Locale.h"
#include "platform/Log.h"

namespace platform {

namespace {
std::mutex& journalMutex() {
    static std::mutex m;
    return m;
}

std::string isoTime(SystemTime t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    int frac = static_cast<int>(ms % 1000);
    // Division rounds towards zero, so times before 1970 need a correction: -1 ms gives 0 s and
    // -1, which becomes -1 s and 999, printed as 23:59:59.999.
    if (frac < 0) {
        frac += 1000;
        --secs;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];  // room for any int the compiler assumes
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    return buf;
}
}  // namespace

void Journal::record(const std::string& service, const std::string& event, const nlohmann::json& fields) {
    nlohmann::json entry = {{"time", isoTime(WallClock::now())}, {"service", service}, {"event", event}};
    if (fields.is_object()) {
        // Copied last, so a field named "time", "service" or "event" replaces the standard one.
        for (auto it = fields.begin(); it != fields.end(); ++it) entry[it.key()] = it.value();
    } else if (!fields.is_null()) {
        entry["value"] = fields;
    }
    // Invalid UTF-8 in a caller's text is replaced rather than failing the whole line.
    std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::lock_guard lock(journalMutex());
    std::string path = Home::journal();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::write("journal: cannot open " + path);
        return;
    }
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted by a signal is simply repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Log::write("journal: write failed on " + path);
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::vector<nlohmann::json> Journal::read(const std::string& service, const std::string& event) {
    std::vector<nlohmann::json> out;
    std::lock_guard lock(journalMutex());
    std::ifstream in(Home::journal());
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a broken line parses to a discarded value, which is no object and
        // is skipped.
        auto v = nlohmann::json::parse(line, nullptr, false);
        if (!v.is_object()) continue;
        if (!service.empty() && v.value("service", "") != service) continue;
        if (!event.empty() && v.value("event", "") != event) continue;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace platform
