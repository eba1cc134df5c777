#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "platform/text/Color.h"

// Colours from and to 0-255 components.
namespace UIColorAddition {

// Red, green and blue 0-255 (each divided by 255 in single precision), alpha 0-1 unchanged.
platform::Color red(int r, int g, int b, double alpha);
// The 0-255 components (truncated) of a red-green-blue colour; nothing for a grey one.
std::optional<std::array<int, 3>> convertColorToRBG(const platform::Color& color);
// 0xRRGGBB, opaque.
platform::Color convertHexColorToUIColor(std::uint32_t hex);

}  // namespace UIColorAddition
