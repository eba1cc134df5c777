#pragma once
#include <optional>
#include <string_view>

namespace NSStringKSMothedExpand {

// Whether `part` occurs in the text (literal, case-sensitive); false for no part.
bool containsString(std::string_view text, std::optional<std::string_view> part);

}  // namespace NSStringKSMothedExpand
