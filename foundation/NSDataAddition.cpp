/*
 * Converts JSON objects to and from keyed-archive bytes and names an image's type from its first
 * byte.
 */
#include "foundation/NSDataAddition.h"

#include <nlohmann/json.hpp>

#include "platform/KeyedArchive.h"

namespace NSDataAddition {

platform::Data dataWithObject(const nlohmann::json& object) { return platform::KeyedArchive::archive(object); }

std::optional<nlohmann::json> convertDataToObject(const platform::Data& data) {
    return platform::KeyedArchive::unarchive(data);
}

std::optional<std::string> contentTypeForImageData(const platform::Data& data) {
    if (data.empty()) return std::nullopt;
    // The empty check above makes reading the first byte valid. Nothing after it is looked at, so
    // a match does not show that the image can be decoded.
    switch (data[0]) {
        case 0xFF: return "image/jpeg";
        case 0x89: return "image/png";
        case 0x47: return "image/gif";
        case 0x49:
        case 0x4D: return "image/tiff";
        default: return std::nullopt;
    }
}

}  // namespace NSDataAddition
