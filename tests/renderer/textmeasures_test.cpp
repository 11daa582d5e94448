// Texts measured once per paint and text: a renderer that measured names at one text
// scale or zoom level draws them afterwards exactly as a fresh renderer does.
#include "canvas/AGGBitmap.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/TextMeasureCache.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/support/FakePaint.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;

namespace {

TEST(TextMeasureCache, MeasuresEachTextOncePerPaintUntilCleared)
{
    MapRenderThemeTest::FakePaint narrow;
    MapRenderThemeTest::FakePaint wide;
    wide.charWidth = 10.0f;
    TextMeasureCache cache;
    EXPECT_EQ(cache.measure(narrow, "Main").width, 24.0f);
    EXPECT_EQ(cache.measure(wide, "Main").width, 40.0f);
    EXPECT_EQ(cache.measure(narrow, "Main").height, 10.0f);
    // A paint whose size changed is still answered from the cache until it is cleared.
    narrow.charWidth = 8.0f;
    EXPECT_EQ(cache.measure(narrow, "Main").width, 24.0f);
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
    EXPECT_EQ(cache.measure(narrow, "Main").width, 32.0f);
    EXPECT_EQ(MapRenderThemeTest::FakePaint::s_fontLockDepth, 0);
}

TEST(TextMeasureCache, StartsAfreshWhenFull)
{
    MapRenderThemeTest::FakePaint paint;
    TextMeasureCache cache;
    for (std::size_t i = 0; i < TextMeasureCache::CAPACITY + 5; ++i) {
        cache.measure(paint, std::to_string(i));
    }
    EXPECT_LE(cache.size(), TextMeasureCache::CAPACITY);
    EXPECT_GE(cache.size(), 5u);
}

class RescaledTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!services.hasFonts()) {
            GTEST_SKIP() << "fonts not provided";
        }
        MapRenderTheme::RenderThemeHandler::setTraceSink([](const std::string&) {});
        folder.write("pub.png", MapGeneratorTest::RenderTestTheme::pubSymbol());
        theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write("theme.xml", MapGeneratorTest::RenderTestTheme::xml()), folder.path());
    }

    std::shared_ptr<AGGBitmap> render(DatabaseRenderer& renderer, const MapCore::Tile& tile, float textScale)
    {
        auto bitmap = RenderFixtures::tileBitmap();
        EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme, textScale), bitmap));
        return bitmap;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
};

// A town caption and a road name, measured at one text scale and zoom level, then drawn
// at others: the pictures equal those of renderers that never saw the first.
TEST_F(RescaledTexts, NamesAreMeasuredAgainAfterTextScaleOrZoomChanges)
{
    const MapCore::Tile tile(35200, 21480, 16);
    SceneBuilder scene(tile, 2);
    scene.poi(SceneBuilder::TOWN, 128, 60, "Birkirkara");
    scene.way(SceneBuilder::PRIMARY, {{-100, 160}, {356, 170}}, 5, "Triq il-Kbira");
    const auto map = [&] { return RenderFixtures::openMap(scene.spec); };

    DatabaseRenderer reused(map());
    render(reused, tile, 1.0f);
    const auto larger = render(reused, tile, 2.0f);
    DatabaseRenderer fresh(map());
    EXPECT_TRUE(Pixels::same(*larger, *render(fresh, tile, 2.0f)));

    const MapCore::Tile finer(tile.tileX * 2, tile.tileY * 2, 17);
    const auto zoomed = render(reused, finer, 2.0f);
    DatabaseRenderer freshFiner(map());
    EXPECT_TRUE(Pixels::same(*zoomed, *render(freshFiner, finer, 2.0f)));
    // The names are there at all.
    EXPECT_GT(Pixels::count(*larger, MapGeneratorTest::Rgba{0, 0, 0, 255}, 60), 100u);
}

} // namespace
