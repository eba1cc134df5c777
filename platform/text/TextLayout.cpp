/*
 * Measures and draws styled text by building Pango layouts and keeping them in a cache shared by
 * all threads. Each public call that reaches Pango takes the text lock, asks the cache for a
 * layout matching the text, style and limits, and reads sizes or draws from it before letting the
 * lock go. Entries handed out by the cache must not outlive that lock, since another thread's
 * request may empty the cache. Drawing passes the rectangle's size as the limits and supplies the
 * base colour through cairo, while span colours are part of the layout.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/NeverDestroyed.h"
#include "platform/text/PangoSupport.h"

namespace platform {

namespace {

using text_detail::context;
using text_detail::describe;

constexpr double kUnit = PANGO_SCALE;

// A limit in points as Pango units; none for a length Pango cannot hold (an unbounded size such
// as infinity, a huge one, or not a number) or one that is not positive.
std::optional<int> pangoLimit(double points) {
    // Rounds down so the limit never exceeds what was asked: 100.5 points give 102912 units. The
    // tests below are negated because comparisons with NaN are false, which makes NaN end up as no
    // limit.
    const double units = std::floor(points * kUnit);
    if (!(points > 0) || !(units < static_cast<double>(std::numeric_limits<int>::max()))) return std::nullopt;
    return static_cast<int>(units);
}

// Clamps to 0..1, then adds 0.5 to round to nearest: 0.5 gives 32768, and 2.0 gives 65535.
guint16 channel16(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

// Returns null when the style has no spans; otherwise the caller owns one reference to the list.
PangoAttrList* attributesFor(const std::string& text, const TextStyle& style) {
    if (style.spans.empty()) return nullptr;
    PangoAttrList* list = pango_attr_list_new();
    for (const auto& span : style.spans) {
        // A span that starts at or past the end of the text, or is empty, adds nothing. One that
        // runs over is cut: start 6 and length 10 in a 10-byte text cover bytes 6 to 10.
        if (span.start >= text.size() || span.length == 0) continue;
        guint start = static_cast<guint>(span.start);
        guint end = static_cast<guint>(std::min(text.size(), span.start + span.length));
        auto insert = [&](PangoAttribute* a) {
            a->start_index = start;
            a->end_index = end;
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(list, a);
        };
        if (span.font) {
            PangoFontDescription* d = describe(*span.font);
            insert(pango_attr_font_desc_new(d));
            // The attribute holds its own copy of the description, so this one has to be freed.
            pango_font_description_free(d);
        }
        if (span.color) {
            insert(pango_attr_foreground_new(channel16(span.color->red), channel16(span.color->green),
                                             channel16(span.color->blue)));
            insert(pango_attr_foreground_alpha_new(channel16(span.color->alpha)));
        }
        if (span.underline) insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    return list;
}

bool truncates(LineBreakMode m) {
    return m == LineBreakMode::TruncateHead || m == LineBreakMode::TruncateTail || m == LineBreakMode::TruncateMiddle;
}

// A layout for the text. maxWidth 0 lays each paragraph on one line. heightLimit > 0 lets a
// truncating mode ellipsize the last line that fits in that height.
PangoLayout* makeLayout(const std::string& text, const TextStyle& style, double maxWidth, double heightLimit) {
    // The layout is created on the shared context, so the text lock must be held. The caller owns
    // the reference that is returned.
    PangoLayout* layout = pango_layout_new(context());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoFontDescription* d = describe(style.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    if (PangoAttrList* attrs = attributesFor(text, style)) {
        pango_layout_set_attributes(layout, attrs);
        // The layout keeps its own reference to the list; this drops the one from attributesFor().
        pango_attr_list_unref(attrs);
    }
    // A single clipped line gets no width, so it runs on past the edge instead of wrapping. Pango
    // then has nothing to align it within, which is why draw() places such a line itself.
    bool singleClip = style.lineBreak == LineBreakMode::Clip && style.numberOfLines == 1;
    const auto width = pangoLimit(maxWidth);
    const auto height = pangoLimit(heightLimit);
    if (width && !singleClip) {
        pango_layout_set_width(layout, *width);
        // PANGO_WRAP_WORD_CHAR breaks between words and splits a word just when it does not fit on
        // a line by itself.
        pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        switch (style.alignment) {
            case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
            case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
            case TextAlignment::Justified:
                pango_layout_set_justify(layout, TRUE);
                pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
                break;
            default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        }
        // Truncation needs a limit: a line count or a height. Without one the text wraps whole
        // (Pango would otherwise ellipsize each paragraph into a single line).
        if (truncates(style.lineBreak) && (style.numberOfLines > 0 || height)) {
            pango_layout_set_ellipsize(layout, style.lineBreak == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                               : style.lineBreak == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                                  : PANGO_ELLIPSIZE_END);
            // A line count wins over a height. Pango reads a negative height as a number of lines
            // per paragraph, so -2 allows two lines before the ellipsis, while a positive height
            // is in Pango units.
            if (style.numberOfLines > 0)
                pango_layout_set_height(layout, -style.numberOfLines);
            else
                pango_layout_set_height(layout, *height);
        }
    }
    return layout;
}

// The logical size of the first `lines` lines (all when 0).
Size blockSize(PangoLayout* layout, int lines) {
    PangoRectangle logical;
    int count = pango_layout_get_line_count(layout);
    // No limit, or one the text does not reach, means the extents of the whole layout.
    if (lines <= 0 || lines >= count) {
        pango_layout_get_extents(layout, nullptr, &logical);
        return {logical.width / kUnit, logical.height / kUnit};
    }
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    double width = 0, bottom = 0;
    int i = 0;
    // Takes the widest of the first lines and the bottom edge of the last one visited. With five
    // lines of 20 points and a limit of 2, the height is 40. The count is tested before the
    // iterator moves, so it stops on the last wanted line.
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(it, nullptr, &line);
        width = std::max(width, line.width / kUnit);
        bottom = (line.y + line.height) / kUnit;
    } while (++i < lines && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return {width, bottom};
}

// Layouts kept by everything that shapes them (text, fonts, wrapping, width, height limit; not
// the colour, which drawing sets): a text is measured and shaped once, then drawn and measured
// again from the kept layout. One cache for all threads, used only with text_detail::lock() held,
// like the one pango context its layouts belong to.
class LayoutCache {
public:
    // Holds one reference to the layout, released by clear() and not by the entry itself.
    struct Entry {
        PangoLayout* layout = nullptr;
        std::unordered_map<int, Size> blocks;  // blockSize by line limit
        // Sizes can be remembered because a layout is not changed once makeLayout() has returned
        // it.
        Size block(int lines) {
            auto it = blocks.find(lines);
            if (it != blocks.end()) return it->second;
            return blocks[lines] = blockSize(layout, lines);
        }
    };

    ~LayoutCache() { clear(); }

    // Builds the key in a member buffer, so calls must not overlap. Whatever makeLayout() reads
    // from the style has to be in the key, or two different texts would share a layout. The
    // returned reference survives later insertions but not a clear().
    Entry& get(const std::string& text, const TextStyle& style, double maxWidth, double heightLimit) {
        key_.clear();
        append(text);
        append(style.font.family);
        append(style.font.pointSize);
        append(static_cast<double>(style.font.bold));
        append(static_cast<double>(style.alignment));
        append(static_cast<double>(style.lineBreak));
        append(static_cast<double>(style.numberOfLines));
        append(maxWidth);
        append(heightLimit);
        for (const auto& span : style.spans) {
            append(static_cast<double>(span.start));
            append(static_cast<double>(span.length));
            append(static_cast<double>(span.underline));
            if (span.font) {
                append(span.font->family);
                append(span.font->pointSize);
                append(static_cast<double>(span.font->bold));
            }
            // Span colours belong in the key, unlike the base colour, because attributesFor() puts
            // them into the layout.
            if (span.color) {
                append(span.color->red);
                append(span.color->green);
                append(span.color->blue);
                append(span.color->alpha);
            }
            append(std::string_view("|"));
        }
        auto it = entries_.find(key_);
        if (it != entries_.end()) return it->second;
        // At 4096 entries the whole cache is dropped. This happens before the insertion, so the
        // entry returned below is not affected.
        if (entries_.size() >= kLimit) clear();
        Entry& e = entries_[key_];
        e.layout = makeLayout(text, style, maxWidth, heightLimit);
        return e;
    }

    // Never destroyed: layouts are unreferenced only under the lock, never at exit.
    static LayoutCache& current() {
        static LayoutCache& cache = neverDestroyed([] { return new LayoutCache; });
        return cache;
    }

private:
    static constexpr std::size_t kLimit = 4096;

    // The length goes first, so "ab" followed by "c" and "a" followed by "bc" give different keys.
    void append(std::string_view v) {
        append(static_cast<double>(v.size()));
        key_.append(v);
    }
    // Appends the raw bytes, so values that differ in the last bit get separate layouts and
    // nothing is lost to formatting.
    void append(double v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        key_.append(b, sizeof b);
    }
    void clear() {
        for (auto& [k, e] : entries_) g_object_unref(e.layout);
        entries_.clear();
    }

    std::string key_;
    std::unordered_map<std::string, Entry> entries_;
};

TextStyle plain(const Font& font, LineBreakMode mode) {
    TextStyle s;
    s.font = font;
    s.lineBreak = mode;
    s.alignment = TextAlignment::Left;
    return s;
}

}  // namespace

Size TextLayout::size(const std::string& text, const Font& font, double maxWidth) {
    return size(text, plain(font, LineBreakMode::WordWrap), maxWidth);
}

Size TextLayout::size(const std::string& text, const Font& font, Size limit, LineBreakMode mode) {
    // Clip is measured as word wrap. A truncating mode is kept, and since plain() leaves the line
    // count at 0, the limit's height decides where the ellipsis goes.
    TextStyle s = plain(font, mode == LineBreakMode::CharWrap ? LineBreakMode::CharWrap : LineBreakMode::WordWrap);
    if (truncates(mode)) s.lineBreak = mode;
    auto held = text_detail::lock();
    Size out = LayoutCache::current().get(text, s, limit.width, limit.height).block(0);
    // A text of 100 points under a height limit of 50 reports 50; a dimension of 0 is left uncut.
    if (limit.width > 0) out.width = std::min(out.width, limit.width);
    if (limit.height > 0) out.height = std::min(out.height, limit.height);
    return out;
}

Size TextLayout::size(const std::string& text, const TextStyle& style, double maxWidth) {
    TextStyle s = style;
    s.alignment = TextAlignment::Left;  // measure the lines themselves, not their placement
    auto held = text_detail::lock();
    // Wrapped text is laid out whole and then measured up to the line limit; truncating modes
    // already have the limit in the layout when a width is set.
    Size out = LayoutCache::current().get(text, s, maxWidth, 0).block(style.numberOfLines);
    if (maxWidth > 0) out.width = std::min(out.width, maxWidth);
    return out;
}

int TextLayout::lineCount(const std::string& text, const TextStyle& style, double maxWidth) {
    TextStyle s = style;
    // With the line limit removed, a one-line Clip style wraps here too, so a text that needs five
    // lines reports 5 whatever its style allows. Turning truncating modes into word wrap lets them
    // share that layout.
    s.numberOfLines = 0;
    if (truncates(s.lineBreak)) s.lineBreak = LineBreakMode::WordWrap;
    auto held = text_detail::lock();
    return pango_layout_get_line_count(LayoutCache::current().get(text, s, maxWidth, 0).layout);
}

void TextLayout::draw(_cairo* cr, const std::string& text, const TextStyle& style, const Rect& rect,
                      bool centerVertically) {
    if (!cr || text.empty() || rect.width() <= 0 || rect.height() <= 0) return;
    auto held = text_detail::lock();
    LayoutCache::Entry& laid = LayoutCache::current().get(text, style, rect.width(), rect.height());
    PangoLayout* layout = laid.layout;
    Size block = laid.block(style.numberOfLines);
    // Whole lines that fit the rectangle when the text is not ellipsized to it.
    double shownHeight = std::min(block.height, rect.height());
    double y = rect.y();
    // A block of 20 points in a rectangle 44 high starts 12 points down. A block taller than the
    // rectangle starts at its top, because shownHeight is capped.
    if (centerVertically) y += (rect.height() - shownHeight) / 2;
    double x = rect.x();
    bool singleClip = style.lineBreak == LineBreakMode::Clip && style.numberOfLines == 1;
    if (singleClip) {
        // The layout has no width here, so alignment is done by hand. A centred line of 120 points
        // in a rectangle of 100 starts at -10 and loses 10 points on each side to the clip.
        if (style.alignment == TextAlignment::Center)
            x += (rect.width() - block.width) / 2;
        else if (style.alignment == TextAlignment::Right)
            x += rect.width() - block.width;
    }
    cairo_save(cr);
    // Pango draws the layout's lines regardless of a wrapped style's line limit. Clipping to the
    // block's height is what hides the lines past numberOfLines.
    cairo_rectangle(cr, rect.x(), std::max(rect.y(), y), rect.width(), std::min(rect.height(), block.height));
    cairo_clip(cr);
    // Applies to text without a span colour, and is set per draw so that one cached layout serves
    // any base colour.
    cairo_set_source_rgba(cr, style.color.red, style.color.green, style.color.blue, style.color.alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // Drops the clip and the source colour, leaving the caller's context as it was.
    cairo_restore(cr);
}

}  // namespace platform
