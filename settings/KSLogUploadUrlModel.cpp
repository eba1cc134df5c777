#include "settings/KSLogUploadUrlModel.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/JsonText.h"

std::optional<KSLogUploadUrlModel> KSLogUploadUrlModel::modelWithJSONText(const std::string& text) {
    auto json = platform::JsonText::parse(text);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    KSLogUploadUrlModel model;
    // Stricter than the mapper's reading (platform::JsonValue): only a number within the 32-bit
    // range is a code, so a text or a saturated value never reads as success.
    if (auto it = json.find("code"); it != json.end() && it->is_number()) {
        const double c = it->get<double>();
        if (c >= std::numeric_limits<std::int32_t>::min() && c <= std::numeric_limits<std::int32_t>::max())
            model.code = static_cast<std::int32_t>(c);
    }
    if (auto it = json.find("uploadUrl"); it != json.end() && it->is_string()) model.uploadUrl = it->get<std::string>();
    return model;
}
