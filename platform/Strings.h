#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splitting, joining and replacing in texts, as the phone's string class does them.
class Strings {
public:
    // The parts between separators, empty ones included: "a..b" gives "a", "", "b"; an empty
    // text gives one empty part. An empty separator gives the text whole.
    static std::vector<std::string_view> split(std::string_view text, std::string_view separator);
    static std::string join(const std::vector<std::string_view>& parts, std::string_view separator);
    // Every occurrence of `from` (not empty) replaced by `to`, left to right.
    static std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
    // Order of two texts in which runs of digits compare by value ("V-0.8.10" after "V-0.08.002",
    // "10:05" after "9:05"): -1, 0 or 1. Other characters compare by byte.
    static int compareNumeric(std::string_view a, std::string_view b);
    // The text with its ASCII letters lower-cased (other bytes as they are).
    static std::string lowercasedAscii(std::string_view text);
    // The text without the blanks at its ends: spaces, tabs, carriage returns and line feeds
    // (what the camera's and the web's texts pad with); a view into `text`.
    static std::string_view trimmed(std::string_view text);
};

}  // namespace platform
