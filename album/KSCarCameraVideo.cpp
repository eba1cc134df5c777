/*
 * Turns a camera file's name or path into the name of its local download. setVideoName picks the
 * rule: the escaped camera path when there is one, otherwise the cleaned name.
 */
#include "album/KSCarCameraVideo.h"

#include <cctype>

#include "foundation/KSFileUtil.h"
#include "platform/Data.h"
#include "platform/PercentEncoding.h"
#include "platform/Strings.h"

void KSCarCameraVideo::setVideoName(const std::string& name) { setVideoName(name, getFilePath("WrenFileDown")); }

void KSCarCameraVideo::setVideoName(std::string_view name, const std::string& downloadFolder) {
    videoName_.assign(name);
    const std::string file = originalPath_.empty() ? localFileName(videoName_) : localFileNameForCameraPath(originalPath_);
    std::string path;
    path.reserve(downloadFolder.size() + 1 + file.size());
    path.append(downloadFolder).append("/").append(file);
    videoSavePath_ = std::move(path);
}

std::string KSCarCameraVideo::localFileNameForCameraPath(const std::string& cameraPath) {
    // Everything printable in ASCII stays, but for the escape itself and the separators.
    static const std::string keep = [] {
        // The percent sign must be escaped too, or a path holding the text "%5C" would give the
        // same name as one holding a backslash.
        std::string k;
        for (char c = 0x20; c < 0x7f; ++c)
            if (c != '%' && c != ':' && c != '/' && c != '\\' && !std::isalnum(static_cast<unsigned char>(c))) k += c;
        return k;
    }();
    std::string name = platform::PercentEncoding::escape(cameraPath, keep);
    // An escape always has digits after its percent sign, so a lone "%" matches no other path.
    if (name.empty()) return "%";
    if (name == "." || name == "..") return platform::Strings::replaceAll(name, ".", "%2E");
    constexpr std::size_t kLongestName = 255;
    if (name.size() <= kLongestName) return name;
    std::string extension;
    // The extension counts only up to 16 characters with its dot, which keeps the digest name far
    // below the limit.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= 16) extension = name.substr(dot);
    return "%MD5-" + platform::md5Hex(cameraPath) + extension;
}

bool KSCarCameraVideo::isCameraPathFileName(std::string_view name) {
    return name.rfind("%MD5-", 0) == 0 || name.find("%5C") != std::string_view::npos ||
           name.find("%2F") != std::string_view::npos;
}

std::string KSCarCameraVideo::getFilePath(const std::string& name) const { return KSFileUtil::getFilePath(name); }

std::string KSCarCameraVideo::localFileName(const std::string& name) {
    if (name.empty()) return "_";
    // These two names mean directories, so the prefix makes them ordinary file names.
    if (name == "." || name == "..") return "_" + name;
    std::string out = name;
    for (char& c : out) {
        // Where char is signed, bytes above ASCII would be negative and pass the test for control
        // bytes; as unsigned they stay, so UTF-8 names survive.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
    }
    return out;
}
