#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/Data.h"
#include "platform/Geometry.h"

namespace platform {
struct Font;
enum class LineBreakMode;
}

// Text encodings, digests and measures on UTF-8 strings. Encodings are named as ICU names
// them ("UTF-8", "ISO-8859-1", "GBK"...). No operation reports an error: each answers a
// defined default instead.
namespace NSStringYYAdditions {

// Base64 (standard alphabet, "=" padding, no line breaks) of the data.
std::string stringFromBase64WithData(const platform::Data& data);
// Percent-escapes every character but ASCII letters, digits and "-._~", the bytes taken in
// the given encoding; "" when the text has no form in that encoding.
std::string urlEncodeUsingEncoding(std::string_view text, const std::string& encoding);
std::string urlEncodeWithEncodingUTF8(std::string_view text);
// Turns "\uXXXX" escapes (and the other escapes of a quoted property-list text) into
// characters; nothing when the text is not a readable escaped text.
std::optional<std::string> unicodeDecodeString(std::string_view text);
// MD5 of the text's UTF-8 bytes up to the first zero byte, 32 lower-case hex digits;
// nothing for an empty text.
std::optional<std::string> stringFromMD5(std::string_view text);
// Base64 of the text's UTF-8 bytes (it encodes; it does not decode).
std::string stringFromBase64(std::string_view text);
// The text without white space and line breaks at either end.
std::string trim(std::string_view text);
// Whether `part` occurs in the text (literal, case-sensitive); false for no part.
bool containWithString(std::string_view text, std::optional<std::string_view> part);
// The text's number in the locale's decimal style with exactly `digits` fraction digits
// (2 for moneyFormat); a text that is not a number formats as 0.
std::string moneyFormat(std::string_view text);
std::string moneyFormatWithFractionDigits(std::string_view text, int digits);
// The size of the text in one font within `size` with the line-break mode: wrapping modes
// wrap within the width, truncating and clipping modes keep one line.
platform::Size yySizeWithFont(std::string_view text, const platform::Font& font, platform::Size size,
                              platform::LineBreakMode lineBreakMode);

}  // namespace NSStringYYAdditions
