// Labels and symbols that cross tile borders: rendered tile by tile in either order and
// stitched, they must equal the same item drawn once on one large canvas, with nothing
// cut off and nothing drawn twice.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "core/MercatorProjection.h"
#include "renderer/CanvasRasterer.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/PointTextContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::SceneBuilder;

namespace {

// Background of the reference canvas, and the colour each rendered tile is checked against: a tile
// holding 256 × 256 pixels of it shows nothing of the item.
const Rgba SEAM_WHITE{255, 255, 255, 255};
// Top-left tile of every block. Its zoom of 16 also sets the stroke scaling in the reference:
// STROKE_INCREASE raised to 16 - 12 = 4.
const MapCore::Tile SEAM_ORIGIN(35200, 21480, 16);

// One parameter of the suite: an item, where it sits, how large the block is and in which order
// its tiles are drawn.
struct SeamCase {
    const char* what;
    SceneBuilder::PoiTag tag;
    // Position in the pixels of the top-left tile of the block.
    double x, y;
    // The block: columns x rows of tiles from SEAM_ORIGIN, rendered in this order (indexes in
    // row order).
    int columns, rows;
    // Index i is column i % columns and row i / columns. In a 2 × 2 block, {3, 0, 2, 1} draws the
    // bottom-right tile first, then the top-left one.
    std::vector<int> order;
};

// gtest calls this to print a parameter in failure messages, so a case shows as its name.
void PrintTo(const SeamCase& c, std::ostream* os)
{
    *os << c.what;
}

class Seams : public ::testing::TestWithParam<SeamCase> {
protected:
    // Towns are drawn as labels and need fonts; pubs are drawn as symbols, which do not. The theme
    // is read from the temporary folder, with that folder as its prefix.
    void SetUp() override
    {
        if (!services.hasFonts() && GetParam().tag == SceneBuilder::TOWN) {
            GTEST_SKIP() << "fonts not provided";
        }
        // The symbol image goes into the same folder as the theme, so the theme finds it through
        // the folder prefix.
        folder.write("pub.png", MapGeneratorTest::RenderTestTheme::pubSymbol());
        theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write("theme.xml", MapGeneratorTest::RenderTestTheme::xml()), folder.path());
    }

    // The item drawn once, as the renderer draws it, on a canvas as large as the block.
    std::shared_ptr<AGGBitmap> reference(const SeamCase& c, const MapCore::GeoPoint& position, const std::string& name)
    {
        // Loads the theme the way the renderer does, and scales stroke widths as at SEAM_ORIGIN's
        // zoom, so the single drawing uses the same instruction sizes as the tiles.
        auto loaded = MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, *theme);
        EXPECT_TRUE(loaded);
        loaded->scaleStrokeWidth(static_cast<float>(std::pow(DatabaseRenderer::STROKE_INCREASE, SEAM_ORIGIN.zoomLevel - 12)));
        loaded->scaleTextSize(1.0f);
        // Tags for the item kind. The name is added only when it is non-empty, which the test
        // arranges for towns only.
        std::vector<MapCore::Tag> tags{c.tag == SceneBuilder::TOWN ? MapCore::Tag("place", "town")
                                                                   : MapCore::Tag("amenity", "pub")};
        if (!name.empty()) {
            tags.emplace_back("name", name);
        }
        // The test expects exactly one matched instruction, so front() is the caption for a town
        // or the symbol for a pub.
        MapRenderThemeTest::RecordingRenderCallback recorder;
        loaded->matchNode(recorder, tags, SEAM_ORIGIN.zoomLevel);
        EXPECT_EQ(recorder.calls.size(), 1u);

        double px = 0;
        double py = 0;
        // Pixel position measured from the top-left corner of SEAM_ORIGIN, which is the block's
        // own coordinate system.
        RenderFixtures::pixelOf(SEAM_ORIGIN, position, px, py);
        // 256 pixels per tile: 512 × 256 for a 2 × 1 block, 512 × 512 for 2 × 2.
        auto canvas = Pixels::filled(256 * c.columns, 256 * c.rows, SEAM_WHITE);
        CanvasRasterer rasterer;
        rasterer.setCanvasBitmap(canvas);
        if (c.tag == SceneBuilder::TOWN) {
            const auto* caption = static_cast<const MapRenderTheme::Caption*>(recorder.calls.front().instruction);
            // Built only to measure the text after the caption's dx/dy offset. The label drawn
            // next is moved left by half that width, so it is centred on the point.
            const PointTextContainer measured(name, px + caption->dx, py + caption->dy, *caption);
            const auto label = std::make_shared<PointTextContainer>(
                name, measured.x - measured.width() / 2, measured.y, caption->fill, caption->stroke, nullptr,
                caption->forceDraw, caption->priority);
            rasterer.drawNodes({label});
        } else {
            const auto* symbol = static_cast<const MapRenderTheme::Symbol*>(recorder.calls.front().instruction);
            auto container = std::make_shared<SymbolContainer>();
            // Centred on the floored point. With a bitmap 20 pixels wide at px 253.7, its left
            // edge falls at 253 - 10 = 243.
            container->init(symbol->bitmap,
                            MapCore::Point(std::floor(px) - symbol->bitmap->getWidth() / 2,
                                           std::floor(py) - symbol->bitmap->getHeight() / 2),
                            false, 0.0f, symbol->forceDraw, symbol->priority);
            rasterer.drawSymbols({container});
        }
        // The loaded theme is released once drawing is done; the canvas keeps the pixels.
        loaded->destroy();
        return canvas;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
};

TEST_P(Seams, StitchedTilesEqualOneDrawing)
{
    const SeamCase& c = GetParam();
    const std::string name = c.tag == SceneBuilder::TOWN ? "Kahlenberg" : "";
    SceneBuilder scene(SEAM_ORIGIN);
    scene.poi(c.tag, c.x, c.y, name);
    // Where the map file puts the point: in whole microdegrees.
    const MapCore::GeoPoint exact = scene.at(c.x, c.y);
    // Rounded to whole microdegrees, as the map file stores the point, so the reference is drawn
    // where the renderer reads it and not at the exact scene coordinate.
    const MapCore::GeoPoint position(TesselinTest::MapFileWriter::toMicrodegrees(exact.latitude) / 1e6,
                                     TesselinTest::MapFileWriter::toMicrodegrees(exact.longitude) / 1e6);

    // One renderer draws every tile of the block, so whatever it carries from job to job is
    // exercised by each order.
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    // Sized up front so each tile lands at its row-order index whatever order it was drawn in,
    // ready for stitching.
    std::vector<std::shared_ptr<AGGBitmap>> tiles(static_cast<std::size_t>(c.columns * c.rows));
    for (int index : c.order) {
        const MapCore::Tile tile(SEAM_ORIGIN.tileX + index % c.columns, SEAM_ORIGIN.tileY + index / c.columns, SEAM_ORIGIN.zoomLevel);
        tiles[static_cast<std::size_t>(index)] = RenderFixtures::tileBitmap();
        ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), tiles[static_cast<std::size_t>(index)]));
    }
    auto stitched = Pixels::stitch(tiles, c.columns, c.rows);
    auto expected = reference(c, position, name);

    // Guard: a reference that hardly differs from a blank canvas would make the comparison below
    // pass whatever the tiles show.
    ASSERT_GT(Pixels::differences(*expected, *Pixels::filled(expected->getWidth(), expected->getHeight(), SEAM_WHITE), 0),
              20u)
        << "the reference shows nothing";
    // Every tile the item reaches shows its part of it.
    for (int index = 0; index < c.columns * c.rows; ++index) {
        // The cases place every item so that it reaches each tile of its block; a tile that is all
        // white means its part was cut off.
        EXPECT_LT(Pixels::count(*tiles[static_cast<std::size_t>(index)], SEAM_WHITE), 256u * 256u) << "tile " << index;
    }
    // Text drawn left of or above a tile may land a hair apart from the same text drawn
    // once (its position is rounded more finely there); a cut or a second drawing
    // changes pixels by far more.
    const int tolerance = c.tag == SceneBuilder::TOWN ? 2 : 0;
    int largest = 0;
    const std::size_t differing = Pixels::differences(*stitched, *expected, tolerance, &largest);
    EXPECT_EQ(differing, 0u) << "largest difference " << largest;
    // Images are written only on failure, so the difference can be inspected.
    if (differing != 0) {
        const std::string stem = MapGeneratorTest::outputPath(std::string("seam-") + c.what);
        Pixels::writePng(stem + "-stitched.png", *stitched);
        Pixels::writePng(stem + "-expected.png", *expected);
        std::cout << "images written to " << stem << "-*.png\n";
    }
}

// The name generator uses `what`, so each must be a valid test name. The x values 250–253 lie just
// left of the tile edge at 256. The y values 259 and 263 lie just below the row edge, and 262 puts
// the point itself in the right tile.
INSTANTIATE_TEST_SUITE_P(
    Items, Seams,
    ::testing::Values(SeamCase{"label_over_right_edge", SceneBuilder::TOWN, 250, 128, 2, 1, {0, 1}},
                      SeamCase{"label_over_right_edge_right_first", SceneBuilder::TOWN, 250, 128, 2, 1, {1, 0}},
                      SeamCase{"label_point_in_right_tile", SceneBuilder::TOWN, 262, 128, 2, 1, {0, 1}},
                      SeamCase{"label_over_corner", SceneBuilder::TOWN, 250, 263, 2, 2, {0, 1, 2, 3}},
                      SeamCase{"label_over_corner_reversed", SceneBuilder::TOWN, 250, 263, 2, 2, {3, 2, 1, 0}},
                      SeamCase{"label_over_corner_diagonal_first", SceneBuilder::TOWN, 250, 263, 2, 2, {3, 0, 2, 1}},
                      SeamCase{"symbol_over_right_edge", SceneBuilder::PUB, 253, 100, 2, 1, {0, 1}},
                      SeamCase{"symbol_over_right_edge_right_first", SceneBuilder::PUB, 253, 100, 2, 1, {1, 0}},
                      SeamCase{"symbol_over_corner", SceneBuilder::PUB, 252, 259, 2, 2, {0, 1, 2, 3}},
                      SeamCase{"symbol_over_corner_reversed", SceneBuilder::PUB, 252, 259, 2, 2, {3, 2, 1, 0}}),
    [](const ::testing::TestParamInfo<SeamCase>& testInfo) { return std::string(testInfo.param.what); });

} // namespace
