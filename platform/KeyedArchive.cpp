#include "platform/KeyedArchive.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace platform {

namespace {
constexpr char kMagic[] = "DCKA\x01";
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
}  // namespace

Data KeyedArchive::archive(const nlohmann::json& object) {
    Data out(kMagic, kMagic + kMagicSize);
    auto body = nlohmann::json::to_cbor(object);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<nlohmann::json> KeyedArchive::unarchive(const Data& data) {
    if (data.size() <= kMagicSize || std::memcmp(data.data(), kMagic, kMagicSize) != 0) return std::nullopt;
    auto v = nlohmann::json::from_cbor(data.begin() + kMagicSize, data.end(), true, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

}  // namespace platform
