/*
 * Builds a folder path under the caches directory, creating missing folders with an error code so
 * that a failure there doesn't throw.
 */
#include "foundation/KSFileUtil.h"

#include <filesystem>

#include "platform/Home.h"

namespace fs = std::filesystem;

std::string KSFileUtil::getFilePath(const std::string& name) {
    fs::path path = fs::path(platform::Home::caches()) / name;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) fs::create_directories(path, ec);
    return path.string();
}
