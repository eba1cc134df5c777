/*
 * Formats byte counts, reads file sizes and measures one-line labels; both label methods share one
 * helper and differ only in the margin they pass.
 */
#include "foundation/KSFileUtilPlus.h"

#include <sys/stat.h>

#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/text/TextLayout.h"

namespace {
// The text measured as a single line, plus a margin in fractions of the screen.
platform::Size oneLineSizeWithMargin(const platform::Font& font, const std::string& text, double widthShare,
                                     double heightShare) {
    platform::Size s = platform::TextLayout::size(text, font, 0);
    platform::Size screen = platform::Screen::bounds();
    // On a screen 414 points wide a share of 30 / 414 adds 30 points to the width; on one 207 wide
    // it adds 15.
    return {s.width + screen.width * widthShare, s.height + screen.height * heightShare};
}
}  // namespace

std::string KSFileUtilPlus::formatByteCount(std::int64_t byteCount) {
    return platform::NumberFormatter::byteCount(byteCount);
}

platform::Size KSFileUtilPlus::sizeWithFont(const platform::Font& font, const std::string& text) {
    return oneLineSizeWithMargin(font, text, 30.0 / 414.0, 10.0 / 736.0);
}

platform::Size KSFileUtilPlus::truelySizeWithFont(const platform::Font& font, const std::string& text) {
    return oneLineSizeWithMargin(font, text, 1.0 / 414.0, 1.0 / 736.0);
}

std::uint64_t KSFileUtilPlus::fileSizeAtPath(const std::string& path) {
    struct stat st {};
    // Any failure of stat gives 0, so a result of 0 doesn't tell an empty file from one that can't
    // be reached.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}
