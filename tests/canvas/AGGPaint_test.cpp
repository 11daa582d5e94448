/*
 * Exercises AGGPaint, which turns style settings into state on its Agg2D surface, m_agg2d. The
 * tests cover default colours and widths, packed and channel colours, styles, caps, dash lists,
 * attaching a bitmap as drawing target, typefaces chosen through a font provider, text alignment,
 * and measuring from two threads. The font provider is a static member of AGGPaint and the unifont
 * choice comes from the MapSettings singleton, so the fixture clears both around each test.
 * Drawing checks read the alpha byte of a cleared four-byte bitmap and turn a row into a string of
 * inked and empty columns.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/FontProviderInterface.h"
#include "canvas/StandardFontProvider.h"
#include "core/MapSettings.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::AGGPaint;
using MapRenderTheme::RenderDefs;

namespace {

// The StandardFontProvider reads from this directory; tests that need real glyphs skip when the
// two DejaVu files checked below are missing.
const char* const PAINT_FONTS_DIR = "/usr/share/fonts/truetype/dejavu/";

bool dejaVuInstalled()
{
    return QFile::exists(QString(PAINT_FONTS_DIR) + "DejaVuSans.ttf")
        && QFile::exists(QString(PAINT_FONTS_DIR) + "DejaVuSerif.ttf");
}

// Records what the paint asks for and answers with a fixed path.
class RecordingFontProvider : public FontProviderInterface {
public:
    // Keeps the arguments of the latest call and a call count, and answers with paths that do not
    // exist. A paint can then be checked for the path it stores without any font file being read.
    std::string getPathToFontFile(RenderDefs::FontFamily family, RenderDefs::FontStyle style,
                                  bool useUnifont) override
    {
        lastFamily = family;
        lastStyle = style;
        lastUseUnifont = useUnifont;
        ++calls;
        return useUnifont ? "/nonexistent/unifont.ttf" : "/nonexistent/family.ttf";
    }
    RenderDefs::FontFamily lastFamily = RenderDefs::FontFamily::DEFAULT;
    RenderDefs::FontStyle lastStyle = RenderDefs::FontStyle::NORMAL;
    bool lastUseUnifont = false;
    int calls = 0;
};

// Sets every one of width × height × bpp bytes to value, with the size multiplied in size_t. With
// the defaults the pixels are transparent, so any alpha read later comes from drawing.
std::shared_ptr<AGGBitmap> paintClearBitmap(int width, int height, int bpp = 4, unsigned char value = 0)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, bpp);
    std::fill(bitmap->getPixels(), bitmap->getPixels() + static_cast<size_t>(width) * height * bpp, value);
    return bitmap;
}

// Takes the fourth byte of each pixel in row y and assumes four bytes a pixel: for width 14, pixel
// (2, 1) is byte (1 × 14 + 2) × 4 + 3 = 67.
std::vector<int> paintAlphaRow(AGGBitmap& bitmap, int y)
{
    std::vector<int> row;
    for (int x = 0; x < bitmap.getWidth(); ++x) {
        row.push_back(bitmap.getPixels()[(static_cast<size_t>(y) * bitmap.getWidth() + x) * 4 + 3]);
    }
    return row;
}

std::vector<int> rgba(const Agg2D::Color& c)
{
    return { c.r, c.g, c.b, c.a };
}

// One character per column, '1' only when alpha exceeds 128, so edges blended at half strength or
// less read as empty.
std::string inkPattern(AGGBitmap& bitmap, int y)
{
    std::string pattern;
    for (int alpha : paintAlphaRow(bitmap, y)) {
        pattern += alpha > 128 ? '1' : '0';
    }
    return pattern;
}

// Starts a new path so that lines from earlier calls are not stroked again, and strokes whatever
// the paint's draw mode.
void paintStrokeHorizontal(AGGPaint& paint, double x1, double x2, double y)
{
    paint.m_agg2d.resetPath();
    paint.m_agg2d.moveTo(x1, y);
    paint.m_agg2d.lineTo(x2, y);
    paint.m_agg2d.drawPath(Agg2D::StrokeOnly);
}

// The settings singleton is dropped before and after each test, and the static font provider after
// it. A provider or a USE_UNIFONT value set in one test therefore never reaches the next.
class AGGPaintTest : public ::testing::Test {
protected:
    void SetUp() override { MapCore::MapSettings::destroyInstance(); }
    void TearDown() override
    {
        AGGPaint::m_fontProvider.reset();
        MapCore::MapSettings::destroyInstance();
    }
};

// The paint's own stroke width reads 0 while its surface strokes 1 pixel wide. The paint's draw
// mode, StrokeOnly, also differs from the surface's path flag, FillAndStroke.
TEST_F(AGGPaintTest, ANewPaintStrokesOnePixelBlackAndFillsWhite)
{
    AGGPaint paint;
    EXPECT_FLOAT_EQ(paint.getStrokeWidth(), 0.0f);
    EXPECT_EQ(paint.getColor(), AGGPaint::BLACK);
    EXPECT_FLOAT_EQ(paint.getTextSize(), 0.0f);
    EXPECT_EQ(paint.m_drawMode, Agg2D::StrokeOnly);
    EXPECT_EQ(paint.m_agg2d.m_drawPathFlag, Agg2D::FillAndStroke);
    EXPECT_DOUBLE_EQ(paint.m_agg2d.lineWidth(), 1.0);
    EXPECT_EQ(rgba(paint.m_agg2d.lineColor()), (std::vector<int> { 0, 0, 0, 255 }));
    EXPECT_EQ(rgba(paint.m_agg2d.fillColor()), (std::vector<int> { 255, 255, 255, 255 }));
    EXPECT_EQ(paint.m_agg2d.lineCap(), Agg2D::CapRound);
    EXPECT_EQ(paint.getBitmapShader(), nullptr);
    EXPECT_EQ(paint.getCanvasShader(), nullptr);
    EXPECT_TRUE(paint.getFontPath().empty());
}

// Packed colours are 0xRRGGBBAA passed as int, so any with the top bit set arrive negative.
// 0x80402010 must still split into red 0x80 rather than a sign-extended value, and getColor
// returns the same bits.
TEST_F(AGGPaintTest, PackedColoursSplitWithoutSignExtension)
{
    const struct {
        uint32_t packed;
        std::vector<int> expected;
    } cases[] = {
        { 0xFF0000FFu, { 255, 0, 0, 255 } },
        { 0x80402010u, { 0x80, 0x40, 0x20, 0x10 } },
        { 0xFFFFFFFFu, { 255, 255, 255, 255 } },
        { 0x00000000u, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        AGGPaint paint;
        paint.setColor(static_cast<int>(c.packed));
        EXPECT_EQ(static_cast<uint32_t>(paint.getColor()), c.packed);
        EXPECT_EQ(rgba(paint.m_agg2d.lineColor()), c.expected) << std::hex << c.packed;
        EXPECT_EQ(rgba(paint.m_agg2d.fillColor()), c.expected) << std::hex << c.packed;
    }
}

TEST_F(AGGPaintTest, ChannelColourIsTheOneTheStyleApplies)
{
    // A fresh paint is black: a style set after the channels must not fall back to it.
    const struct {
        int red, green, blue, alpha;
        uint32_t packed;
    } cases[] = {
        { 200, 150, 100, 50, 0xC8966432u },
        { 300, -5, 255, 0, 0xFF00FF00u },
    };
    // Channels are clamped to 0..255 before packing, so 300 becomes 0xFF and -5 becomes 0, giving
    // 0xFF00FF00. The first case packs 200, 150, 100, 50 as 0xC8, 0x96, 0x64, 0x32.
    for (const auto& c : cases) {
        for (const auto style : { RenderDefs::Style::STROKE, RenderDefs::Style::FILL }) {
            AGGPaint paint;
            paint.setColor(c.red, c.green, c.blue, c.alpha);
            EXPECT_EQ(static_cast<uint32_t>(paint.getColor()), c.packed);
            paint.setStyle(style);
            const auto colour = style == RenderDefs::Style::STROKE ? paint.m_agg2d.lineColor()
                                                                   : paint.m_agg2d.fillColor();
            EXPECT_EQ(rgba(colour), (std::vector<int> { int(c.packed >> 24), int(c.packed >> 16 & 0xFF),
                                                        int(c.packed >> 8 & 0xFF), int(c.packed & 0xFF) }))
                << std::hex << c.packed;
        }
    }
}

// getColor keeps the colour last set through setColor in either form, and a colour written
// straight to the surface does not change it. setStyle copies that colour into the one its style
// uses and gives the other alpha 0.
TEST_F(AGGPaintTest, StyleRestoresThePackedColour)
{
    AGGPaint paint;
    paint.setColor(200, 150, 100, 50);
    paint.setColor(static_cast<int>(0x11223344u));
    paint.m_agg2d.lineColor(1, 2, 3, 4);
    EXPECT_EQ(static_cast<uint32_t>(paint.getColor()), 0x11223344u);

    paint.setStyle(RenderDefs::Style::STROKE);
    EXPECT_EQ(rgba(paint.m_agg2d.lineColor()), (std::vector<int> { 0x11, 0x22, 0x33, 0x44 }));
    EXPECT_EQ(paint.m_agg2d.fillColor().a, 0);
    EXPECT_EQ(paint.m_drawMode, Agg2D::StrokeOnly);
    EXPECT_EQ(paint.m_agg2d.m_drawPathFlag, Agg2D::StrokeOnly);

    paint.setStyle(RenderDefs::Style::FILL);
    EXPECT_EQ(rgba(paint.m_agg2d.fillColor()), (std::vector<int> { 0x11, 0x22, 0x33, 0x44 }));
    EXPECT_EQ(paint.m_agg2d.lineColor().a, 0);
    EXPECT_EQ(paint.m_drawMode, Agg2D::FillOnly);
    EXPECT_EQ(paint.m_agg2d.m_drawPathFlag, Agg2D::FillOnly);

    // A style other than STROKE or FILL selects FillAndStroke and leaves both colours alone, so
    // the line stays transparent from the FILL before.
    paint.setStyle(static_cast<RenderDefs::Style>(5));
    EXPECT_EQ(paint.m_drawMode, Agg2D::FillAndStroke);
    EXPECT_EQ(paint.m_agg2d.m_drawPathFlag, Agg2D::FillAndStroke);
    EXPECT_EQ(paint.m_agg2d.lineColor().a, 0) << "no colour changes";
}

// An unknown cap, such as 9, falls back to square caps.
TEST_F(AGGPaintTest, CapsAndWidths)
{
    const struct {
        RenderDefs::Cap cap;
        Agg2D::LineCap expected;
    } cases[] = {
        { RenderDefs::Cap::BUTT, Agg2D::CapButt },
        { RenderDefs::Cap::ROUND, Agg2D::CapRound },
        { RenderDefs::Cap::SQUARE, Agg2D::CapSquare },
        { static_cast<RenderDefs::Cap>(9), Agg2D::CapSquare },
    };
    for (const auto& c : cases) {
        AGGPaint paint;
        paint.setStrokeCap(c.cap);
        EXPECT_EQ(paint.m_agg2d.lineCap(), c.expected) << static_cast<int>(c.cap);
    }
    AGGPaint paint;
    paint.setStrokeWidth(3.5f);
    EXPECT_FLOAT_EQ(paint.getStrokeWidth(), 3.5f);
    EXPECT_DOUBLE_EQ(paint.m_agg2d.lineWidth(), 3.5);
}

// Dash lists drawn along a horizontal line with butt caps; '1' marks an inked pixel.
struct DashCase {
    const char* name;
    std::vector<float> dashes;
    const char* expected;
};

class DashTest : public AGGPaintTest, public ::testing::WithParamInterface<DashCase> {};

// A 2 pixel butt-capped stroke along y = 3 covers rows 2 and 3, and row 3 is read.
TEST_P(DashTest, DrawsThePatternOrASolidLine)
{
    const DashCase& c = GetParam();
    AGGPaint paint;
    paint.setColor(AGGPaint::BLACK);
    paint.setStyle(RenderDefs::Style::STROKE);
    paint.setStrokeCap(RenderDefs::Cap::BUTT);
    paint.setStrokeWidth(2.0f);
    // A pattern set before must not survive a list that switches dashing off.
    paint.setDashPathEffect({ 1.0f, 1.0f });
    paint.setDashPathEffect(c.dashes);
    auto tile = paintClearBitmap(14, 6);
    paint.setCanvasShader(tile);
    // Runs to completion even for patterns that cannot advance along the line.
    paintStrokeHorizontal(paint, 0, 14, 3);
    EXPECT_EQ(inkPattern(*tile, 3), c.expected) << c.name;
}

// {2, 1, 3, 1} is 2 on, 1 off, 3 on, 1 off, giving 11 0 111 0 twice across the 14 pixels, and {3,
// 2} repeats 111 00. The empty, odd-length, negative, zero, tiny, NaN and infinite lists all ink
// every column above half alpha.
INSTANTIATE_TEST_SUITE_P(
    Lists, DashTest,
    ::testing::Values(DashCase { "pairs", { 2, 1, 3, 1 }, "11011101101110" },
                      DashCase { "one pair", { 3, 2 }, "11100111001110" },
                      DashCase { "empty", {}, "11111111111111" },
                      DashCase { "odd", { 2, 1, 3 }, "11111111111111" },
                      DashCase { "negative", { 2, -1 }, "11111111111111" },
                      DashCase { "zero", { 0, 0 }, "11111111111111" },
                      DashCase { "near zero", { 0.001f, 0.002f, 0.003f, 0.001f }, "11111111111111" },
                      DashCase { "not a number", { NAN, 1 }, "11111111111111" },
                      DashCase { "infinite", { INFINITY, 1 }, "11111111111111" }));

TEST_F(AGGPaintTest, AttachesOnlyToFourBytePixelsAndKeepsSettings)
{
    AGGPaint paint;
    paint.setColor(static_cast<int>(0xFF0000FFu));
    paint.setStyle(RenderDefs::Style::STROKE);
    paint.setStrokeCap(RenderDefs::Cap::BUTT);
    paint.setStrokeWidth(2.0f);
    paint.setDashPathEffect({ 3, 2 });

    auto first = paintClearBitmap(14, 6);
    paint.setCanvasShader(first);
    EXPECT_EQ(paint.getCanvasShader(), first);
    paintStrokeHorizontal(paint, 0, 14, 3);
    EXPECT_EQ(inkPattern(*first, 3), "11100111001110");

    // A refused target leaves the paint without one: it draws nowhere, least of all
    // into the previous bitmap. Three bytes a pixel would be overrun by four-byte
    // drawing; a destroyed bitmap has no pixels.
    auto rgb = paintClearBitmap(14, 6, 3, 0x11);
    auto destroyed = paintClearBitmap(14, 6);
    destroyed->destroy();
    // Each round first attaches the good bitmap, so refusing must also drop that earlier target.
    // The null pointer, the three-byte bitmap and the destroyed one each leave getCanvasShader
    // null and row 1 of first empty.
    for (const auto& refused : {std::shared_ptr<AGGBitmap>(), rgb, destroyed}) {
        paint.setCanvasShader(first);
        paint.setCanvasShader(refused);
        EXPECT_EQ(paint.getCanvasShader(), nullptr);
        paintStrokeHorizontal(paint, 0, 14, 1);
        EXPECT_EQ(inkPattern(*first, 1), "00000000000000");
    }
    // Every byte of the three-byte bitmap keeps its 0x11 fill, so nothing was drawn into it.
    EXPECT_TRUE(std::all_of(rgb->getPixels(), rgb->getPixels() + 14 * 6 * 3,
                            [](unsigned char b) { return b == 0x11; }));

    // A second bitmap gets the same width, colour and dashes.
    auto second = paintClearBitmap(14, 8);
    paint.setCanvasShader(second);
    EXPECT_EQ(paint.getCanvasShader(), second);
    paintStrokeHorizontal(paint, 0, 14, 4);
    // Width 2 at y = 4 covers rows 3 and 4 and leaves row 5 empty.
    EXPECT_EQ(inkPattern(*second, 4), "11100111001110");
    EXPECT_EQ(inkPattern(*second, 3), "11100111001110");
    EXPECT_EQ(inkPattern(*second, 5), "00000000000000");
    // Byte (4 × 14) × 4 + 2 = 226 is the third byte of pixel (0, 4), and it must hold the 255 red
    // of 0xFF0000FF.
    EXPECT_EQ(second->getPixels()[(4 * 14) * 4 + 2], 255);
    // Drawing past the bitmap stays clipped to it.
    paintStrokeHorizontal(paint, -100, 1000, 7);
    EXPECT_EQ(inkPattern(*second, 7).size(), 14u);
}

TEST_F(AGGPaintTest, BitmapShaderIsStoredAsGiven)
{
    AGGPaint paint;
    auto pattern = paintClearBitmap(4, 4);
    paint.setBitmapShader(pattern);
    EXPECT_EQ(paint.getBitmapShader(), pattern);
    paint.setBitmapShader(nullptr);
    EXPECT_EQ(paint.getBitmapShader(), nullptr);
}

// Without a provider, setTypeface records neither a path nor the bold flag, even for a bold style.
TEST_F(AGGPaintTest, TypefaceFollowsStyleUnifontSettingAndFlag)
{
    AGGPaint withoutProvider;
    withoutProvider.setTypeface(RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::BOLD, false);
    EXPECT_TRUE(withoutProvider.getFontPath().empty());
    EXPECT_FALSE(withoutProvider.isBold());

    auto provider = std::make_shared<RecordingFontProvider>();
    AGGPaint::m_fontProvider = provider;
    const struct {
        RenderDefs::FontStyle style;
        bool bold;
        bool italic;
    } styles[] = {
        { RenderDefs::FontStyle::BOLD, true, false },
        { RenderDefs::FontStyle::BOLD_ITALIC, true, true },
        { RenderDefs::FontStyle::ITALIC, false, true },
        { RenderDefs::FontStyle::NORMAL, false, false },
        { static_cast<RenderDefs::FontStyle>(8), false, false },
    };
    // The bold and italic flags follow the style, and an unknown style, 8, sets neither. The
    // provider receives the family and style unchanged.
    for (const auto& s : styles) {
        AGGPaint paint;
        paint.setTypeface(RenderDefs::FontFamily::MONOSPACE, s.style, false);
        EXPECT_EQ(paint.isBold(), s.bold);
        EXPECT_EQ(paint.isItalic(), s.italic);
        EXPECT_EQ(provider->lastFamily, RenderDefs::FontFamily::MONOSPACE);
        EXPECT_EQ(provider->lastStyle, s.style);
    }

    // Unifont is asked for only when USE_UNIFONT is on and the third argument is false, which is
    // one row of the four.
    const struct {
        bool setting;
        bool keepFamilyFont;
        bool expectUnifont;
    } choices[] = { { true, false, true }, { true, true, false }, { false, false, false }, { false, true, false } };
    for (const auto& c : choices) {
        MapCore::MapSettings::getInstance()->USE_UNIFONT = c.setting;
        AGGPaint paint;
        paint.setTypeface(RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::ITALIC, c.keepFamilyFont);
        EXPECT_EQ(provider->lastUseUnifont, c.expectUnifont) << c.setting << c.keepFamilyFont;
        // A font file that cannot be opened still leaves the path and flags recorded.
        EXPECT_EQ(paint.getFontPath(), c.expectUnifont ? "/nonexistent/unifont.ttf" : "/nonexistent/family.ttf");
        EXPECT_TRUE(paint.isItalic());
    }
}

// Text height equals the text size for any string, the empty one included. Around the anchor x =
// 50, columns 48 to 51 are not read.
TEST_F(AGGPaintTest, TextHeightIsTheTextSizeAndAlignmentMovesTheInk)
{
    if (!dejaVuInstalled()) {
        GTEST_SKIP() << "DejaVu fonts are not installed in " << PAINT_FONTS_DIR;
    }
    AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(PAINT_FONTS_DIR);
    // Ink left and right of the anchor x = 50 for each alignment.
    const struct {
        std::vector<RenderDefs::Align> aligns;
        bool inkLeft;
        bool inkRight;
    } cases[] = {
        { { RenderDefs::Align::LEFT }, false, true },
        { { RenderDefs::Align::RIGHT }, true, false },
        { { RenderDefs::Align::CENTER }, true, true },
        { { RenderDefs::Align::RIGHT, static_cast<RenderDefs::Align>(6) }, true, false },
    };
    // The last case sets RIGHT and then an unknown alignment, 6, which leaves RIGHT in force.
    for (const auto& c : cases) {
        AGGPaint paint;
        // The font stays locked through setup, drawing and measuring, and updateFont runs after
        // the target is attached and before any text is drawn.
        paint.lockFont();
        paint.setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, false);
        paint.setTextSize(14.0f);
        paint.setColor(AGGPaint::BLACK);
        paint.setStyle(RenderDefs::Style::FILL);
        for (RenderDefs::Align align : c.aligns) {
            paint.setTextAlign(align);
        }
        EXPECT_FLOAT_EQ(paint.getTextHeight(""), 14.0f);
        EXPECT_FLOAT_EQ(paint.getTextHeight("Wg"), 14.0f);
        auto tile = paintClearBitmap(100, 30);
        paint.setCanvasShader(tile);
        paint.updateFont();
        std::vector<uint32_t> text = { 'M', 'M', 'M' };
        paint.m_agg2d.text(50, 15, text);
        paint.unlockFont();
        bool left = false;
        bool right = false;
        for (int y = 0; y < 30; ++y) {
            const std::vector<int> row = paintAlphaRow(*tile, y);
            left = left || std::any_of(row.begin(), row.begin() + 48, [](int a) { return a > 100; });
            right = right || std::any_of(row.begin() + 52, row.end(), [](int a) { return a > 100; });
        }
        EXPECT_EQ(left, c.inkLeft) << static_cast<int>(c.aligns.back());
        EXPECT_EQ(right, c.inkRight) << static_cast<int>(c.aligns.back());
    }
}

// Two paints on one font file at different sizes: the face's size is shared, so each
// measuring re-applies its own size under the font lock.
TEST_F(AGGPaintTest, MeasuringOnTwoThreadsGivesTheSingleThreadWidths)
{
    if (!dejaVuInstalled()) {
        GTEST_SKIP() << "DejaVu fonts are not installed in " << PAINT_FONTS_DIR;
    }
    AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(PAINT_FONTS_DIR);
    const std::vector<std::string> texts = { "Hamburg", "Москва", "Zürich Hauptbahnhof", "a", "" };
    const float sizes[2] = { 11.0f, 23.0f };

    auto makePaint = [](float size) {
        auto paint = std::make_shared<AGGPaint>();
        paint->lockFont();
        paint->setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, false);
        paint->setTextSize(size);
        paint->unlockFont();
        return paint;
    };
    auto measure = [&texts](AGGPaint& paint) {
        std::vector<float> widths;
        for (const std::string& text : texts) {
            paint.lockFont();
            paint.updateFont();
            widths.push_back(paint.getTextWidth(text));
            paint.unlockFont();
        }
        return widths;
    };

    std::vector<float> expected[2];
    for (int i = 0; i < 2; ++i) {
        auto paint = makePaint(sizes[i]);
        expected[i] = measure(*paint);
    }
    // The larger size must widen Hamburg by more than 1.8 times (23 / 11 ≈ 2.09), so that
    // measuring at the other paint's size would show.
    ASSERT_GT(expected[1][0], expected[0][0] * 1.8f);

    // Both workers build their paints first and spin until go is set, so their 300 rounds of
    // measuring overlap as much as possible.
    std::atomic<bool> go { false };
    auto worker = [&](int which) {
        auto paint = makePaint(sizes[which]);
        while (!go.load()) {
            std::this_thread::yield();
        }
        int mismatches = 0;
        for (int round = 0; round < 300; ++round) {
            if (measure(*paint) != expected[which]) {
                ++mismatches;
            }
        }
        return mismatches;
    };
    // launch::async puts each worker on its own thread, and get returns that worker's count of
    // rounds that differed.
    auto small = std::async(std::launch::async, worker, 0);
    auto large = std::async(std::launch::async, worker, 1);
    go = true;
    EXPECT_EQ(small.get(), 0);
    EXPECT_EQ(large.get(), 0);
}

} // namespace
