#pragma once
#include <optional>
#include <string>

namespace platform {

// A font by family, size in points and weight. The system font is DejaVu Sans; characters it
// lacks (Chinese, Korean) come from the installed CJK font through fontconfig's fallback.
struct Font {
    std::string family;
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // A font by the name the phone knows it ("Helvetica", "Helvetica-Bold", "DejaVuSans-Bold"):
    // a "-Bold" suffix asks for the bold weight; the phone's stock families map to the system
    // family. Nothing when no installed family answers the name (callers fall back themselves).
    static std::optional<Font> named(const std::string& name, double size);
    static const std::string& systemFamily();

    Font withSize(double size) const {
        Font f = *this;
        f.pointSize = size;
        return f;
    }

    // Metrics in points: the distance from the top of a line to its baseline, from the
    // baseline to the bottom, and the height of one line.
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

}  // namespace platform
