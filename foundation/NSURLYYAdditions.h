#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace NSURLYYAdditions {

// The URL's query as a dictionary of texts: items split on "&", each a pair only when it has
// exactly one "="; keys as written, values unescaped (UTF-8); an item that is not a pair or
// whose value does not unescape is skipped; a later key replaces an earlier one.
// Nothing when the URL has no query.
std::optional<nlohmann::json> queryDictionary(std::string_view url);

}  // namespace NSURLYYAdditions
