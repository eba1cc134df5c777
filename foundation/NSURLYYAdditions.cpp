/*
 * Reads a URL's query into a JSON object by cutting the text at "#", then "?", then "&" and "=".
 */
#include "foundation/NSURLYYAdditions.h"

#include "foundation/NSStringAddition.h"
#include "platform/Strings.h"

namespace NSURLYYAdditions {

std::optional<nlohmann::json> queryDictionary(std::string_view url) {
    // The fragment goes first, so a "?" behind "#" does not start a query. Without "#", find gives
    // npos and the whole URL stays.
    std::string_view beforeFragment = url.substr(0, url.find('#'));
    std::size_t mark = beforeFragment.find('?');
    if (mark == std::string_view::npos) return std::nullopt;
    std::string_view query = beforeFragment.substr(mark + 1);
    nlohmann::json out = nlohmann::json::object();
    for (std::string_view item : platform::Strings::split(query, "&")) {
        auto pair = platform::Strings::split(item, "=");
        if (pair.size() != 2) continue;
        auto value = NSStringAddition::URLDecodedString(pair[1]);
        if (!value) continue;
        out[std::string(pair[0])] = *value;
    }
    return out;
}

}  // namespace NSURLYYAdditions
