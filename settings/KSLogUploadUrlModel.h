#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "link/KSRequestManager.h"

// The log service's answer to "where may this phone upload its feedback": a code (20000 is
// success) and the address to PUT the file to. Read from the answer's JSON text; a body that is
// no JSON object gives nothing, and a null or non-numeric code reads as 0 (not success), so no
// answer shape can take the success path without a usable address.
struct KSLogUploadUrlModel {
    static constexpr std::int32_t kSuccessCode = KSRequestManager::kSuccessCode;

    std::int32_t code = 0;
    std::string uploadUrl;

    static std::optional<KSLogUploadUrlModel> modelWithJSONText(const std::string& text);
    // Success code and a non-empty address.
    bool isUsable() const { return code == kSuccessCode && !uploadUrl.empty(); }
};
