#pragma once
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "platform/Data.h"

namespace platform {

// Stand-in for the keyed archiver: objects (as JSON values) to bytes and back.
// Bytes that are not an archive of ours give nothing back, never a crash.
class KeyedArchive {
public:
    static Data archive(const nlohmann::json& object);
    static std::optional<nlohmann::json> unarchive(const Data& data);
};

}  // namespace platform
