#pragma once
#include <string>

#include "platform/text/Color.h"

// Colours from hexadecimal text.
namespace UIColorYYAdditions {

// "#FF8000" or "FF8000" (every "#" removed when the text begins with one); characters after
// the sixth are ignored; fewer than six give opaque black. A pair that is not hexadecimal
// reads as far as its hexadecimal digits go (none: 0).
platform::Color colorWithHexString(const std::string& text);
platform::Color colorWithHexString(const std::string& text, float alpha);

}  // namespace UIColorYYAdditions
