/*
 * Tests the scale bar. chooseLength picks a round length in metres or feet that fits a pixel width
 * and reports its length in pixels, and getScaleText formats that length. Further tests cover how
 * the bitmap size follows the global scale factor and when a bar on a test map view needs a
 * redraw. The last test checks where the bar, its end marks and its label fall in the bitmap.
 * Drawn pictures are also written as PNG files over grey for a person to look at. The scale factor
 * lives in MapSettings for the whole program, so tests that change it set it back to 1.
 */
#include "mapview/MapScaleBar.h"
#include "mapview/MapViewPosition.h"
#include "mapview/support/TestMapView.h"
#include "renderer/support/RenderTestSupport.h"

#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <string>
#include <vector>

using MapGenerator::MapScaleBar;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;

namespace {

// A file below the tests' output folder, for a person to look at.
std::string outputFile(const std::string& name)
{
    // TESSELIN_TEST_OUTPUT_DIR is a build-time macro; the mkdir results are ignored, so a folder
    // that already exists does no harm.
    const std::string folder = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/mapview";
    ::mkdir(TESSELIN_TEST_OUTPUT_DIR, 0755);
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + name;
}

// The transparent picture over a map-like grey, as the widget shows it.
void writeOverGrey(const std::string& name, MapGenerator::AGGBitmap& bitmap)
{
    // Standard alpha blending of each colour channel over the grey: out = (src * a + grey * (255 -
    // a)) / 255. For example, black at alpha 128 over 200 gives 200 * 127 / 255 = 99. The grey's
    // own alpha stays 255.
    const auto grey = Pixels::filled(bitmap.getWidth(), bitmap.getHeight(), Rgba{200, 200, 190, 255});
    const unsigned char* from = bitmap.getPixels();
    unsigned char* to = grey->getPixels();
    for (int i = 0; i < bitmap.getWidth() * bitmap.getHeight() * 4; i += 4) {
        const int alpha = from[i + 3];
        for (int c = 0; c < 3; ++c) {
            to[i + c] = static_cast<unsigned char>((from[i + c] * alpha + to[i + c] * (255 - alpha)) / 255);
        }
    }
    Pixels::writePng(outputFile(name), *grey);
}

// One row of the table: a latitude and zoom level, then the expected metric length and text and
// the expected imperial length (in feet) and text.
struct ScaleCase {
    double latitude;
    int zoom;
    int metricLength;
    const char* metricText;
    int imperialLength;
    const char* imperialText;
};

TEST(MapScaleBar, LengthAndTextForLatitudesAndZoomLevels)
{
    // Worked out by hand from the ground resolution cos(latitude) x 40075016.686 m
    // / (256 x 2^zoom): the longest length under 140 pixels, or 1 when none is.
    const std::vector<ScaleCase> cases = {
        {0.0, 0, 10000000, "10000 km", 26400000, "5000 mi"},
        {-45.0, 5, 200000, "200 km", 1056000, "200 mi"},
        {0.0, 10, 20000, "20 km", 52800, "10 mi"},
        {0.0, 14, 1000, "1 km", 2000, "2000 ft"},
        {60.0, 14, 500, "500 m", 2000, "2000 ft"},
        {-60.0, 14, 500, "500 m", 2000, "2000 ft"},
        {0.0, 18, 50, "50 m", 200, "200 ft"},
        {85.0, 22, 1, "1 m", 1, "1 ft"},
    };
    // A bar with no view is enough for getScaleText and for building its bitmap.
    MapScaleBar bar(nullptr);
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "latitude " << c.latitude << ", zoom " << c.zoom);
        const double resolution =
            MapCore::MercatorProjection::calculateGroundResolution(c.latitude, static_cast<uint8_t>(c.zoom), 256);
        float pixels = 0.0f;
        // Example, the row at latitude 0 and zoom 14: the resolution is 40075016.686 / (256 ×
        // 16384) ≈ 9.55 m a pixel. 1000 m takes 104.7 pixels, while 2000 m would take 209 pixels,
        // more than 140. In feet that is 31.3 ft a pixel, so 2000 ft takes 63.8 pixels.
        EXPECT_EQ(MapScaleBar::chooseLength(resolution, false, 140.0f, pixels), c.metricLength);
        EXPECT_NEAR(pixels, c.metricLength / resolution, 1e-3);
        EXPECT_EQ(bar.getScaleText(c.metricLength, false), c.metricText);
        EXPECT_EQ(MapScaleBar::chooseLength(resolution, true, 140.0f, pixels), c.imperialLength);
        // For imperial lengths the pixel count converts feet to metres at 0.3048 before dividing
        // by the resolution: 2000 ft at 10 m a pixel is 609.6 / 10 = 60.96 pixels.
        EXPECT_NEAR(pixels, c.imperialLength * 0.3048 / resolution, 1e-3);
        EXPECT_EQ(bar.getScaleText(c.imperialLength, true), c.imperialText);
    }
}

TEST(MapScaleBar, ResolutionsAtTheEdgesOfTheLists)
{
    float pixels = 0.0f;
    // 10 m a pixel: 2000 m would take 200 pixels.
    EXPECT_EQ(MapScaleBar::chooseLength(10.0, false, 140.0f, pixels), 1000);
    EXPECT_FLOAT_EQ(pixels, 100.0f);
    EXPECT_EQ(MapScaleBar::chooseLength(0.5, false, 140.0f, pixels), 50);
    // About 32.8 feet a pixel: 5280 ft would take 161 pixels, and no length lies between.
    EXPECT_EQ(MapScaleBar::chooseLength(10.0, true, 140.0f, pixels), 2000);
    EXPECT_NEAR(pixels, 60.96f, 0.01f);
    // A twice as wide bitmap takes twice the pixels.
    EXPECT_EQ(MapScaleBar::chooseLength(5.0, false, 280.0f, pixels), 1000);

    MapScaleBar bar(nullptr);
    // Feet switch to miles at exactly 5280 and metres to kilometres at exactly 1000; one less
    // stays in the base unit.
    EXPECT_EQ(bar.getScaleText(5280, true), "1 mi");
    EXPECT_EQ(bar.getScaleText(5279, true), "5279 ft");
    EXPECT_EQ(bar.getScaleText(1000, false), "1 km");
    EXPECT_EQ(bar.getScaleText(999, false), "999 m");
}

TEST(MapScaleBar, BitmapSizeFollowsTheWholeScaleFactor)
{
    struct SizeCase {
        float factor;
        int width;
        int height;
    };
    // The expected sizes are 150 x 50 times the factor cut to a whole number, with 0.5 still
    // treated as 1.
    for (const SizeCase& c : {SizeCase{1.0f, 150, 50}, SizeCase{1.5f, 150, 50}, SizeCase{2.0f, 300, 100},
                              SizeCase{0.5f, 150, 50}}) {
        MapCore::MapSettings::setScaleFactor(c.factor);
        MapScaleBar bar(nullptr);
        EXPECT_EQ(bar.getBitmap()->getWidth(), c.width) << c.factor;
        EXPECT_EQ(bar.getBitmap()->getHeight(), c.height) << c.factor;
    }
    // The scale factor is global, so it is reset here for the tests that follow.
    MapCore::MapSettings::setScaleFactor(1.0f);
    EXPECT_EQ(MapScaleBar(nullptr).getBitmap()->getWidth(), 150);
}

// Puts the view at (0, 0) and zoom 14 with scale factor 1. place writes the position's fields
// directly, without a lock and without triggering a redraw.
class ScaleBarOnView : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapCore::MapSettings::setScaleFactor(1.0f);
        view.createViewParts();
        place(0.0, 0.0, 14);
    }

    void place(double latitude, double longitude, unsigned char zoom)
    {
        view.mapViewPosition->latitude = latitude;
        view.mapViewPosition->longitude = longitude;
        view.mapViewPosition->zoomLevel = zoom;
    }

    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TestMapView view{400, 300};
};

TEST_F(ScaleBarOnView, RedrawsAfterZoomChangesAndNorthSouthMovesOnly)
{
    MapScaleBar bar(&view);
    // A new bar always needs a first redraw; after it, only a zoom change, a large enough
    // north-south move or the redrawNeeded flag asks for another.
    EXPECT_TRUE(bar.isRedrawNecessary());
    bar.redrawScaleBar();
    EXPECT_FALSE(bar.isRedrawNecessary());

    place(0.0, 40.0, 14);
    EXPECT_FALSE(bar.isRedrawNecessary()) << "east-west";
    place(0.15, 40.0, 14);
    // 0.15 degrees of latitude is not yet enough for a redraw, while the 0.25 degree move below
    // is.
    EXPECT_FALSE(bar.isRedrawNecessary()) << "0.15 degrees north";
    place(-0.25, 40.0, 14);
    EXPECT_TRUE(bar.isRedrawNecessary()) << "0.25 degrees south";
    bar.redrawScaleBar();
    place(-0.25, 40.0, 15);
    EXPECT_TRUE(bar.isRedrawNecessary()) << "zoom";
    bar.redrawScaleBar();
    EXPECT_FALSE(bar.isRedrawNecessary());
    bar.redrawNeeded = true;
    EXPECT_TRUE(bar.isRedrawNecessary()) << "asked by the view";
    bar.redrawScaleBar();
    // redrawScaleBar clears the flag that the view sets.
    EXPECT_FALSE(bar.redrawNeeded);
}

TEST_F(ScaleBarOnView, DrawsTheBarAndItsLabelAtTheirPlace)
{
    MapScaleBar bar(&view);
    bar.redrawScaleBar();
    auto& bitmap = *bar.getBitmap();
    ASSERT_EQ(bitmap.getWidth(), 150);
    writeOverGrey("scalebar_metric_1km.png", bitmap);

    // 1 km at 9.55 m a pixel: 104.7 pixels from x = 5.
    const auto isBlack = [](Rgba c) { return c.a > 200 && c.r < 60 && c.g < 60 && c.b < 60; };
    const auto isWhite = [](Rgba c) { return c.a > 200 && c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_TRUE(isBlack(Pixels::at(bitmap, 50, 25))) << Pixels::at(bitmap, 50, 25);
    EXPECT_TRUE(isWhite(Pixels::at(bitmap, 50, 23))) << Pixels::at(bitmap, 50, 23);
    EXPECT_TRUE(isBlack(Pixels::at(bitmap, 5, 35))) << Pixels::at(bitmap, 5, 35);
    EXPECT_TRUE(isBlack(Pixels::at(bitmap, 109, 35))) << Pixels::at(bitmap, 109, 35);
    EXPECT_EQ(Pixels::at(bitmap, 120, 25).a, 0);
    EXPECT_EQ(Pixels::at(bitmap, 50, 46).a, 0);

    // Going to 60 degrees north halves the bar's length in metres: 500 m, 104.7 pixels.
    place(60.0, 0.0, 14);
    bar.redrawScaleBar();
    EXPECT_TRUE(isBlack(Pixels::at(bitmap, 109, 35)));

    // Imperial: 2000 ft at 31.3 feet a pixel is 63.8 pixels long.
    place(0.0, 0.0, 14);
    bar.imperialUnits = true;
    // Setting redrawNeeded forces the redraw after switching units.
    bar.redrawNeeded = true;
    bar.redrawScaleBar();
    writeOverGrey("scalebar_imperial_2000ft.png", bitmap);
    // 63.8 pixels from x = 5 reach past x = 68 but end well before x = 90.
    EXPECT_TRUE(isBlack(Pixels::at(bitmap, 68, 35)));
    EXPECT_EQ(Pixels::at(bitmap, 90, 25).a, 0);

    // Without fonts the label is not drawn, so the label checks would fail; the bar checks above
    // have already run.
    if (!services.hasFonts()) {
        GTEST_SKIP() << "no fonts next to the program: the label is not drawn";
    }
    // The label: black letters with a white outline above the bar, left-aligned at x = 12.
    EXPECT_GT(Pixels::count(bitmap, Rgba{0, 0, 0, 255}, 40, 12, 0, 100, 22), 20u);
    EXPECT_GT(Pixels::count(bitmap, Rgba{255, 255, 255, 255}, 40, 12, 0, 100, 22), 20u);
    EXPECT_EQ(Pixels::count(bitmap, Rgba{0, 0, 0, 255}, 40, 0, 0, 10, 9), 0u);
}

} // namespace
