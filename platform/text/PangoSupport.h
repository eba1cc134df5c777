#pragma once
// Private to platform_text: the per-thread pango context and font descriptions.
#include <pango/pangocairo.h>

#include "platform/text/Font.h"

namespace platform::text_detail {

// This thread's pango context: 1 unit = 1 point, metrics and outlines not hinted.
PangoContext* context();

// A font description for a Font (absolute size in points). The caller frees it.
PangoFontDescription* describe(const Font& font);

}  // namespace platform::text_detail
