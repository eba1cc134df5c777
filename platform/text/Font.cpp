/*
 * Resolves font names to a family, turns fonts into Pango descriptions and reads line metrics from
 * a single Pango context that lives as long as the process. A name is tried against a fixed list
 * of stock names first, then against a cached set of installed families. One mutex guards the
 * context. The first family listing and the metric methods take it themselves, and it is not
 * recursive, so code that already holds it must not call them.
 */
#include "platform/text/Font.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

#include "platform/NeverDestroyed.h"
#include "platform/text/PangoSupport.h"

namespace platform {

namespace text_detail {

namespace {

struct Shared {
    PangoFontMap* map = nullptr;
    PangoContext* ctx = nullptr;
    Shared() {
        map = pango_cairo_font_map_new();
        ctx = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        // With metric and outline hinting off, advances and heights keep their fractions instead
        // of snapping to whole pixels.
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, opts);
        cairo_font_options_destroy(opts);
        pango_cairo_context_set_resolution(ctx, 72.0);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
    }
    // Never destroyed: pango's sorting threads may still hold the map at exit.
};

std::mutex pangoMutex;

}  // namespace

std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(pangoMutex); }

PangoContext* context() {
    static Shared& shared = platform::neverDestroyed([] { return new Shared; });
    return shared.ctx;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.empty() ? Font::systemFamily().c_str() : font.family.c_str());
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // A zero, negative or NaN size becomes 1, so Pango gets a positive size. An absolute size
    // skips resolution scaling: 17 points become 17 * 1024 = 17408 Pango units.
    double size = font.pointSize > 0 ? font.pointSize : 1.0;
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

}  // namespace text_detail

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values, which the bytes of a UTF-8 name can be as plain
    // char, hence the unsigned parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Installed families, lower-cased, listed once.
const std::set<std::string>& installedFamilies() {
    // The first call builds the set under the Pango lock; later calls return it without locking,
    // so a family installed afterwards is not seen.
    static std::set<std::string> families = [] {
        std::set<std::string> out;
        PangoFontFamily** list = nullptr;
        int n = 0;
        auto held = text_detail::lock();
        pango_context_list_families(text_detail::context(), &list, &n);
        for (int i = 0; i < n; ++i) out.insert(lower(pango_font_family_get_name(list[i])));
        // Frees just the array; the families it points to belong to the font map.
        g_free(list);
        return out;
    }();
    return families;
}

struct Metrics {
    double ascent, descent;
};

Metrics metricsOf(const Font& font) {
    // describe() does not touch the shared context, so it can run before the lock is taken.
    PangoFontDescription* d = text_detail::describe(font);
    auto held = text_detail::lock();
    PangoFontMetrics* m = pango_context_get_metrics(text_detail::context(), d, nullptr);
    Metrics out{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
                pango_font_metrics_get_descent(m) / double(PANGO_SCALE)};
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return out;
}

}  // namespace

const std::string& Font::systemFamily() {
    static const std::string family = "DejaVu Sans";
    return family;
}

Font Font::systemFont(double size) { return Font{systemFamily(), size, false}; }
Font Font::boldSystemFont(double size) { return Font{systemFamily(), size, true}; }

std::optional<Font> Font::named(const std::string& name, double size) {
    if (name.empty()) return std::nullopt;
    std::string base = name;
    bool bold = false;
    // "DejaVuSans-Bold" becomes "DejaVuSans" with bold set. The size test is strict, so a name
    // that is nothing but a suffix stays whole rather than becoming empty.
    for (const char* suffix : {"-Bold", "-bold", " Bold"}) {
        std::string s(suffix);
        if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) {
            base.erase(base.size() - s.size());
            bold = true;
            break;
        }
    }
    // Runs after the bold pass, so "X-Roman-Bold" loses both suffixes, while "X-Bold-Roman" loses
    // just "-Roman" and is not marked bold.
    for (const char* suffix : {"-Regular", "-Roman", "-Book"}) {
        std::string s(suffix);
        if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) {
            base.erase(base.size() - s.size());
            break;
        }
    }
    static const std::set<std::string> stock = {"helvetica", "helveticaneue", "helvetica neue", "arial",
                                                ".sfuitext", ".sf ui text", "system"};
    std::string key = lower(base);
    // Stock names are answered before the installed families are looked at, so "Arial" gives the
    // system family even where Arial is installed.
    if (stock.count(key)) return Font{systemFamily(), size, bold};
    const auto& families = installedFamilies();
    if (families.count(key)) {
        // Keep the installed spelling, found case-insensitively.
        return Font{base, size, bold};
    }
    // Postscript-style names without spaces ("DejaVuSans").
    for (const auto& f : families) {
        // "dejavu sans" squeezes to "dejavusans", which matches the key of "DejaVuSans"; the font
        // then carries the listed name with its space, in lower case.
        std::string squeezed;
        for (char c : f)
            if (c != ' ') squeezed += c;
        if (squeezed == key) return Font{f, size, bold};
    }
    return std::nullopt;
}

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
double Font::lineHeight() const {
    // One call fetches both values, so the lock is taken and the metrics are loaded once.
    Metrics m = metricsOf(*this);
    return m.ascent + m.descent;
}

}  // namespace platform

