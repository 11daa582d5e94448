/*
 * Tests for the AGG graphic adapter: colour parsing under several C locales, default colours and
 * fresh paints, picking an image loader by file suffix, and the theme builders (line, area,
 * caption, circle, path text) producing AGG paints with the expected colour, width, cap, dash and
 * font metrics. Small helpers downcast theme paints to AGGPaint, make a transparent 4-byte bitmap,
 * stroke a horizontal line and read back one row of alpha. The fixtures install and later reset
 * the static image processors, font provider and map settings, so no test leaves process-wide
 * state for the next one. Every test shares the AGGGraphics::INSTANCE singleton.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "canvas/AGGPaint.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/StandardFontProvider.h"
#include "rendertheme/Area.h"
#include "rendertheme/AreaBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/CaptionBuilder.h"
#include "rendertheme/Circle.h"
#include "rendertheme/CircleBuilder.h"
#include "rendertheme/Line.h"
#include "rendertheme/LineBuilder.h"
#include "rendertheme/PathText.h"
#include "rendertheme/PathTextBuilder.h"
#include "core/MapSettings.h"
#include "canvas/support/ImageTestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::AGGGraphics;
using MapGenerator::AGGPaint;
using namespace MapRenderTheme;

namespace {

const char* const FONTS_DIR = "/usr/share/fonts/truetype/dejavu/";

// Downcasts a theme paint to AGGPaint. If the cast fails, it records a non-fatal failure and
// returns a shared static default paint, so the test goes on without dereferencing null. Anything
// written to that fallback stays there for later calls.
AGGPaint& agg(const std::shared_ptr<Paint>& paint)
{
    AGGPaint* result = dynamic_cast<AGGPaint*>(paint.get());
    EXPECT_NE(result, nullptr);
    static AGGPaint none;
    return result ? *result : none;
}

// Alpha of every pixel of one row of a 4-byte bitmap.
std::vector<int> alphaRow(AGGBitmap& bitmap, int y)
{
    std::vector<int> row;
    for (int x = 0; x < bitmap.getWidth(); ++x) {
        // Byte offset of pixel (x, y) plus 3, the alpha byte of a BGRA pixel. For example width
        // 21, y 3, x 0 gives (63 * 4) + 3 = 255.
        row.push_back(bitmap.getPixels()[(static_cast<size_t>(y) * bitmap.getWidth() + x) * 4 + 3]);
    }
    return row;
}

std::shared_ptr<AGGBitmap> clearBitmap(int width, int height)
{
    // Four bytes per pixel, all zeroed, so every pixel starts fully transparent and any alpha read
    // back comes from drawing.
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    std::fill(bitmap->getPixels(), bitmap->getPixels() + static_cast<size_t>(width) * height * 4, 0);
    return bitmap;
}

// Strokes a horizontal line through the middle of the bitmap with the paint's settings.
void strokeHorizontal(AGGPaint& paint, double x1, double x2, double y)
{
    // Clears earlier segments so only this one line is stroked. The draw is always stroke-only,
    // whatever the paint's own draw mode is.
    paint.m_agg2d.resetPath();
    paint.m_agg2d.moveTo(x1, y);
    paint.m_agg2d.lineTo(x2, y);
    paint.m_agg2d.drawPath(Agg2D::StrokeOnly);
}

TEST(AGGGraphics, ParsesColoursWhateverTheLocale)
{
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        { "#FF8000", 0xFF8000FFu },   { "#ff8000", 0xFF8000FFu },   { "#80FF8000", 0xFF800080u },
        { "#00000000", 0x00000000u }, { "#FFF", 0x000000FFu },       { "#FF80001", 0x000000FFu },
        { "#12zz56", 0x120000FFu },   { "#1z2233", 0x000000FFu },    { "#", 0x000000FFu },
        { "# 12345", 0x000000FFu },   { "#-1-1-1", 0x000000FFu },    { "#0x1234", 0x000000FFu },
        { "", 0x000000FFu },          { "Red", 0x000000FFu },        { "red", 0xFF0000FFu },
        { "blue", 0x0000FFFFu },      { "green", 0x00FF00FFu },      { "black", 0x000000FFu },
        { "white", 0xFFFFFFFFu },     { "gray", 0xBEBEBEFFu },       { "cyan", 0x00FFFFFFu },
        { "magenta", 0xFF00FFFFu },   { "yellow", 0xFFFF00FFu },     { "lightgray", 0xD3D3D3FFu },
        { "darkgray", 0x696969FFu },  { "grey", 0x000000FFu },       { " red", 0x000000FFu },
    };
    // Copied into a string because a later setlocale call may overwrite the buffer it returns. The
    // locale is restored at the end.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : { "C", "de_DE.UTF-8", "tr_TR.UTF-8", "fr_FR.UTF-8" }) {
        // Locales missing on the machine are skipped, so a minimal system may check only "C".
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const auto& c : cases) {
            // The table fixes exact results for malformed input too, including the partial parse
            // of "#12zz56" and black for unknown or differently cased names. The loop checks that
            // every locale gives the same results. The cast makes the comparison unsigned for
            // values with the top byte set.
            EXPECT_EQ(static_cast<uint32_t>(AGGGraphics::INSTANCE->parseColor(c.text)), c.expected)
                << "'" << c.text << "' in " << locale;
        }
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(AGGGraphics, DefaultColoursAndPaints)
{
    AGGGraphics& graphics = *AGGGraphics::INSTANCE;
    EXPECT_EQ(graphics.getColor(GraphicAdapter::BLACK), 0x000000FF);
    EXPECT_EQ(static_cast<uint32_t>(graphics.getColor(GraphicAdapter::CYAN)), 0x00FFFFFFu);
    EXPECT_EQ(graphics.getColor(GraphicAdapter::TRANSPARENT), 0);
    EXPECT_EQ(static_cast<uint32_t>(graphics.getColor(GraphicAdapter::WHITE)), 0xFFFFFFFFu);
    // A colour enum value outside the named ones falls back to opaque black.
    EXPECT_EQ(graphics.getColor(static_cast<GraphicAdapter::Color>(17)), 0x000000FF);
    EXPECT_EQ(AGGPaint::BLACK, 0x000000FF);
    EXPECT_EQ(static_cast<uint32_t>(AGGPaint::WHITE), 0xFFFFFFFFu);

    const std::shared_ptr<Paint> first = graphics.getPaint();
    const std::shared_ptr<Paint> second = graphics.getPaint();
    ASSERT_NE(dynamic_cast<AGGPaint*>(first.get()), nullptr);
    // Each getPaint call returns a distinct object. Changing the first paint leaves the second at
    // its initial black.
    EXPECT_NE(first, second);
    first->setColor(0x11223344);
    EXPECT_EQ(second->getColor(), AGGPaint::BLACK);
}

class AGGGraphicsDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The processors are static members of AGGBitmap, so they are set for each test and reset
        // in TearDown.
        ImageTestFiles::ensureGuiApplication();
        ASSERT_TRUE(dir.isValid());
        AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
        AGGBitmap::m_pngProcessor = std::make_shared<QtImageProcessor>();
        AGGBitmap::m_jpgProcessor = std::make_shared<QtImageProcessor>();
        AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>();
    }
    void TearDown() override
    {
        AGGBitmap::m_imageScaler.reset();
        AGGBitmap::m_pngProcessor.reset();
        AGGBitmap::m_jpgProcessor.reset();
        AGGBitmap::m_svgProcessor.reset();
    }
    QTemporaryDir dir;
};

TEST_F(AGGGraphicsDecodeTest, ChoosesTheSvgLoaderByExactSuffix)
{
    // The SVG is written 12 by 6, so a width of 12 proves it went through the SVG loader.
    const std::string svg = ImageTestFiles::writeSvg(dir.filePath("a.svg"), 12, 6, "red");
    // A PNG under an upper-case .SVG name goes to the raster loader.
    const std::string upper =
        ImageTestFiles::save(ImageTestFiles::filledImage(5, 3, Qt::blue), dir.filePath("b.SVG"), "png");

    auto svgProperties = std::make_shared<BitmapProperties>();
    svgProperties->src = svg;
    // decodeStream sets isSvg on the properties it is given, which is how the chosen loader is
    // checked.
    auto fromSvg = AGGGraphics::INSTANCE->decodeStream(svgProperties, false);
    ASSERT_TRUE(fromSvg);
    EXPECT_TRUE(svgProperties->isSvg);
    EXPECT_EQ(fromSvg->getWidth(), 12);

    auto upperProperties = std::make_shared<BitmapProperties>();
    upperProperties->src = upper;
    auto fromUpper = AGGGraphics::INSTANCE->decodeStream(upperProperties, false);
    ASSERT_TRUE(fromUpper);
    EXPECT_FALSE(upperProperties->isSvg);
    EXPECT_EQ(fromUpper->getWidth(), 5);

    auto missing = std::make_shared<BitmapProperties>();
    missing->src = dir.filePath("none.png").toStdString();
    // A missing file and null properties both yield an empty result instead of throwing.
    EXPECT_FALSE(AGGGraphics::INSTANCE->decodeStream(missing, false));
    EXPECT_FALSE(AGGGraphics::INSTANCE->decodeStream(nullptr, false));
}

// The theme's instructions built with the real graphic adapter.
class ThemeWithAggTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Destroys the settings singleton before setting the scale factor, so each test starts
        // from fresh settings at factor 1.
        MapCore::MapSettings::destroyInstance();
        MapCore::MapSettings::setScaleFactor(1.0f);
    }
    void TearDown() override
    {
        AGGPaint::m_fontProvider.reset();
        MapCore::MapSettings::destroyInstance();
    }
    AGGGraphics& graphics = *AGGGraphics::INSTANCE;
};

TEST_F(ThemeWithAggTest, LineBuildsADashedButtStroke)
{
    const auto line = LineBuilder(graphics, "line",
                                  { { "stroke", "#ff0000" }, { "stroke-width", "2" },
                                    { "stroke-dasharray", "2,1,3,1" }, { "stroke-linecap", "butt" } },
                                  1, "/t/")
                          .build();
    // A factor of 1 keeps the themed width of 2.
    line->scaleStrokeWidth(1.0f);
    AGGPaint& stroke = agg(line->stroke);
    EXPECT_EQ(static_cast<uint32_t>(stroke.getColor()), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(stroke.getStrokeWidth(), 2.0f);
    EXPECT_EQ(stroke.m_agg2d.lineCap(), Agg2D::CapButt);
    EXPECT_EQ(stroke.m_drawMode, Agg2D::StrokeOnly);
    EXPECT_TRUE(stroke.m_agg2d.m_dashEnabled);
    const Agg2D::Color colour = stroke.m_agg2d.lineColor();
    EXPECT_EQ(colour.r, 255);
    EXPECT_EQ(colour.g, 0);
    EXPECT_EQ(colour.a, 255);

    // The pattern on a tile: 2 on, 1 off, 3 on, 1 off from the start of the line.
    auto tile = clearBitmap(21, 6);
    stroke.setCanvasShader(tile);
    strokeHorizontal(stroke, 0, 21, 3);
    const std::vector<int> row = alphaRow(*tile, 3);
    const std::string expected = "110111011011101101110";
    for (size_t x = 0; x < expected.size(); ++x) {
        // A threshold of 128 tolerates anti-aliased edges, counting a pixel as covered only when
        // it is mostly opaque.
        EXPECT_EQ(row[x] > 128, expected[x] == '1') << "x " << x << " alpha " << row[x];
    }
    // Red in the surface's blue, green, red, alpha order.
    EXPECT_EQ(tile->getPixels()[(3 * 21 + 0) * 4 + 2], 255);
    // Pixel (0, 3) starts at byte 252. Offset 2 is red and offset 0 is blue.
    EXPECT_EQ(tile->getPixels()[(3 * 21 + 0) * 4 + 0], 0);
}

TEST_F(ThemeWithAggTest, AreaFillAndStrokePaints)
{
    const auto area = AreaBuilder(graphics, "area",
                                  { { "fill", "#8000FF00" }, { "stroke", "blue" }, { "stroke-width", "3" } },
                                  0, "/t/")
                          .build();
    // The stroke width 3 times factor 2 gives the 6 checked below. The fill has no width to scale.
    area->scaleStrokeWidth(2.0f);
    AGGPaint& fill = agg(area->fill);
    AGGPaint& stroke = agg(area->stroke);
    // "#8000FF00" is alpha 0x80 then green, stored with alpha last as 0x00FF0080.
    EXPECT_EQ(static_cast<uint32_t>(fill.getColor()), 0x00FF0080u);
    EXPECT_EQ(fill.m_drawMode, Agg2D::FillOnly);
    EXPECT_EQ(fill.m_agg2d.m_drawPathFlag, Agg2D::FillOnly);
    EXPECT_EQ(fill.m_agg2d.fillColor().a, 0x80);
    EXPECT_EQ(static_cast<uint32_t>(stroke.getColor()), 0x0000FFFFu);
    EXPECT_EQ(stroke.m_drawMode, Agg2D::StrokeOnly);
    EXPECT_FLOAT_EQ(stroke.getStrokeWidth(), 6.0f);
    EXPECT_DOUBLE_EQ(stroke.m_agg2d.lineWidth(), 6.0);
    // With no linecap attribute the stroke gets a round cap.
    EXPECT_EQ(stroke.m_agg2d.lineCap(), Agg2D::CapRound);
}

TEST_F(ThemeWithAggTest, CaptionPaintsCarryTheTextMetrics)
{
    // Skipped rather than failed when the font file is absent.
    if (!QFile::exists(QString(FONTS_DIR) + "DejaVuSans.ttf")) {
        GTEST_SKIP() << "DejaVu fonts are not installed in " << FONTS_DIR;
    }
    AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(FONTS_DIR);
    const auto caption = CaptionBuilder(graphics, "caption",
                                        { { "k", "name" }, { "font-size", "12" }, { "fill", "#102030" },
                                          { "stroke", "#ffffff" }, { "stroke-width", "2" },
                                          { "font-style", "bold" } })
                             .build();
    caption->scaleTextSize(1.5f);
    AGGPaint& fill = agg(caption->fill);
    AGGPaint& stroke = agg(caption->stroke);
    EXPECT_EQ(static_cast<uint32_t>(fill.getColor()), 0x102030FFu);
    EXPECT_TRUE(fill.isBold());
    EXPECT_FALSE(fill.isItalic());
    // The bold style selects the Bold variant file in the same directory.
    EXPECT_EQ(fill.getFontPath(), std::string(FONTS_DIR) + "DejaVuSans-Bold.ttf");

    // Measuring is bracketed by lockFont and unlockFont, and updateFont applies the scaled size
    // first.
    fill.lockFont();
    fill.updateFont();
    const float height = fill.getTextHeight("Hamburg");
    const float width = fill.getTextWidth("Hamburg");
    const float wider = fill.getTextWidth("Hamburg Hamburg");
    const float empty = fill.getTextWidth("");
    fill.unlockFont();
    // Font size 12 times text scale 1.5 gives 18. The empty string reports the same height, so
    // height does not depend on the text.
    EXPECT_FLOAT_EQ(height, 18.0f);
    EXPECT_FLOAT_EQ(fill.getTextHeight(""), 18.0f);
    EXPECT_GT(width, 40.0f);
    EXPECT_LT(width, 150.0f);
    // More than twice the single word, because of the space between the two words.
    EXPECT_GT(wider, 2 * width);
    EXPECT_FLOAT_EQ(empty, 0.0f);

    // The stroke paint shares the font file at its own size: measuring re-applies it.
    stroke.lockFont();
    EXPECT_FLOAT_EQ(stroke.getTextWidth("Hamburg"), width);
    stroke.unlockFont();
    caption->scaleTextSize(1.0f);
    fill.lockFont();
    // Going back to scale 1 shrinks the width by about 1.5. The tolerance of 2 allows for glyph
    // rounding.
    EXPECT_NEAR(fill.getTextWidth("Hamburg"), width / 1.5f, 2.0f);
    fill.unlockFont();
}

TEST_F(ThemeWithAggTest, PathTextAndCircle)
{
    const auto circle = CircleBuilder(graphics, "circle",
                                      { { "r", "4" }, { "fill", "yellow" }, { "stroke", "#ff000080" } }, 1)
                            .build();
    // The named colour yellow parses to opaque 0xFFFF00FF.
    EXPECT_EQ(static_cast<uint32_t>(agg(circle->fill).getColor()), 0xFFFF00FFu);
    // Eight digits carry the alpha first.
    EXPECT_EQ(static_cast<uint32_t>(agg(circle->stroke).getColor()), 0x000080FFu);
    const auto pathText =
        PathTextBuilder(graphics, "pathText", { { "k", "name" }, { "font-size", "10" } }).build();
    pathText->scaleTextSize(2.0f);
    // Font size 10 times scale 2 gives a text height of 20.
    EXPECT_FLOAT_EQ(agg(pathText->fill).getTextHeight("x"), 20.0f);
}

} // namespace
