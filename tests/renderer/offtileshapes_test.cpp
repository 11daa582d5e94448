// Shapes reaching beyond the tile: the rasterer leaves out what cannot show (whole ways
// far off, runs of segments of a solid line beyond its stroke's reach), and the tile
// must look exactly as when everything is drawn.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "renderer/CanvasRasterer.h"
#include "renderer/ShapePaintContainer.h"
#include "renderer/WayContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace MapGenerator;
using MapRenderTheme::RenderDefs;

namespace {

// Side of the square test bitmap in pixels; the shapes in shapes() reach hundreds of pixels beyond
// it on every side.
const int kOffTile = 256;

using Polyline = std::vector<MapCore::Point>;

// Sharp turns far off and near the tile, a line passing through and out again, one
// lying wholly beyond, and a ring around a corner.
std::vector<Polyline> shapes()
{
    // The last polyline repeats its first point, so it closes into a ring.
    return {{{-600, 100}, {-50, 130}, {-40, -300}, {100, 300}, {260, 250}, {600, 240}, {300, 600}, {262, -2}},
            {{-300, -280}, {-290, -600}, {-20, -20}},
            {{400, 400}, {500, 420}, {300, 450}},
            {{-30, 180}, {60, 200}, {40, 290}, {-45, 300}, {-30, 180}}};
}

// One paint set-up to draw every shape with; empty dashes draw a solid line.
struct Case {
    const char* what;
    RenderDefs::Style style;
    float width;
    RenderDefs::Cap cap;
    std::vector<float> dashes;
};

// Lets gtest print a Case by its description in failure messages.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

std::shared_ptr<AGGBitmap> canvas(int side)
{
    auto bitmap = std::make_shared<AGGBitmap>(side, side, 4);
    // Four bytes per pixel, all set to 0xFF, so any byte that differs from white afterwards was
    // inked by a shape.
    std::memset(bitmap->getPixels(), 0xFF, static_cast<std::size_t>(side) * side * 4);
    return bitmap;
}

// With everything set, bounded drawing is off and the rasterer gets every shape in full, which
// gives the reference tile.
std::shared_ptr<AGGBitmap> draw(const Case& c, bool everything)
{
    auto paint = std::make_shared<AGGPaint>();
    paint->setColor(static_cast<int>(0x20408080u));
    paint->setStyle(c.style);
    paint->setStrokeCap(c.cap);
    paint->setStrokeWidth(c.width);
    if (!c.dashes.empty()) {
        paint->setDashPathEffect(c.dashes);
    }
    // One layer with one level holding all four ways; they share the one paint, which stays alive
    // through drawWays because paint is held here.
    CanvasRasterer::LayerLists lists(1, std::vector<std::vector<std::shared_ptr<ShapePaintContainer>>>(1));
    for (const Polyline& polyline : shapes()) {
        lists[0][0].push_back(std::make_shared<ShapePaintContainer>(
            std::make_shared<WayContainer>(std::vector<Polyline>{polyline}), paint.get()));
    }
    auto bitmap = canvas(kOffTile);
    CanvasRasterer rasterer;
    rasterer.setBoundedDrawing(!everything);
    rasterer.setCanvasBitmap(bitmap);
    rasterer.drawWays(lists);
    return bitmap;
}

class OffTileShapes : public ::testing::TestWithParam<Case> {};

TEST_P(OffTileShapes, TileEqualsTheTileWithEverythingDrawn)
{
    const auto tile = draw(GetParam(), false);
    const auto reference = draw(GetParam(), true);
    std::size_t differing = 0;
    std::size_t inked = 0;
    // Compares the tiles pixel by pixel, four bytes at a time; ink is counted from the first three
    // bytes only.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kOffTile) * kOffTile * 4; i += 4) {
        const unsigned char* a = tile->getPixels() + i;
        differing += std::memcmp(a, reference->getPixels() + i, 4) != 0 ? 1 : 0;
        inked += a[0] != 0xFF || a[1] != 0xFF || a[2] != 0xFF ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    // Guards against a pass where both tiles are blank.
    EXPECT_GT(inked, 500u) << "the shapes cross the tile";
}

INSTANTIATE_TEST_SUITE_P(
    WidthsCapsAndDashes, OffTileShapes,
    ::testing::Values(Case{"hairline", RenderDefs::Style::STROKE, 1.0f, RenderDefs::Cap::BUTT, {}},
                      Case{"wide butt", RenderDefs::Style::STROKE, 14.0f, RenderDefs::Cap::BUTT, {}},
                      Case{"wide round", RenderDefs::Style::STROKE, 14.0f, RenderDefs::Cap::ROUND, {}},
                      Case{"very wide square", RenderDefs::Style::STROKE, 60.0f, RenderDefs::Cap::SQUARE, {}},
                      Case{"dashed", RenderDefs::Style::STROKE, 6.0f, RenderDefs::Cap::BUTT, {23.0f, 9.0f}},
                      Case{"dashed round", RenderDefs::Style::STROKE, 20.0f, RenderDefs::Cap::ROUND, {30.0f, 40.0f}},
                      Case{"filled", RenderDefs::Style::FILL, 0.0f, RenderDefs::Cap::BUTT, {}}),
    [](const ::testing::TestParamInfo<Case>& testInfo) {
        // Spaces in a description become underscores, as a gtest parameter name may not contain
        // them.
        std::string name = testInfo.param.what;
        for (char& ch : name) {
            ch = ch == ' ' ? '_' : ch;
        }
        return name;
    });

} // namespace
