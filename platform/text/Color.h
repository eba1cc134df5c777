#pragma once
#include <cstdint>

namespace platform {

// A colour with straight (not premultiplied) components from 0 to 1. Like the phone's colours
// it remembers its form: a grey level with alpha (two components) or red, green, blue and
// alpha (four); some of the app's helpers answer differently for the two forms.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool grey = false;

    static constexpr Color rgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a, false}; }
    // Components 0-255, alpha 0-1.
    static constexpr Color rgb255(int r, int g, int b, double a = 1.0) {
        return {r / 255.0, g / 255.0, b / 255.0, a, false};
    }
    static constexpr Color white(double level, double a = 1.0) { return {level, level, level, a, true}; }

    // The named colours of the phone's palette, in their forms there.
    static constexpr Color clearColor() { return white(0, 0); }
    static constexpr Color blackColor() { return white(0, 1); }
    static constexpr Color whiteColor() { return white(1, 1); }
    static constexpr Color lightGrayColor() { return white(2.0 / 3.0, 1); }
    static constexpr Color grayColor() { return white(0.5, 1); }
    static constexpr Color darkGrayColor() { return white(1.0 / 3.0, 1); }
    static constexpr Color redColor() { return rgb(1, 0, 0); }
    static constexpr Color greenColor() { return rgb(0, 1, 0); }
    static constexpr Color blueColor() { return rgb(0, 0, 1); }
    static constexpr Color yellowColor() { return rgb(1, 1, 0); }
    static constexpr Color orangeColor() { return rgb(1, 0.5, 0); }
    static constexpr Color magentaColor() { return rgb(1, 0, 1); }

    int componentCount() const { return grey ? 2 : 4; }
    bool isClear() const { return alpha <= 0; }
    Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    // Components as bytes (rounded), for comparing with rendered pixels.
    std::uint8_t r8() const { return byte(red); }
    std::uint8_t g8() const { return byte(green); }
    std::uint8_t b8() const { return byte(blue); }
    std::uint8_t a8() const { return byte(alpha); }

    bool operator==(const Color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }

private:
    static constexpr std::uint8_t byte(double v) {
        return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0 + 0.5);
    }
};

}  // namespace platform
