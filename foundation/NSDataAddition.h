#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace NSDataAddition {

// The keyed archive of the object.
platform::Data dataWithObject(const nlohmann::json& object);
// The object archived in the bytes; nothing for bytes that are not an archive.
std::optional<nlohmann::json> convertDataToObject(const platform::Data& data);
// The image MIME type named by the first byte: 0xFF "image/jpeg", 0x89 "image/png",
// 0x47 "image/gif", 0x49 or 0x4D "image/tiff"; nothing for any other byte or for no bytes.
std::optional<std::string> contentTypeForImageData(const platform::Data& data);

}  // namespace NSDataAddition
