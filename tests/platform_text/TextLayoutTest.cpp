#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

using platform::Font;
using platform::LineBreakMode;
using platform::Size;
using platform::TextLayout;
using platform::TextStyle;

TEST(FontTest, SystemFontsAndNamedFonts) {
    Font f = Font::systemFont(15);
    EXPECT_EQ(f.family, "DejaVu Sans");
    EXPECT_FALSE(f.bold);
    EXPECT_TRUE(Font::boldSystemFont(15).bold);
    EXPECT_GT(f.lineHeight(), 15.0);
    EXPECT_LT(f.lineHeight(), 15.0 * 1.5);
    EXPECT_NEAR(f.ascender() + f.descender(), f.lineHeight(), 1e-9);

    auto helv = Font::named("Helvetica-Bold", 18);
    ASSERT_TRUE(helv);
    EXPECT_EQ(helv->family, "DejaVu Sans");
    EXPECT_TRUE(helv->bold);
    EXPECT_EQ(helv->pointSize, 18);
    auto mono = Font::named("DejaVuSansMono", 12);
    ASSERT_TRUE(mono);
    EXPECT_FALSE(mono->bold);
    // A font the machine does not have answers nothing; the caller falls back.
    EXPECT_FALSE(Font::named("DINCond-Regular", 18));
    EXPECT_FALSE(Font::named("", 18));
}

TEST(TextLayoutTest, OneLineSizesFollowTheFont) {
    Font f = Font::systemFont(15);
    Size empty = TextLayout::size("", f);
    EXPECT_EQ(empty.width, 0);
    EXPECT_NEAR(empty.height, f.lineHeight(), 0.01);

    Size a = TextLayout::size("Hello", f);
    Size b = TextLayout::size("Hello", Font::systemFont(30));
    EXPECT_GT(a.width, 20);
    EXPECT_NEAR(b.width, 2 * a.width, 0.5);  // unhinted metrics scale linearly
    EXPECT_NEAR(a.height, f.lineHeight(), 0.01);
    EXPECT_GT(TextLayout::size("Hello", Font::boldSystemFont(15)).width, a.width);
    // Fractional, not rounded to pixels.
    EXPECT_NE(a.width, std::floor(a.width));
}

TEST(TextLayoutTest, ChineseAndKoreanHaveGlyphsFromTheFallbackFont) {
    Font f = Font::systemFont(20);
    // Full-width ideographs and syllables are one em each in the CJK font.
    EXPECT_NEAR(TextLayout::size("测试", f).width, 40, 1.0);
    EXPECT_NEAR(TextLayout::size("연결", f).width, 40, 2.0);
    Size mixed = TextLayout::size("测试Aa", f);
    EXPECT_GT(mixed.width, 40);
    EXPECT_GE(mixed.height, f.lineHeight());
}

TEST(TextLayoutTest, WrappingAndLimits) {
    Font f = Font::systemFont(15);
    std::string text = "a toast text that is long enough to wrap over several lines of the box";
    Size one = TextLayout::size(text, f);
    Size wrapped = TextLayout::size(text, f, 120);
    EXPECT_LE(wrapped.width, 120);
    int lines = static_cast<int>(std::round(wrapped.height / f.lineHeight()));
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(wrapped.height, lines * f.lineHeight(), 0.5);
    EXPECT_GT(one.width, 300);

    // Height cut at the limit (the toast's 70 points).
    Size cut = TextLayout::size(text + text + text, f, Size{120, 70}, LineBreakMode::WordWrap);
    EXPECT_EQ(cut.height, 70);
    EXPECT_LE(cut.width, 120);
    // A short text within the limit keeps its own size.
    Size shortText = TextLayout::size("ok", f, Size{120, 70}, LineBreakMode::WordWrap);
    EXPECT_NEAR(shortText.width, TextLayout::size("ok", f).width, 1e-9);

    // A styled text keeps at most numberOfLines lines.
    TextStyle style;
    style.font = f;
    style.numberOfLines = 2;
    style.lineBreak = LineBreakMode::TruncateTail;
    Size two = TextLayout::size(text, style, 120);
    EXPECT_NEAR(two.height, 2 * f.lineHeight(), 0.5);
    style.lineBreak = LineBreakMode::WordWrap;
    EXPECT_NEAR(TextLayout::size(text, style, 120).height, 2 * f.lineHeight(), 0.5);
    EXPECT_EQ(TextLayout::lineCount(text, style, 120), lines);

    // With no line count, a truncating style (a label's default) still wraps the whole text:
    // there is nothing to truncate to.
    style.numberOfLines = 0;
    for (auto mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead, LineBreakMode::TruncateMiddle}) {
        style.lineBreak = mode;
        EXPECT_NEAR(TextLayout::size(text, style, 120).height, lines * f.lineHeight(), 0.5);
    }

    // An unbounded limit (a button sized to its title measures with infinite room) is no limit.
    const double endless = std::numeric_limits<double>::infinity();
    for (const Size limit : {Size{endless, endless}, Size{1e12, 1e12}, Size{endless, 70}}) {
        const Size free = TextLayout::size(text, f, limit, LineBreakMode::TruncateTail);
        EXPECT_NEAR(free.width, one.width, 1e-9) << limit.width << " x " << limit.height;
        EXPECT_NEAR(free.height, one.height, 1e-9) << limit.width << " x " << limit.height;
    }
}

TEST(TextLayoutTest, MeasuresOnAnyThread) {
    Size here = TextLayout::size("thread", Font::systemFont(13));
    // Short-lived threads measuring at the same time, each with a font of its own size.
    std::vector<Size> there(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < there.size(); ++i)
        threads.emplace_back([&, i] { there[i] = TextLayout::size("thread", Font::systemFont(13 + double(i))); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(there[0], here);
    for (std::size_t i = 1; i < there.size(); ++i) EXPECT_GT(there[i].width, there[i - 1].width);
}

TEST(TextLayoutTest, DrawsInsideItsRectangleOnly) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    TextStyle style;
    style.font = Font::boldSystemFont(20);
    style.color = platform::Color::blackColor();
    style.alignment = platform::TextAlignment::Center;
    TextLayout::draw(cr, "WWWW", style, platform::Rect(50, 30, 100, 40), true);
    cairo_surface_flush(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            bool dark = px[y * stride + x * 4 + 1] < 128;
            bool in = x >= 50 && x < 150 && y >= 30 && y < 70;
            (in ? inside : outside) += dark;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
