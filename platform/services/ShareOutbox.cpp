/*
 * Writes shared payloads to numbered files and returns the JSON that describes each one, and
 * answers from an environment variable which share apps count as installed. keep does the central
 * work, with folder giving the destination; callers can take a picture's extension from
 * pictureExtension. A failed write shows in the returned fields and the log.
 */
#include "platform/services/ShareOutbox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Home.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Strings.h"

namespace platform {

namespace fs = std::filesystem;

std::string ShareOutbox::folder(const std::string& service) {
    fs::path dir = fs::path(Home::root()) / "Media" / "ShareOutbox" / service;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

nlohmann::json ShareOutbox::keep(const std::string& service, const std::string& kind, const std::string& extension,
                                 const Data& bytes) {
    // Shared by all services and started afresh in each process; the atomic increment gives
    // concurrent calls different numbers. If the third payload is an "image" with "jpg", it
    // becomes 0003-image.jpg.
    static std::atomic<unsigned> counter{0};
    if (bytes.empty()) return {{"bytes", 0}};
    char name[64];
    std::snprintf(name, sizeof name, "%04u-", ++counter);
    std::string file = (fs::path(folder(service)) / (name + kind + (extension.empty() ? "" : "." + extension))).string();
    nlohmann::json fields = {{"file", file}, {"bytes", bytes.size()}, {"md5", md5Hex(bytes)}};
    if (!writeFileAtomically(file, bytes)) {
        Log::write("share outbox: cannot write " + file);
        // Size and checksum still describe the payload; the null path tells that no copy was
        // stored.
        fields["file"] = nullptr;
    }
    const auto format = Image::sniff(bytes);
    if (format == Image::Format::PNG || format == Image::Format::JPEG) {
        if (auto picture = Image::decode(bytes)) {
            fields["width"] = picture->pixelWidth();
            fields["height"] = picture->pixelHeight();
        }
    }
    return fields;
}

std::string ShareOutbox::pictureExtension(const Data& bytes) {
    switch (Image::sniff(bytes)) {
        case Image::Format::JPEG: return "jpg";
        case Image::Format::PNG: return "png";
        default: return "bin";
    }
}

bool ShareApps::installedAtStart(const std::string& app) {
    const char* list = std::getenv("DASHCAM_SHARE_APPS");
    if (!list) return true;
    for (auto part : Strings::split(list, ",")) {
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        // The match is exact and case-sensitive once spaces are trimmed: "wechat, qq" holds "qq"
        // but not "QQ".
        if (part == app) return true;
    }
    return false;
}

}  // namespace platform
