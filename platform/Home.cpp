/*
 * Works out the root folder afresh on each call, from the override that setRoot stores or else
 * from the environment, and builds the sub-folder paths on top of it. The mutex guards only the
 * override and is released before any folder is created.
 */
#include "platform/Home.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace platform {

namespace {
std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}
std::string& overrideRoot() {
    static std::string s;
    return s;
}
// A folder that cannot be created raises nothing here: ec takes the error and the path comes back
// all the same, so a caller learns of it on using the path.
std::string ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p.string();
}
}  // namespace

std::string Home::root() {
    std::string r;
    {
        std::lock_guard lock(homeMutex());
        r = overrideRoot();
    }
    if (r.empty()) {
        if (const char* env = std::getenv("DASHCAM_HOME"); env && *env) {
            r = env;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            r = (fs::path(home) / ".local/share/dashcam").string();
        } else {
            r = (fs::temp_directory_path() / "dashcam").string();
        }
    }
    return ensure(r);
}

void Home::setRoot(const std::string& path) {
    std::lock_guard lock(homeMutex());
    overrideRoot() = path;
}

std::string Home::documents() { return ensure(fs::path(root()) / "Documents"); }
std::string Home::caches() { return ensure(fs::path(root()) / "Library" / "Caches"); }
std::string Home::preferences() { return ensure(fs::path(root()) / "Library" / "Preferences"); }
std::string Home::tmp() { return ensure(fs::path(root()) / "tmp"); }
std::string Home::journal() { return (fs::path(root()) / "journal.jsonl").string(); }

}  // namespace platform
