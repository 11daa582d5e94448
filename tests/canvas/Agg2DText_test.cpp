// Measuring and drawing Unicode text with the drawing surface and the shared fonts.

#include "canvas/Agg2D.h"
#include "canvas/FontEngineFreetype.h"
#include "support/SurfaceTestSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using SurfaceTest::Bgra;
using SurfaceTest::Canvas;
using SurfaceTest::utf32;

namespace {

// Background colour of every canvas here: c.fill resets to it, countNot counts ink as the pixels
// that differ from it, and inkBox bounds those pixels.
const Bgra kTextWhite{255, 255, 255, 255};
const char* const kSans = "DejaVuSans.ttf";
const char* const kUnifont = "unifont-6.3.20131020.ttf";

class Agg2DText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test needs both fonts, so the whole fixture is skipped rather than failed when the
        // fonts directory does not hold them.
        if (!SurfaceTest::fileExists(SurfaceTest::fontPath(kSans)) ||
            !SurfaceTest::fileExists(SurfaceTest::fontPath(kUnifont))) {
            GTEST_SKIP() << "fonts directory not provided: " << SurfaceTest::fontPath("");
        }
    }

    // As the paints use it: y axis down, vector glyphs, fill only.
    static void prepare(Agg2D& gr, const char* file, double height,
                        Agg2D::FontCacheType cache = Agg2D::VectorFontCache)
    {
        gr.flipText(true);
        gr.font(SurfaceTest::fontPath(file).c_str(), height, false, false, cache);
        gr.noLine();
        gr.fillColor(0, 0, 0, 255);
    }
};

} // namespace

// The expected kerning comes from a separate FreeType engine set up like prepare (same file,
// flipped y, height 20), so its kx is in the same units as textWidth.
TEST_F(Agg2DText, WidthIsTheSumOfAdvancesAndKerning)
{
    Canvas c(8, 8);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 20);
    // An empty string measures exactly zero, not a side bearing.
    EXPECT_EQ(gr.textWidth({}), 0.0);
    EXPECT_EQ(gr.fontHeight(), 20.0);

    FontEngineFreetype engine;
    ASSERT_TRUE(engine.load_font(SurfaceTest::fontPath(kSans).c_str(), 0, agg::glyph_ren_outline));
    engine.flip_y(true);
    engine.height(20);
    ASSERT_TRUE(engine.prepare_glyph('A'));
    const unsigned a = engine.glyph_index();
    ASSERT_TRUE(engine.prepare_glyph('V'));
    const unsigned v = engine.glyph_index();
    double kx = 0;
    double ky = 0;
    engine.add_kerning(a, v, &kx, &ky);
    // A negative kx pulls V toward A, so "AV" must come out narrower than the two widths added.
    EXPECT_LT(kx, 0.0) << "the font kerns A and V";

    const double wa = gr.textWidth(utf32("A"));
    const double wv = gr.textWidth(utf32("V"));
    EXPECT_GT(wa, 5.0);
    EXPECT_DOUBLE_EQ(gr.textWidth(utf32("AV")), wa + wv + kx);
    // Characters the font lacks take the width of its missing-glyph shape and kern with
    // nothing.
    const double missing = gr.textWidth({0x4E2D});
    EXPECT_GT(missing, 5.0);
    // Each missing glyph breaks the A–V pair, so no kx term appears in the sum.
    EXPECT_DOUBLE_EQ(gr.textWidth({0x4E2D, 'A', 0x4E2D, 'V'}), missing + wa + missing + wv);

    gr.setFontHeight(40);
    EXPECT_EQ(gr.fontHeight(), 40.0);
    // The lambda measures at height 20 and then restores 40. Whichever argument is evaluated
    // first, the left width is therefore taken at 40, and doubling the size should double it
    // within 3 units.
    EXPECT_NEAR(gr.textWidth(utf32("Hamburg")), 2.0 * [&] {
        gr.setFontHeight(20);
        const double w = gr.textWidth(utf32("Hamburg"));
        gr.setFontHeight(40);
        return w;
    }(), 3.0);
}

// Bounds for one script sample. minWidth and maxWidth limit textWidth, and a maxWidth of 0 means
// nothing may be drawn at all.
struct ScriptCase {
    const char* name;
    const char* font;
    double height;
    const char* text;
    double minWidth;
    double maxWidth;
};

class Agg2DScripts : public Agg2DText, public ::testing::WithParamInterface<ScriptCase> {
};

// Checks that the string is measured within the case bounds and that its drawn ink matches that
// measure, with the baseline at y 40.
TEST_P(Agg2DScripts, MeasuredWidthMatchesTheDrawnInk)
{
    const ScriptCase& sc = GetParam();
    Canvas c(240, 60);
    Agg2D& gr = c.gr();
    prepare(gr, sc.font, sc.height);
    const std::vector<unsigned int> text = utf32(sc.text);
    const double width = gr.textWidth(text);
    EXPECT_GE(width, sc.minWidth);
    EXPECT_LE(width, sc.maxWidth);

    gr.text(20, 40, text);
    int x1, y1, x2, y2;
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // With a zero maxWidth the canvas must stay blank, and the ink box checks below would be
    // meaningless.
    if (sc.maxWidth == 0.0) {
        EXPECT_EQ(c.countNot(kTextWhite), 0u);
        return;
    }
    ASSERT_LE(x1, x2) << "nothing drawn";
    // x2 + 1 - x1 counts inclusive pixels. The tolerance scales with size to allow for side
    // bearings: 6 px at height 20.
    EXPECT_NEAR(x2 + 1 - x1, width, sc.height * 0.3);
    EXPECT_NEAR(x1, 20, sc.height * 0.2);
    EXPECT_LE(y2, 40 + sc.height * 0.3); // descenders only below the baseline
    // The ink may rise at most 1.2 em above the baseline: row 16 at height 20.
    EXPECT_GE(y1, 40 - sc.height * 1.2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agg2DScripts,
    ::testing::Values(ScriptCase{"Latin", kSans, 20, "Hamburg Straße", 100, 180},
                      ScriptCase{"Cyrillic", kSans, 20, "Москва", 50, 110},
                      ScriptCase{"Greek", kSans, 20, "Αθήνα", 40, 100},
                      // Unifont draws CJK full width: one em per character.
                      ScriptCase{"ChineseWithUnifont", kUnifont, 16, "北京市", 47, 49},
                      ScriptCase{"JapaneseWithUnifont", kUnifont, 16, "東京タワー", 79, 81},
                      // Without the glyphs, three of the font's missing-glyph boxes.
                      ScriptCase{"ChineseWithoutGlyphs", kSans, 20, "北京市", 30, 42}),
    [](const ::testing::TestParamInfo<ScriptCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Agg2DText, CombiningMarksAddNoWidthAndDrawOverTheirBase)
{
    Canvas c(80, 60);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 24);
    const std::vector<unsigned int> plain = utf32("e");
    const std::vector<unsigned int> accented = utf32("e\xCC\x81"); // e + combining acute accent
    // utf32 decodes the two-byte UTF-8 sequence of U+0301 into one code point, so the text is e
    // plus one mark.
    ASSERT_EQ(accented.size(), 2u);
    EXPECT_DOUBLE_EQ(gr.textWidth(accented), gr.textWidth(plain));

    gr.text(20, 40, plain);
    int px1, py1, px2, py2;
    c.inkBox(kTextWhite, px1, py1, px2, py2);
    // The canvas is cleared between draws so that the second ink box sees only the accented e.
    c.fill(kTextWhite);
    gr.text(20, 40, accented);
    int ax1, ay1, ax2, ay2;
    c.inkBox(kTextWhite, ax1, ay1, ax2, ay2);
    EXPECT_LT(ay1, py1 - 2); // the accent sits above the e
    // The accent adds ink only above, so the bottom row is unchanged, while the horizontal checks
    // leave the mark a few pixels of overhang.
    EXPECT_EQ(ay2, py2);
    EXPECT_GE(ax1, px1 - 2);
    EXPECT_LE(ax2, px2 + 4);
}

TEST_F(Agg2DText, AlignmentPlacesTheStringAroundTheAnchor)
{
    Canvas c(200, 80);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 20);
    const std::vector<unsigned int> text = utf32("HHHH");
    const double width = gr.textWidth(text);
    int x1, y1, x2, y2;

    gr.textAlignment(Agg2D::AlignCenter, Agg2D::AlignBottom);
    gr.text(100, 40, text);
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // Horizontal centring puts the ink midpoint within 2 px of x 100.
    EXPECT_NEAR((x1 + x2 + 1) / 2.0, 100, 2);
    EXPECT_NEAR(x2 + 1 - x1, width, 4);
    EXPECT_EQ(y2, 39); // capitals stand on the baseline
    // Kept to show below that top alignment moves the string without changing its height.
    const int capHeight = y2 + 1 - y1;

    c.fill(kTextWhite);
    gr.textAlignment(Agg2D::AlignRight, Agg2D::AlignCenter);
    gr.text(150, 40, text);
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // Right alignment ends the ink at the anchor x.
    EXPECT_NEAR(x2 + 1, 150, 3);
    EXPECT_NEAR((y1 + y2 + 1) / 2.0, 40, 1);

    c.fill(kTextWhite);
    gr.textAlignment(Agg2D::AlignLeft, Agg2D::AlignTop);
    gr.text(20, 40, text);
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // Top alignment puts the first ink row on the anchor row, where bottom alignment put the last
    // row just above it.
    EXPECT_EQ(y1, 40); // the top of H touches the anchor
    EXPECT_EQ(y2 + 1 - y1, capHeight);
}

TEST_F(Agg2DText, RoundOffTruncatesTheStartBeforeTheOffset)
{
    Canvas a(120, 50);
    Canvas b(120, 50);
    prepare(a.gr(), kSans, 18);
    prepare(b.gr(), kSans, 18);
    const std::vector<unsigned int> text = utf32("Karte");
    // Passing true truncates the start, then adds the offset: x 10.7 → 10 + 3 = 13, y 30.6 → 30 +
    // 0 = 30. Rounding would give 14 and 31, and the pixels would differ.
    a.gr().text(10.7, 30.6, text, true, 3.0, 0.0);
    b.gr().text(13.0, 30.0, text);
    EXPECT_EQ(a.pixels(), b.pixels());
    // Guards against the two canvases matching only because both are blank.
    EXPECT_GT(a.countNot(kTextWhite), 50u);
}

TEST_F(Agg2DText, VectorGlyphsFillWithTheFillColourAndStrokeWithTheLine)
{
    Canvas c(160, 50);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 24);
    gr.fillColor(255, 0, 0, 255);
    const std::vector<unsigned int> text = utf32("Rot");
    // Red blended over white keeps r at 255, so only a non-red outline can push r below 200.
    auto dark = [](const Bgra& p) { return p.r < 200; };

    gr.text(10, 35, text);
    EXPECT_GT(c.countNot(kTextWhite), 50u);
    EXPECT_EQ(c.countIf(dark), 0u); // red ink only, no outline

    c.fill(kTextWhite);
    gr.lineColor(0, 0, 0, 255);
    // A zero line width strokes nothing even with a black line colour set.
    gr.lineWidth(0);
    gr.text(10, 35, text);
    EXPECT_EQ(c.countIf(dark), 0u);

    c.fill(kTextWhite);
    gr.lineWidth(1.5);
    gr.text(10, 35, text);
    // A 1.5 px stroke must leave dark outline pixels.
    EXPECT_GT(c.countIf(dark), 20u);
}

TEST_F(Agg2DText, RasterGlyphsUseTheFillColourOnly)
{
    Canvas c(160, 50);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 20, Agg2D::RasterFontCache);
    gr.lineColor(255, 0, 0, 255);
    gr.fillColor(0, 255, 0, 255);
    const std::vector<unsigned int> text = utf32("Grün Weg"); // the space has no ink
    const double width = gr.textWidth(text);
    gr.text(10, 35, text);
    EXPECT_GT(c.countNot(kTextWhite), 50u);
    // Green blended over white always has g 255 and r equal to b. Any pixel in the red line colour
    // breaks that, so this proves raster glyphs are never stroked.
    EXPECT_EQ(c.countIf([](const Bgra& p) { return p.g != 255 || p.r != p.b; }), 0u);
    int x1, y1, x2, y2;
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // The inner space widens the ink box by its advance, so the box should still span the measured
    // width.
    EXPECT_NEAR(x2 + 1 - x1, width, 4);
}

TEST_F(Agg2DText, TheLastGlyphOutlineStaysTheCurrentPath)
{
    Canvas c(100, 50);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 30);
    gr.fillColor(255, 0, 0, 255);
    // After drawing, the outline of the last glyph, the I, is left as the current path; drawPath
    // then refills only that glyph in blue.
    gr.text(10, 40, utf32("HI"));
    gr.fillColor(0, 0, 255, 255);
    gr.drawPath(Agg2D::FillOnly);
    const double hWidth = gr.textWidth(utf32("H"));
    const auto blue = [](const Bgra& p) { return p.b > 200 && p.r < 50; };
    const auto red = [](const Bgra& p) { return p.r > 200 && p.b < 50; };
    int blueLeft = 1000;
    int redRight = -1;
    // Scans for the leftmost blue pixel and the rightmost red one. Mixed edge pixels match neither
    // test.
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (blue(c.at(x, y))) {
                blueLeft = std::min(blueLeft, x);
            }
            if (red(c.at(x, y))) {
                redRight = std::max(redRight, x);
            }
        }
    }
    EXPECT_GE(redRight, 0);
    EXPECT_LT(redRight, blueLeft);
    EXPECT_GE(blueLeft, int(10 + hWidth) - 1);
}

TEST_F(Agg2DText, RotationAndTransformationApplyToVectorText)
{
    Canvas c(120, 120);
    Agg2D& gr = c.gr();
    gr.flipText(true);
    // The last argument turns the glyphs by π/2, so the string becomes a column.
    gr.font(SurfaceTest::fontPath(kSans).c_str(), 16, false, false, Agg2D::VectorFontCache, 3.14159265358979 / 2);
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    const std::vector<unsigned int> text = utf32("Weg");
    const double width = gr.textWidth(text);
    gr.text(60, 10, text);
    int x1, y1, x2, y2;
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    // The measured width stays unrotated, so it should match the ink height of the column.
    EXPECT_NEAR(y2 + 1 - y1, width, 4); // turned about the anchor into a column
    EXPECT_LT(x2 - x1, 20);

    c.fill(kTextWhite);
    // Reloading with angle 0 clears the rotation. scale then doubles the drawing, while textWidth
    // still reports the unscaled width.
    gr.font(SurfaceTest::fontPath(kSans).c_str(), 16, false, false, Agg2D::VectorFontCache, 0.0);
    gr.scale(2, 2);
    gr.text(5, 30, text);
    c.inkBox(kTextWhite, x1, y1, x2, y2);
    EXPECT_NEAR(x2 + 1 - x1, 2 * width, 6);
}

TEST_F(Agg2DText, UnreadableFontsDrawAndMeasureNothing)
{
    ::mkdir(TESSELIN_TEST_OUTPUT_DIR, 0755);
    // A file with plain text content, which FreeType cannot parse as a font.
    const std::string notAFont = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/not-a-font.ttf";
    if (FILE* f = std::fopen(notAFont.c_str(), "wb")) {
        std::fputs("this is not a font", f);
        std::fclose(f);
    }
    // Covers both failure kinds: a path that does not exist, and a file that exists but is not a
    // font.
    for (const std::string& path : {std::string("/nonexistent/DejaVuSans.ttf"), notAFont}) {
        Canvas c(80, 40);
        Agg2D& gr = c.gr();
        prepare(gr, kSans, 20);
        ASSERT_GT(gr.textWidth(utf32("Text")), 0.0); // glyphs of the previous font are cached
        gr.font(path.c_str(), 20, false, false, Agg2D::VectorFontCache);
        // After the failed load, nothing of the earlier font may still measure or draw.
        EXPECT_EQ(gr.textWidth(utf32("Text")), 0.0) << path;
        gr.text(10, 30, utf32("Text"));
        EXPECT_EQ(c.countNot(kTextWhite), 0u) << path;
    }
}

// The glyph cache indexes characters by their low 16 bits; characters beyond the
// Basic Multilingual Plane must not come out as the cached glyph of another one.
TEST_F(Agg2DText, SupplementaryCharactersAreNotConfusedWithCachedOnes)
{
    Canvas c(80, 40);
    Agg2D& gr = c.gr();
    prepare(gr, kSans, 20);
    // Puts A (U+0041) in the cache. U+10041 has the same low 16 bits, so a lookup by those bits
    // alone would return it.
    ASSERT_GT(gr.textWidth({'A'}), 0.0);
    // Not in the font: the missing glyph, as for any other such character, not an A.
    EXPECT_EQ(gr.textWidth({0x10041}), gr.textWidth({0x4E2D}));
    EXPECT_NE(gr.textWidth({0x10041}), gr.textWidth({'A'}));
    // The drawn U+10041 must match, pixel for pixel, a missing-glyph box drawn on a fresh canvas.
    gr.text(10, 30, {0x10041});
    Canvas box(80, 40);
    prepare(box.gr(), kSans, 20);
    box.gr().text(10, 30, {0x4E2D});
    EXPECT_GT(box.countNot(kTextWhite), 10u);
    EXPECT_EQ(c.pixels(), box.pixels());
    // The second probe starts from a blank canvas.
    c.fill(kTextWhite);

    // A separate engine at the same height tells whether the font covers U+1D400 and gives its
    // true advance.
    FontEngineFreetype probe;
    probe.load_font(SurfaceTest::fontPath(kSans).c_str(), 0, agg::glyph_ren_outline);
    probe.height(20);
    if (probe.prepare_glyph(0x1D400)) { // MATHEMATICAL BOLD CAPITAL A, when the font has it
        // Caches U+D400 first; it shares the low 16 bits of U+1D400.
        gr.textWidth({0xD400});
        // The width must be the probe's advance, not the width cached for U+D400.
        EXPECT_NEAR(gr.textWidth({0x1D400}), probe.advance_x(), 1e-9);
        gr.text(10, 30, {0x1D400});
        EXPECT_GT(c.countNot(kTextWhite), 10u);
    }
}

// A sample of every script and both glyph caches, written for a person to look at.
TEST_F(Agg2DText, WritesASampleSheet)
{
    Canvas c(420, 210);
    Agg2D& gr = c.gr();
    struct Line {
        const char* font;
        double height;
        Agg2D::FontCacheType cache;
        const char* text;
    };
    // Baselines are 38 px apart from 35: 35, 73, 111, 149 and 187, which fits the 210-row canvas.
    const Line lines[] = {{kSans, 20, Agg2D::VectorFontCache, "Hamburg Straße AV Wa"},
                          {kSans, 20, Agg2D::RasterFontCache, "Москва Αθήνα (raster)"},
                          {kSans, 20, Agg2D::VectorFontCache, "Cafe\xCC\x81 n\xCC\x83 o\xCC\x88"},
                          {kUnifont, 16, Agg2D::VectorFontCache, "北京市 東京タワー 서울"},
                          {"DejaVuSerif-Italic.ttf", 22, Agg2D::VectorFontCache, "Serif italic 123"}};
    double y = 35;
    for (const Line& line : lines) {
        // prepare runs again for each line, because each line changes font, size or cache type.
        prepare(gr, line.font, line.height, line.cache);
        gr.text(10, y, utf32(line.text));
        y += 38;
    }
    EXPECT_GT(c.countNot(kTextWhite), 1000u);

    std::vector<unsigned char> rgba(c.pixels().size());
    // The canvas holds BGRA bytes and lodepng::encode takes RGBA, so bytes 0 and 2 of each pixel
    // are swapped.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = c.pixels()[i + 2];
        rgba[i + 1] = c.pixels()[i + 1];
        rgba[i + 2] = c.pixels()[i];
        rgba[i + 3] = c.pixels()[i + 3];
    }
    ::mkdir(TESSELIN_TEST_OUTPUT_DIR, 0755);
    const std::string path = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/canvas-text-sample.png";
    // lodepng returns 0 on success and an error code otherwise; the path is printed on failure.
    EXPECT_EQ(lodepng::encode(path, rgba, c.width(), c.height()), 0u) << path;
}
