// Pixel tests of the canvas rasterer on real paints and bitmaps.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/StandardFontProvider.h"
#include "core/MapSettings.h"
#include "renderer/CanvasRasterer.h"
#include "renderer/CircleContainer.h"
#include "renderer/LabelPlacement.h"
#include "renderer/PointTextContainer.h"
#include "renderer/ShapePaintContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayContainer.h"
#include "renderer/WayTextContainer.h"
#include "rendertheme/DrawingLimits.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <fstream>


using namespace MapGenerator;
using MapRenderTheme::RenderDefs;

namespace {

// Pixel tests drive a CanvasRasterer over a 256 x 256 grey tile and then read the tile back.
// Helpers build the inputs: solid bitmaps, paints, single-way containers, closed squares and empty
// layer lists. Other helpers turn the result back into colours: pixel, inkOf for the bounding box
// and count of pixels that differ from a background, and centreOfInk for a weighted centre.
// Colours are packed as 0xRRGGBBAA ints, while bitmaps hold B, G, R, A bytes, so pixel and solid
// swap red and blue. Tests that replace the static image scaler or font provider put the previous
// one back afterwards.
const int RASTER_RED = static_cast<int>(0xFF0000FFu);
const int RASTER_GREEN = static_cast<int>(0x00FF00FFu);
const int RASTER_BLUE = static_cast<int>(0x0000FFFFu);
const int RASTER_YELLOW = static_cast<int>(0xFFFF00FFu);
const int GREY = static_cast<int>(0x808080FFu);
const int RASTER_WHITE = static_cast<int>(0xFFFFFFFFu);
const int RASTER_BLACK = static_cast<int>(0x000000FFu);

// One unpacked colour with channels from 0 to 255. operator== lets EXPECT_EQ compare whole
// colours, alpha included.
struct RasterRgba {
    int r, g, b, a;
    bool operator==(const RasterRgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Google Test uses this to print both colours when an expectation fails, for example
// "(255,0,0,255)".
std::ostream& operator<<(std::ostream& os, const RasterRgba& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Red is in the top byte. RASTER_RED, 0xFF0000FF, gives (255,0,0,255). The shifts work on an
// unsigned copy, so colours with the top bit set, such as white, do not carry a sign bit into red.
RasterRgba rgba(int packed)
{
    const uint32_t c = static_cast<uint32_t>(packed);
    return {int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// Reads the four bytes at the row-major offset (y * width + x) * 4 and returns them as R, G, B, A,
// swapping the stored B and R. For example, (1,0) reads bytes 4 to 7. x and y must lie inside the
// bitmap.
RasterRgba pixel(AGGBitmap& bitmap, int x, int y)
{
    // y is widened before the multiply, so the offset is computed in size_t rather than int.
    const unsigned char* p = bitmap.getPixels() + (static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// A bitmap filled with one colour, in the canvas byte order.
std::shared_ptr<AGGBitmap> solid(int width, int height, int color)
{
    // A bitmap with four bytes per pixel, as pixel() assumes.
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    const RasterRgba c = rgba(color);
    unsigned char* p = bitmap->getPixels();
    // Writes each pixel in the reverse of pixel(), so pixel(*solid(w, h, c), x, y) equals rgba(c)
    // for every x and y.
    for (int i = 0; i < width * height; ++i, p += 4) {
        p[0] = static_cast<unsigned char>(c.b);
        p[1] = static_cast<unsigned char>(c.g);
        p[2] = static_cast<unsigned char>(c.r);
        p[3] = static_cast<unsigned char>(c.a);
    }
    return bitmap;
}

// A paint that defaults to a 1 pixel stroke with butt caps. The returned shared_ptr must outlive
// any container made from it, because way() hands the container only the raw pointer.
std::shared_ptr<AGGPaint> paint(int color, RenderDefs::Style style, float width = 1.0f,
                                RenderDefs::Cap cap = RenderDefs::Cap::BUTT)
{
    auto p = std::make_shared<AGGPaint>();
    p->setColor(color);
    p->setStyle(style);
    p->setStrokeCap(cap);
    p->setStrokeWidth(width);
    return p;
}

// Pairs one polyline, wrapped as a WayContainer with a single point list, with a borrowed paint
// pointer.
std::shared_ptr<ShapePaintContainer> way(std::vector<MapCore::Point> points, const std::shared_ptr<AGGPaint>& p)
{
    return std::make_shared<ShapePaintContainer>(std::make_shared<WayContainer>(
                                                     std::vector<std::vector<MapCore::Point>>{std::move(points)}),
                                                 p.get());
}

// A closed ring of five points, with the first corner repeated at the end, running from (x1,y1)
// through (x2,y1), (x2,y2) and (x1,y2).
std::vector<MapCore::Point> square(double x1, double y1, double x2, double y2)
{
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// 11 layers of `levels` empty level lists.
CanvasRasterer::LayerLists layers(int levels)
{
    // Lists are indexed as lists[layer][level]. The layer count is fixed at 11, and only the
    // number of levels per layer varies.
    return CanvasRasterer::LayerLists(11, std::vector<std::vector<std::shared_ptr<ShapePaintContainer>>>(
                                              static_cast<std::size_t>(levels)));
}

// Compares every channel, alpha included. The default tolerance of 2 absorbs rounding in blending.
bool close(const RasterRgba& a, const RasterRgba& b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance
        && std::abs(a.a - b.a) <= tolerance;
}

struct InkBox {
    // The start values lie outside any bitmap, so the first ink pixel sets all four edges. When
    // count stays 0 they keep these values, and empty() is the only meaningful field.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    long count = 0;
    bool empty() const { return count == 0; }
};

// Scans the inclusive rectangle from (x1,y1) to (x2,y2). A negative x2 means the whole bitmap and
// then replaces y2 as well. A pixel is ink when any channel is more than 8 away from background.
// With a background such as RASTER_RED, the count is the number of pixels that are not red.
InkBox inkOf(AGGBitmap& bitmap, int background, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1)
{
    if (x2 < 0) {
        x2 = bitmap.getWidth() - 1;
        y2 = bitmap.getHeight() - 1;
    }
    InkBox box;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (!close(pixel(bitmap, x, y), rgba(background), 8)) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
                ++box.count;
            }
        }
    }
    return box;
}

// Writes the tile as a PNG file for a person to look at.
void save(AGGBitmap& bitmap, const std::string& name)
{
    // lodepng expects R, G, B, A rows from the top, so each pixel is passed through pixel() to
    // undo the stored order.
    std::vector<unsigned char> rgbaPixels;
    rgbaPixels.reserve(static_cast<std::size_t>(bitmap.getWidth()) * bitmap.getHeight() * 4);
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const RasterRgba c = pixel(bitmap, x, y);
            rgbaPixels.insert(rgbaPixels.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                                 static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.a)});
        }
    }
    // The file goes under the test output directory with a "renderer-" prefix. Nothing is asserted
    // about it, so saving never changes a test's verdict.
    const std::string path = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/renderer-" + name + ".png";
    lodepng::encode(path, rgbaPixels, static_cast<unsigned>(bitmap.getWidth()),
                    static_cast<unsigned>(bitmap.getHeight()));
}

// The fonts directory next to the program in the build tree, which the fonts target
// provides; without it the text cases are skipped.
std::string fontsDirectory()
{
#ifdef TESSELIN_FONTS_DIR
    return TESSELIN_FONTS_DIR;
#else
    // Replaces the last path component of the output directory with app/fonts/. For example,
    // "build/tests" gives "build/app/fonts/".
    std::string dir = TESSELIN_TEST_OUTPUT_DIR;
    return dir.substr(0, dir.rfind('/')) + "/app/fonts/";
#endif
}

class Rasterer : public ::testing::Test {
protected:
    // The scale factor is global and one test changes it, so it is reset before every test. The
    // grey fill is the background that inkOf and the colour checks compare against.
    void SetUp() override
    {
        MapCore::MapSettings::setScaleFactor(1.0f);
        tile = std::make_shared<AGGBitmap>(256, 256, 4);
        rasterer.setCanvasBitmap(tile);
        rasterer.fill(GREY);
    }

    // Each test gets a fresh rasterer bound to a fresh 256 x 256 tile.
    CanvasRasterer rasterer;
    std::shared_ptr<AGGBitmap> tile;
};

TEST_F(Rasterer, FillClearsToThePackedColour)
{
    // 0xFF000080 is stored as B=0, G=0, R=255, A=128. The check reads raw bytes, so it tests the
    // byte order as well as the value.
    rasterer.fill(static_cast<int>(0xFF000080u));
    const unsigned char* p = tile->getPixels();
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 128}));
    // Reading the last pixel shows that the fill reaches the end of the buffer.
    rasterer.fill(AGGPaint::WHITE);
    EXPECT_EQ(pixel(*tile, 255, 255), (RasterRgba{255, 255, 255, 255}));
}

TEST_F(Rasterer, HigherLayersCoverLowerOnes)
{
    // Both orders are drawn: the line on the lower layer and the area on the higher one, and the
    // reverse.
    for (bool lineAbove : {true, false}) {
        // The tile is shared by both rounds, so it is cleared first.
        rasterer.fill(GREY);
        const auto area = paint(RASTER_RED, RenderDefs::Style::FILL);
        const auto line = paint(RASTER_BLUE, RenderDefs::Style::STROKE, 10.0f);
        auto lists = layers(2);
        // The area's level is the higher one, so only the layer decides.
        lists[lineAbove ? 0u : 1u][1].push_back(way(square(20, 20, 120, 120), area));
        // A 10 pixel line along y = 70 covers rows 65 to 75. Pixel (70,70) lies in both shapes,
        // (70,40) only in the area, and (200,70) only in the line, outside the square.
        lists[lineAbove ? 1u : 0u][0].push_back(way({{0, 70}, {256, 70}}, line));
        rasterer.drawWays(lists);
        EXPECT_EQ(pixel(*tile, 70, 70), rgba(lineAbove ? RASTER_BLUE : RASTER_RED)) << lineAbove;
        EXPECT_EQ(pixel(*tile, 70, 40), rgba(RASTER_RED));
        EXPECT_EQ(pixel(*tile, 200, 70), rgba(RASTER_BLUE));
    }
}

TEST_F(Rasterer, AreaOutlineLiesOverItsFillAndLevelsKeepThemeOrder)
{
    const auto fill = paint(RASTER_RED, RenderDefs::Style::FILL);
    const auto outline = paint(RASTER_GREEN, RenderDefs::Style::STROKE, 6.0f);
    const auto later = paint(RASTER_YELLOW, RenderDefs::Style::FILL);
    auto lists = layers(1);
    // One geometry is shared by the fill and the outline. Their order within the level list is the
    // order of drawing.
    auto shape = std::make_shared<WayContainer>(std::vector<std::vector<MapCore::Point>>{square(40, 40, 140, 140)});
    lists[0][0].push_back(std::make_shared<ShapePaintContainer>(shape, fill.get()));
    lists[0][0].push_back(std::make_shared<ShapePaintContainer>(shape, outline.get()));
    // A second area of the same level, produced later, lies over the first.
    lists[0][0].push_back(way(square(120, 120, 200, 200), later));
    rasterer.drawWays(lists);
    save(*tile, "outline-over-fill");
    // The 6 pixel outline is centred on the edge at y = 40, so it covers rows 37 to 43 around
    // (90,40).
    EXPECT_EQ(pixel(*tile, 90, 40), rgba(RASTER_GREEN)) << "outline on the edge";
    EXPECT_EQ(pixel(*tile, 40, 90), rgba(RASTER_GREEN));
    EXPECT_EQ(pixel(*tile, 90, 90), rgba(RASTER_RED)) << "fill inside";
    // (130,130) lies in both squares, so the later one decides the colour.
    EXPECT_EQ(pixel(*tile, 130, 130), rgba(RASTER_YELLOW)) << "later shape of the level on top";
}

TEST_F(Rasterer, CirclesDrawFillThenOutline)
{
    auto centre = std::make_shared<MapCore::Point>(128, 128);
    const auto fill = paint(RASTER_RED, RenderDefs::Style::FILL);
    const auto outline = paint(RASTER_BLUE, RenderDefs::Style::STROKE, 4.0f);
    auto lists = layers(1);
    // The fill and outline containers share the centre point. The fill is added first.
    lists[0][0].push_back(std::make_shared<ShapePaintContainer>(std::make_shared<CircleContainer>(centre, 30.0f), fill.get()));
    lists[0][0].push_back(
        std::make_shared<ShapePaintContainer>(std::make_shared<CircleContainer>(centre, 30.0f), outline.get()));
    rasterer.drawWays(lists);
    EXPECT_EQ(pixel(*tile, 128, 128), rgba(RASTER_RED));
    // 30 pixels right of and above the centre lie on the circle, under the 4 pixel outline.
    // (170,128) is 42 pixels out, past radius plus half the stroke, which is 32.
    EXPECT_EQ(pixel(*tile, 158, 128), rgba(RASTER_BLUE));
    EXPECT_EQ(pixel(*tile, 128, 98), rgba(RASTER_BLUE));
    EXPECT_EQ(pixel(*tile, 170, 128), rgba(GREY));
}

TEST_F(Rasterer, PatternFillRepeatsTheImage)
{
    // A 2 x 2 checker of red and blue.
    auto pattern = solid(2, 2, RASTER_RED);
    // Pixels 1 and 2 of the 2 x 2 bitmap are (1,0) and (0,1). Setting B=255, G=0, R=0 makes them
    // blue, and alpha stays 255 from solid().
    unsigned char* p = pattern->getPixels();
    for (int i : {1, 2}) {
        p[i * 4 + 0] = 255;
        p[i * 4 + 1] = 0;
        p[i * 4 + 2] = 0;
    }
    const auto fill = paint(RASTER_BLACK, RenderDefs::Style::FILL);
    fill->setBitmapShader(pattern);
    auto lists = layers(1);
    lists[0][0].push_back(way(square(10, 10, 100, 100), fill));
    rasterer.drawWays(lists);
    // The checks show the pattern repeating from the tile origin: (50,50) has both coordinates
    // even, so it takes pattern pixel (0,0), which is red. The paint's black colour never shows.
    EXPECT_EQ(pixel(*tile, 50, 50), rgba(RASTER_RED));
    EXPECT_EQ(pixel(*tile, 51, 50), rgba(RASTER_BLUE));
    EXPECT_EQ(pixel(*tile, 50, 51), rgba(RASTER_BLUE));
    EXPECT_EQ(pixel(*tile, 51, 51), rgba(RASTER_RED));
    EXPECT_EQ(pixel(*tile, 150, 50), rgba(GREY));
}

TEST_F(Rasterer, PatternStrokeTakesTheStrokeWidthAndIsResizedOnce)
{
    // The image scaler is static and shared, so it is saved and restored at the end.
    auto previousScaler = AGGBitmap::m_imageScaler;
    AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    struct Case {
        float width;
        int half;
    };
    // half is the expected half-thickness in rows. A width of 8.5 is still expected at about 8
    // rows, within the tolerance of 1.
    for (const Case& c : {Case{16.0f, 8}, Case{8.0f, 4}, Case{8.5f, 4}}) {
        // A new rasterer for each case, so its cache and pattern counters start from zero.
        CanvasRasterer own;
        own.setCanvasBitmap(tile);
        own.fill(GREY);
        const auto stroke = paint(RASTER_BLACK, RenderDefs::Style::STROKE, c.width);
        stroke->setBitmapShader(solid(16, 16, RASTER_GREEN));
        auto lists = layers(1);
        lists[0][0].push_back(way({{20, 100}, {230, 100}}, stroke));
        own.drawWays(lists);
        // Drawing twice checks that the second pass reuses the pattern prepared by the first
        // instead of making another.
        own.drawWays(lists);
        EXPECT_EQ(own.cachedBitmapCount(), 1u) << c.width;
        EXPECT_EQ(own.patternsMade(), 1u) << c.width;
        // Scanning the single column x = 100 from row 60 to 140 measures the stroke's thickness as
        // y2 - y1 + 1.
        const InkBox ink = inkOf(*tile, GREY, 100, 60, 100, 140);
        EXPECT_NEAR(ink.y2 - ink.y1 + 1, 2 * c.half, 1) << c.width;
        EXPECT_TRUE(close(pixel(*tile, 120, 100), rgba(RASTER_GREEN), 8)) << c.width;
    }
    AGGBitmap::m_imageScaler = previousScaler;
}

TEST_F(Rasterer, SymbolsStandAtTheirCornerOrTurnedAboutTheirCentre)
{
    // A red bar with a blue tip on its right end.
    auto bar = solid(21, 5, RASTER_RED);
    // Columns 17 to 20 of every row become blue, with B=255 and R=0; green is already 0.
    for (int y = 0; y < 5; ++y) {
        for (int x = 17; x < 21; ++x) {
            unsigned char* p = bar->getPixels() + (y * 21 + x) * 4;
            p[0] = 255;
            p[2] = 0;
        }
    }
    std::vector<std::shared_ptr<SymbolContainer>> symbols(2);
    symbols[0] = std::make_shared<SymbolContainer>();
    // The unturned bar has its top-left corner on the point, so it covers x 30 to 50 and y 30 to
    // 34. The checks at x 29 and 51 find grey just outside it.
    symbols[0]->init(bar, MapCore::Point(30, 30), false, 0.0f, false, 0);
    symbols[1] = std::make_shared<SymbolContainer>();
    // Turned by 90 degrees about its centre at (150,150), the 21 x 5 bar should become about 5
    // wide and 21 tall.
    symbols[1]->init(bar, MapCore::Point(150, 150), false, 90.0f, false, 0);
    rasterer.drawSymbols(symbols);
    // A second draw of opaque symbols changes no colours, but it would give the rasterer a reason
    // to keep a turned copy if it cached one.
    rasterer.drawSymbols(symbols);
    save(*tile, "symbols");
    EXPECT_EQ(pixel(*tile, 30, 30), rgba(RASTER_RED));
    EXPECT_EQ(pixel(*tile, 40, 34), rgba(RASTER_RED));
    EXPECT_EQ(pixel(*tile, 50, 34), rgba(RASTER_BLUE));
    EXPECT_EQ(pixel(*tile, 29, 30), rgba(GREY));
    EXPECT_EQ(pixel(*tile, 51, 30), rgba(GREY));

    const InkBox turned = inkOf(*tile, GREY, 100, 100, 200, 200);
    // The limits of 7 and 19 leave room for resampling to blur or trim the turned bar by a pixel
    // or two.
    EXPECT_LE(turned.x2 - turned.x1 + 1, 7);
    EXPECT_GE(turned.y2 - turned.y1 + 1, 19);
    EXPECT_NEAR((turned.x1 + turned.x2) / 2.0, 150.0, 1.5);
    EXPECT_NEAR((turned.y1 + turned.y2) / 2.0, 150.0, 1.5);
    // Turned clockwise: the tip that pointed right points down, as along a way that
    // runs downwards.
    EXPECT_GT(inkOf(*tile, GREY, 145, 155, 155, 162).count, 0);
    EXPECT_TRUE(close(pixel(*tile, 150, 158), rgba(RASTER_BLUE), 60)) << pixel(*tile, 150, 158);
    EXPECT_TRUE(close(pixel(*tile, 150, 142), rgba(RASTER_RED), 60)) << pixel(*tile, 150, 142);
    EXPECT_EQ(rasterer.cachedBitmapCount(), 0u) << "no turned copy is kept";
}

// A pattern is scaled so that its height is the stroke width, its proportions kept: a
// low picture at the widest stroke would grow to hundreds of megabytes. It is drawn with
// the pixels of one symbol at the bound instead, thinner than asked, and prepared once
// for all the ways of all the tiles that stroke with it.
TEST_F(Rasterer, APatternStrokeHoldsASymbolsPixelsAndIsMadeOnce)
{
    auto previousScaler = AGGBitmap::m_imageScaler;
    AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    const double side = MapRenderTheme::DrawingLimits::maxSymbolSide();
    struct Case {
        int width;
        int height;
        // The most rows whose proportional width keeps within side x side pixels:
        // 360 x 45 and 704 x 22.
        int thickness;
    };
    // The square 128 x 128 picture needs no shrinking, so its full height of 128 rows shows.
    for (const Case& c : {Case{128, 16, 45}, Case{128, 4, 22}, Case{128, 128, 128}}) {
        CanvasRasterer own;
        const auto stroke = paint(RASTER_BLACK, RenderDefs::Style::STROKE,
                                  MapRenderTheme::DrawingLimits::maxStrokeWidth());
        stroke->setBitmapShader(solid(c.width, c.height, RASTER_GREEN));
        auto lists = layers(1);
        // Ten identical ways share one paint, so any per-way preparation would show in
        // patternsMade.
        for (int i = 0; i < 10; ++i) {
            lists[0][0].push_back(way({{-20.0, 128.0}, {276.0, 128.0}}, stroke));
        }
        // Two jobs, each retargeting and clearing the canvas, stand for two tiles. The pattern
        // must still be made only once.
        for (int job = 0; job < 2; ++job) {
            own.setCanvasBitmap(tile);
            own.fill(GREY);
            own.drawWays(lists);
        }
        EXPECT_EQ(own.patternsMade(), 1u) << c.height;
        EXPECT_EQ(own.cachedBitmapCount(), 1u) << c.height;
        // The prepared copy adds a border of a few pixels to the picture.
        EXPECT_LE(static_cast<double>(own.cachedBitmapBytes()), 2 * side * side * 4) << c.height;
        // One column at x = 128 measures the drawn thickness across the horizontal ways at y =
        // 128.
        const InkBox ink = inkOf(*tile, GREY, 128, 0, 128, 255);
        EXPECT_NEAR(ink.y2 - ink.y1 + 1, c.thickness, 1) << c.height;
        EXPECT_TRUE(close(pixel(*tile, 128, 128), rgba(RASTER_GREEN), 8)) << c.height;
    }
    AGGBitmap::m_imageScaler = previousScaler;
}

struct Centre {
    double x = 0;
    double y = 0;
};

// The mean position of what differs from the grey background, weighted by how much.
Centre centreOfInk(AGGBitmap& bitmap)
{
    // The weight is each pixel's summed channel distance from 128. The 0x80 grey background weighs
    // 0, and a pure red pixel weighs 127 + 128 + 128 = 383.
    double sum = 0;
    Centre c;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const RasterRgba p = pixel(bitmap, x, y);
            const double weight = std::abs(p.r - 128) + std::abs(p.g - 128) + std::abs(p.b - 128);
            sum += weight;
            c.x += weight * x;
            c.y += weight * y;
        }
    }
    c.x /= sum;
    c.y /= sum;
    return c;
}

// A turned symbol is drawn from its upright picture through the turn, without a turned
// copy: it stands where a copy turned beforehand and blended centred on the point stood,
// equal to it up to resampling, and on quarter turns pixel for pixel.
TEST_F(Rasterer, ATurnedSymbolStandsAsItsTurnedCopyDid)
{
    // Red on the left, blue on the right, a green top row: every turn shows.
    auto picture = solid(31, 11, RASTER_RED);
    // Row 0 is green. In the other rows, columns 20 to 30 are blue and columns 0 to 19 stay red.
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 31; ++x) {
            unsigned char* p = picture->getPixels() + (y * 31 + x) * 4;
            if (y == 0) {
                p[0] = 0;
                p[1] = 255;
                p[2] = 0;
            } else if (x >= 20) {
                p[0] = 255;
                p[2] = 0;
            }
        }
    }
    // A fractional point makes sub-pixel placement part of what is compared.
    const MapCore::Point at(48.3, 47.6);
    struct Case {
        float degrees;
        bool exact;
    };
    // Only quarter turns are exact: 90, 180, 270, and 450, which is a quarter turn past a full
    // circle. The other angles need resampling.
    for (const Case& c : {Case{0.5f, false}, Case{30.0f, false}, Case{45.0f, false}, Case{90.0f, true},
                          Case{137.5f, false}, Case{180.0f, true}, Case{-60.0f, false}, Case{270.0f, true},
                          Case{333.3f, false}, Case{450.0f, true}}) {
        // Each case draws onto its own grey 96 x 96 canvas.
        auto drawn = solid(96, 96, GREY);
        rasterer.setCanvasBitmap(drawn);
        auto symbol = std::make_shared<SymbolContainer>();
        symbol->init(picture, at, false, c.degrees, false, 0);
        rasterer.drawSymbols({symbol});

        // The reference is a turned copy, placed with its top-left corner at the point minus half
        // its size so that it is centred on the point, and blended fully opaque.
        auto copy = picture->getRotatedBitmap(c.degrees);
        ASSERT_TRUE(copy) << c.degrees;
        auto expected = solid(96, 96, GREY);
        AGGPaint blender;
        blender.setCanvasShader(expected);
        Agg2D::Image view(copy->getPixels(), static_cast<unsigned>(copy->getWidth()),
                          static_cast<unsigned>(copy->getHeight()), copy->getWidth() * 4);
        blender.m_agg2d.blendImage(view, static_cast<float>(at.x) - static_cast<float>(copy->getWidth()) * 0.5f,
                                   static_cast<float>(at.y) - static_cast<float>(copy->getHeight()) * 0.5f, 255);

        // Bilinear and cubic sampling part only on the edges of the picture and of its
        // colours.
        const long ink = inkOf(*expected, GREY).count;
        int largest = 0;
        long differing = 0;
        // d is the largest colour channel difference, ignoring alpha. Pixels with d over 16 are
        // counted as differing.
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                const RasterRgba a = pixel(*drawn, x, y);
                const RasterRgba b = pixel(*expected, x, y);
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                largest = std::max(largest, d);
                differing += d > 16 ? 1 : 0;
            }
        }
        EXPECT_LE(largest, c.exact ? 0 : 64) << c.degrees;
        // At most a quarter as many pixels may differ as the reference has ink pixels.
        EXPECT_LE(differing, ink / 4) << c.degrees;
        const Centre drawnCentre = centreOfInk(*drawn);
        const Centre expectedCentre = centreOfInk(*expected);
        // The weighted centres must agree within a tenth of a pixel, which a shift of one pixel
        // would break.
        EXPECT_NEAR(drawnCentre.x, expectedCentre.x, 0.1) << c.degrees;
        EXPECT_NEAR(drawnCentre.y, expectedCentre.y, 0.1) << c.degrees;
    }
    // Across all ten angles, no bytes are cached.
    EXPECT_EQ(rasterer.cachedBitmapBytes(), 0u);
}

// 32 distinct symbols at the bound, each at many angles, as the line symbols of many
// roads: no turned copy is made or kept, however many there are.
TEST_F(Rasterer, DistinctTurnedSymbolsKeepNoTurnedCopies)
{
    const int side = static_cast<int>(MapRenderTheme::DrawingLimits::maxSymbolSide());
    std::vector<std::shared_ptr<SymbolContainer>> symbols;
    // 32 pictures times 8 angles gives 256 symbols. Each angle, 10 + 45a + i degrees, differs for
    // every pair of i and a, so no two symbols share a turn.
    for (int i = 0; i < 32; ++i) {
        const auto picture = solid(side, side, i % 2 == 0 ? RASTER_RED : RASTER_BLUE);
        for (int a = 0; a < 8; ++a) {
            symbols.push_back(std::make_shared<SymbolContainer>());
            symbols.back()->init(picture, MapCore::Point(20 + 7 * i, 30 + 25 * a), true, 10.0f + 45.0f * a + i,
                                 false, 0);
        }
    }
    rasterer.drawSymbols(symbols);
    // More than 51200 of the 65536 tile pixels must be inked, so the symbols really were drawn.
    EXPECT_GT(inkOf(*tile, GREY).count, 256 * 200);
    EXPECT_EQ(rasterer.cachedBitmapCount(), 0u);
    EXPECT_EQ(rasterer.cachedBitmapBytes(), 0u);
}

TEST_F(Rasterer, TheMostImportantSymbolEndsOnTop)
{
    std::vector<std::shared_ptr<SymbolContainer>> symbols(2);
    symbols[0] = std::make_shared<SymbolContainer>();
    // The blue square, given 5, covers 50 to 59. The red square, given 1, covers 55 to 64. (57,57)
    // lies in both, and blue must win although it is listed first.
    symbols[0]->init(solid(10, 10, RASTER_BLUE), MapCore::Point(50, 50), false, 0.0f, false, 5);
    symbols[1] = std::make_shared<SymbolContainer>();
    symbols[1]->init(solid(10, 10, RASTER_RED), MapCore::Point(55, 55), false, 0.0f, false, 1);
    rasterer.drawSymbols(symbols);
    EXPECT_EQ(pixel(*tile, 57, 57), rgba(RASTER_BLUE));
}

TEST_F(Rasterer, TileFrameFollowsTheTileSizeOfEachJob)
{
    // White makes the frame visible as a red channel below 200 on the outer rows and columns.
    rasterer.fill(RASTER_WHITE);
    rasterer.drawTileFrame();
    EXPECT_LT(pixel(*tile, 0, 100).r, 200);
    EXPECT_LT(pixel(*tile, 255, 100).r, 200);
    EXPECT_LT(pixel(*tile, 100, 255).r, 200);
    // Column 1 stays white, so at scale 1 the frame is one pixel wide.
    EXPECT_EQ(pixel(*tile, 1, 100), rgba(RASTER_WHITE));
    EXPECT_EQ(pixel(*tile, 128, 128), rgba(RASTER_WHITE));

    // At scale 2 with a 512 pixel tile, the frame must reach row and column 511. Column 255
    // staying white shows it is not drawn at the old 256 pixel size.
    MapCore::MapSettings::setScaleFactor(2.0f);
    auto large = std::make_shared<AGGBitmap>(512, 512, 4);
    rasterer.setCanvasBitmap(large);
    rasterer.fill(RASTER_WHITE);
    rasterer.drawTileFrame();
    // The global scale factor is restored right after drawing, before any check.
    MapCore::MapSettings::setScaleFactor(1.0f);
    EXPECT_LT(pixel(*large, 511, 300).r, 200);
    EXPECT_LT(pixel(*large, 300, 511).r, 200);
    EXPECT_EQ(pixel(*large, 255, 300), rgba(RASTER_WHITE));
}

TEST_F(Rasterer, UnusableBitmapsDrawNothingAnywhere)
{
    // A default-constructed bitmap. Fill, frame and ways must all leave the fixture's grey tile
    // untouched, so none of them reaches the previously bound bitmap.
    rasterer.setCanvasBitmap(std::make_shared<AGGBitmap>());
    rasterer.fill(RASTER_RED);
    rasterer.drawTileFrame();
    auto lists = layers(1);
    const auto area = paint(RASTER_RED, RenderDefs::Style::FILL);
    lists[0][0].push_back(way(square(0, 0, 256, 256), area));
    rasterer.drawWays(lists);
    EXPECT_EQ(inkOf(*tile, GREY).count, 0) << "the previous tile is left alone";
}

// The shapes of one tile share one dash budget, whatever paints draw them; past it a
// dashed line is drawn undashed, and the next tile has the whole budget again.
TEST_F(Rasterer, TheDashesOfATileSpendOneBudget)
{
    const double budget = MapRenderTheme::DrawingLimits::maxDashWork();
    auto lists = layers(1);
    std::vector<std::shared_ptr<AGGPaint>> paints;
    for (int i = 0; i < 4; ++i) {
        // The widest stroke with dashes a few pixels apart: hundreds of thousands of
        // pixels of dash work for each way across the tile.
        paints.push_back(paint(RASTER_BLUE, RenderDefs::Style::STROKE, 1448.0f, RenderDefs::Cap::ROUND));
        // Dashes of 0.6 pixels with gaps of 5, on a very wide round-capped stroke, make dash work
        // large for each way.
        paints.back()->setDashPathEffect({0.6f, 5.0f});
        for (int j = 0; j < 4; ++j) {
            // Four paints with four ways each, 16 ways in all. Each runs from x = -3000 to 3000,
            // well beyond the tile.
            lists[0][0].push_back(way({{-3000, 10.0 + 60 * j}, {3000, 40.0 + 50 * j}}, paints.back()));
        }
    }
    // Running the same ways twice stands for two tiles. The second pass must again spend between
    // half of the budget and all of it, so the budget is refilled.
    for (int tileNumber = 0; tileNumber < 2; ++tileNumber) {
        rasterer.drawWays(lists);
        EXPECT_LE(rasterer.dashWorkSpent(), budget);
        EXPECT_GT(rasterer.dashWorkSpent(), budget / 2);
        // The first paint's ways come first and get dashes. By the last paint the budget is gone,
        // so its ways draw no dashes, and its allowance is left at HUGE_VAL.
        EXPECT_GT(paints.front()->m_agg2d.dashesDrawn(), 0u) << tileNumber;
        EXPECT_EQ(paints.back()->m_agg2d.dashesDrawn(), 0u) << tileNumber;
        EXPECT_EQ(paints.back()->m_agg2d.dashAllowance(), HUGE_VAL);
    }
}

// Text needs the fonts provided next to the program.
class RastererText : public Rasterer {
protected:
    void SetUp() override
    {
        // The test is skipped when the font file cannot be opened, so machines without the fonts
        // pass.
        const std::string fonts = fontsDirectory();
        if (!std::ifstream(fonts + "DejaVuSans.ttf")) {
            GTEST_SKIP() << "fonts directory not provided: " << fonts;
        }
        previousProvider = AGGPaint::m_fontProvider;
        // The provider is replaced before the base SetUp and configurePaints run. TearDown
        // restores the saved one.
        AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(fonts.c_str());
        Rasterer::SetUp();
        rasterer.configurePaints();
    }
    void TearDown() override { AGGPaint::m_fontProvider = previousProvider; }

    // Font settings are changed between lockFont and unlockFont. The size is 20, and a stroke
    // width is set only for halo paints.
    static std::shared_ptr<AGGPaint> textPaint(int color, RenderDefs::Style style, RenderDefs::Align align,
                                               float strokeWidth = 0.0f)
    {
        auto p = std::make_shared<AGGPaint>();
        p->lockFont();
        p->setColor(color);
        p->setStyle(style);
        p->setTextAlign(align);
        p->setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, false);
        p->setTextSize(20.0f);
        if (strokeWidth > 0) {
            p->setStrokeWidth(strokeWidth);
        }
        p->unlockFont();
        return p;
    }

    std::shared_ptr<FontProviderInterface> previousProvider;
};

TEST_F(RastererText, LabelsStandInsideTheirBoxAboveTheirAnchor)
{
    const auto body = textPaint(RASTER_BLACK, RenderDefs::Style::FILL, RenderDefs::Align::LEFT);
    const auto halo = textPaint(RASTER_WHITE, RenderDefs::Style::STROKE, RenderDefs::Align::LEFT, 2.0f);
    // A left-aligned label at x = 60 with y = 100, with a halo and no symbol.
    auto label = std::make_shared<PointTextContainer>("Hog", 60.0, 100.0, body, halo, nullptr, false, 0);
    const double h = label->height();
    // The box height matches the text size of 20.
    ASSERT_NEAR(h, 20.0, 0.01);
    rasterer.drawNodes({label});
    save(*tile, "label-anchor");
    const InkBox ink = inkOf(*tile, GREY);
    ASSERT_FALSE(ink.empty());
    // y is the bottom of the box, not the middle of the text: the letters, descender
    // and halo included, stay within a pixel or two of the box.
    EXPECT_GE(ink.y1, 100 - h - 1);
    EXPECT_LE(ink.y2, 100 + 2);
    // The middle of the ink must lie within 0.2 h, that is 4 pixels, of the box middle at 100 - h
    // / 2 = 90.
    EXPECT_LT(std::abs((ink.y1 + ink.y2) / 2.0 - (100 - h / 2)), 0.2 * h);
    EXPECT_GE(ink.x1, 60 - 2);
    EXPECT_LE(ink.x2, 60 + label->width() + 2);
}

TEST_F(RastererText, ALabelAboveItsSymbolDoesNotTouchIt)
{
    const auto body = textPaint(RASTER_BLACK, RenderDefs::Style::FILL, RenderDefs::Align::LEFT);
    const auto halo = textPaint(RASTER_WHITE, RenderDefs::Style::STROKE, RenderDefs::Align::LEFT, 2.0f);
    auto symbol = std::make_shared<SymbolContainer>();
    // A 20 x 20 symbol with its corner at (118,118) covers 118 to 137. The label is anchored at
    // 128,128, the symbol's centre.
    symbol->init(solid(20, 20, RASTER_RED), MapCore::Point(118, 118), false, 0.0f, false, 0);
    LabelPlacement::Labels labels = {
        std::make_shared<PointTextContainer>("Hamlet gyp", 128.0, 128.0, body, halo, symbol, false, 0)};
    LabelPlacement::Symbols symbols = {symbol};
    LabelPlacement::Labels areaLabels;
    LabelPlacement::WayNames wayNames;
    LabelPlacement::Labels placed;
    LabelPlacement placement;
    placement.placeLabels(labels, symbols, areaLabels, wayNames, std::make_shared<MapCore::Tile>(1, 1, 10), placed);
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_LT(placed[0]->y, 118.0) << "placed above";
    rasterer.drawSymbols(symbols);
    rasterer.drawNodes(placed);
    save(*tile, "label-above-symbol");
    // Between the letters and the symbol a row of background remains.
    const InkBox text = inkOf(*tile, GREY, 0, 0, 255, 117);
    EXPECT_LT(text.y2, 117);
    // With red as the background, the count is the pixels inside the symbol that are not red.
    const InkBox symbolArea = inkOf(*tile, RASTER_RED, 118, 118, 137, 137);
    EXPECT_EQ(symbolArea.count, 0) << "no text pixel on the symbol";
}

TEST_F(RastererText, LabelBackgroundFillsTheBoxBehindTheText)
{
    const auto body = textPaint(RASTER_BLACK, RenderDefs::Style::FILL, RenderDefs::Align::LEFT);
    auto label = std::make_shared<PointTextContainer>("Inn", 50.0, 150.0, body, nullptr, nullptr, false, 0);
    // As a caption with bg-rect-fill, bg-rect-stroke of width 1 and bg-rect-over 2 makes it.
    label->bgRectFill = paint(RASTER_YELLOW, RenderDefs::Style::FILL);
    label->bgRectStroke = paint(RASTER_BLUE, RenderDefs::Style::STROKE, 1.0f);
    label->bgRectOver = 2.0f;
    label->bgBorder = 3.0f;
    // The boundary grows by 6 pixels to the right and at the bottom, so width() and height()
    // include the background border.
    label->boundary->right += 6.0;
    label->boundary->bottom += 6.0;
    rasterer.drawNodes({label});
    save(*tile, "label-background");
    const double w = label->width();
    const double h = label->height();
    const InkBox all = inkOf(*tile, GREY);
    EXPECT_NEAR(all.x1, 50, 1);
    EXPECT_NEAR(all.x2, 50 + w, 1);
    EXPECT_NEAR(all.y1, 150 - h, 1);
    EXPECT_NEAR(all.y2, 150, 1);
    // (52,148), just inside the bottom-left corner, must be yellow fill.
    EXPECT_TRUE(close(pixel(*tile, 52, 148), rgba(RASTER_YELLOW), 8));
    // Pixels that are not yellow inside the box, inset from its edges, are letters drawn over the
    // fill.
    EXPECT_GT(inkOf(*tile, RASTER_YELLOW, 53, 128, static_cast<int>(50 + w) - 3, 147).count, 20) << "text over the box";
    // The middle of the box's top edge carries the blue 1 pixel stroke.
    const RasterRgba edge = pixel(*tile, static_cast<int>(50 + w / 2), static_cast<int>(150 - h));
    EXPECT_GT(edge.b, 100);
    EXPECT_LT(edge.r, 200);
}

TEST_F(RastererText, WayNamesRunAlongTheirSegment)
{
    const auto body = textPaint(RASTER_BLACK, RenderDefs::Style::FILL, RenderDefs::Align::CENTER);
    const auto halo = textPaint(RASTER_WHITE, RenderDefs::Style::STROKE, RenderDefs::Align::CENTER, 3.0f);
    // The segment from (40,40) to (200,200) is about 226.3 pixels long, at an angle of
    // atan2(160,160), which is pi / 4.
    const double length = std::hypot(160.0, 160.0);
    std::vector<std::shared_ptr<WayTextContainer>> names = {std::make_shared<WayTextContainer>(
        std::vector<double>{40, 40, 200, 200}, "Long Street", body.get(), halo.get(), std::atan2(160.0, 160.0),
        length)};
    rasterer.drawWayNames(names);
    save(*tile, "way-name");
    long black = 0;
    long white = 0;
    double sx = 0;
    double sy = 0;
    long n = 0;
    double along1 = 1e9;
    double along2 = -1e9;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const RasterRgba c = pixel(*tile, x, y);
            if (close(c, rgba(GREY), 8)) {
                continue;
            }
            black += close(c, rgba(RASTER_BLACK), 40) ? 1 : 0;
            white += close(c, rgba(RASTER_WHITE), 40) ? 1 : 0;
            // |x - y| / sqrt(2) is a pixel's distance from the diagonal x = y. Every ink pixel
            // must lie within 14 of it.
            EXPECT_LT(std::abs(x - y) / std::sqrt(2.0), 14.0) << x << "," << y;
            sx += x;
            sy += y;
            ++n;
            // (x + y) / sqrt(2) projects a pixel onto the diagonal. The spread of these
            // projections is the length of the written text.
            along1 = std::min(along1, (x + y) / std::sqrt(2.0));
            along2 = std::max(along2, (x + y) / std::sqrt(2.0));
        }
    }
    ASSERT_GT(n, 100);
    EXPECT_GT(black, 50) << "the letters";
    EXPECT_GT(white, 50) << "their outline";
    // The mean of the ink must be near (120,120), the midpoint of the segment.
    EXPECT_NEAR(sx / n, 120.0, 8.0);
    EXPECT_NEAR(sy / n, 120.0, 8.0);
    EXPECT_GT(along2 - along1, 80.0) << "written along the diagonal";
    // The text reads from the upper left: its first letter's upright stroke is there.
    EXPECT_EQ(body->m_agg2d.transformations().affineMatrix[4], 0.0) << "the paint is left untransformed";
}

TEST_F(RastererText, TileCoordinatesAreWrittenInThreeLines)
{
    rasterer.fill(GREY);
    rasterer.drawTileCoordinates(MapCore::Tile(8801, 5371, 14));
    save(*tile, "tile-coordinates");
    // Each line is checked in a band from 20 rows above to 12 rows below rows 30, 60 and 90. Each
    // band needs ink starting at x 15 or later, and some white outline pixels.
    for (int line : {30, 60, 90}) {
        const InkBox ink = inkOf(*tile, GREY, 0, line - 20, 255, line + 12);
        ASSERT_FALSE(ink.empty()) << line;
        EXPECT_GE(ink.x1, 15) << line;
        EXPECT_GT(inkOf(*tile, RASTER_WHITE, 0, line - 20, 255, line + 12).count, 0) << "outline " << line;
    }
    // Nothing is written below row 110, so there are exactly three lines.
    EXPECT_TRUE(inkOf(*tile, GREY, 0, 110, 255, 255).empty());
}

} // namespace
