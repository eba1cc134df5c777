#pragma once
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/text/Font.h"
#include "platform/ui/Picture.h"

// Text measurement and picture scaling used across the screens.

// The height of one line of "测试Aa" in the system font (bold or regular) of a size.
double systemFontLineHeight(bool bold, double size);
// The text on one line in the font; a zero size for no text.
platform::Size textSizeWithFont(const std::optional<std::string>& text, const platform::Font& font);
// The picture drawn to fill a size (scale 1); nothing for no picture.
platform::PicturePtr imageScaledToSize(const platform::PicturePtr& image, platform::Size size);
// The text laid out within a width (unlimited height), from the top-left of its lines.
platform::Rect textBoundingRectWithFont(const std::string& text, const platform::Font& font, double maxWidth);
