/*
 * Creates folders, and saves, finds and deletes files inside a given folder. The std::filesystem
 * operations report through error codes, so a failure shows in the return value and not as an
 * exception.
 */
#include "foundation/NSFileManagerAddition.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace NSFileManagerAddition {

bool createFolder(const std::string& name, const std::string& parentPath) {
    fs::path path = fs::path(parentPath) / name;
    std::error_code ec;
    // The outcome of the creation is not read here; the existence test below decides, so a folder
    // that was already there counts as success.
    if (!fs::is_directory(path, ec)) fs::create_directories(path, ec);
    return fs::exists(path, ec);
}

bool saveData(const platform::Data& data, const std::string& name, const std::string& folderPath) {
    if (name.empty() || folderPath.empty()) return false;
    return platform::writeFileAtomically((fs::path(folderPath) / name).string(), data);
}

std::optional<platform::Data> findFile(const std::string& name, const std::string& folderPath) {
    if (name.empty() || folderPath.empty()) return std::nullopt;
    fs::path path = fs::path(folderPath) / name;
    std::error_code ec;
    // A folder with that name counts as not found.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return platform::readFile(path.string());
}

bool deleteFile(const std::string& name, const std::string& folderPath) {
    if (name.empty() || folderPath.empty()) return false;
    std::error_code ec;
    // remove answers false when nothing was there, so deleting a missing file is reported as
    // false. It also takes away an empty folder of that name.
    return fs::remove(fs::path(folderPath) / name, ec) && !ec;
}

}  // namespace NSFileManagerAddition
