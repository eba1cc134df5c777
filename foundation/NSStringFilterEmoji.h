#pragma once
#include <string_view>

namespace NSStringFilterEmoji {

// Whether any composed character sequence of the text is an emoji: a supplementary
// character from U+1D000 to U+1F77F, a keycap sequence (second unit U+20E3), or one of the
// symbol ranges and marks of the Basic Multilingual Plane the phone's keyboards offer.
bool containsEmoji(std::string_view text);

}  // namespace NSStringFilterEmoji
