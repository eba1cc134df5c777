/*
 * Converts between integer colour channels, or one packed number, and fractional colour
 * components.
 */
#include "foundation/ui/UIColorAddition.h"

namespace UIColorAddition {

platform::Color red(int r, int g, int b, double alpha) {
    auto c = [](int v) { return static_cast<double>(static_cast<float>(v) / 255.0f); };
    return platform::Color::rgb(c(r), c(g), c(b), alpha);
}

std::optional<std::array<int, 3>> convertColorToRBG(const platform::Color& color) {
    if (color.componentCount() != 4) return std::nullopt;
    // The cast drops the fraction, so 0.5 gives 127 (127.5 cut).
    return std::array<int, 3>{static_cast<int>(color.red * 255), static_cast<int>(color.green * 255),
                              static_cast<int>(color.blue * 255)};
}

platform::Color convertHexColorToUIColor(std::uint32_t hex) {
    // 0xFF8000 splits into 255, 128 and 0; bits above the lowest 24 are ignored.
    return platform::Color::rgb(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1.0);
}

}  // namespace UIColorAddition
