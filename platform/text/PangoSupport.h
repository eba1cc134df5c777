#pragma once
// Private to platform_text: the one pango context and font descriptions.
#include <pango/pangocairo.h>

#include <mutex>

#include "platform/text/Font.h"

namespace platform::text_detail {

// Pango's font map and context are not safe to use from two threads at once. A font map per
// thread is no way out: pango's own font-sorting threads keep references to a map, so a map
// made for a short-lived thread is torn down, with its fonts, on one of those threads while
// the measuring thread's writes to them are its last. So there is one font map for the process,
// never freed, and every use of pango holds this lock.
std::unique_lock<std::mutex> lock();

// The process's pango context: 1 unit = 1 point, metrics and outlines not hinted. Only with
// lock() held.
PangoContext* context();

// A font description for a Font (absolute size in points). The caller frees it.
PangoFontDescription* describe(const Font& font);

}  // namespace platform::text_detail
