/*
 * Tests Mercator conversions between degrees, world pixels and tile indices: their values at known
 * points, clamping at the edges, round trips at several zoom levels, exactness at ZOOM_LEVEL_MAX,
 * and a zero result from every conversion one level above it. It also checks CoordinatesUtil's
 * haversine distance, speed and parsing of coordinate lists.
 */
#include "core/CoordinatesUtil.h"
#include "core/MercatorProjection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace MapCore;

TEST(MercatorProjection, KnownValues)
{
    // At zoom 0 with 256-pixel tiles the world is 256 pixels wide, so the equator and the prime
    // meridian lie at 128.
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(0, 0, 256), 128);
    EXPECT_DOUBLE_EQ(MercatorProjection::longitudeToPixelX(0, 0, 256), 128);
    // Latitudes past the Mercator limit of about ±85.0511 clamp to the top or bottom edge.
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(89, 0, 256), 0);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(-89, 0, 256), 256);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(90, 0, 256), 0);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(-90, 0, 256), 256);
    EXPECT_NEAR(MercatorProjection::pixelYToLatitude(0, 0, 256), 85.05112877980659, 1e-12);
    EXPECT_NEAR(MercatorProjection::pixelYToLatitude(256, 0, 256), -85.05112877980659, 1e-12);
    // A pixel outside the world, 257 or -1 against a width of 256, yields 0 rather than a clamped
    // degree value.
    EXPECT_EQ(MercatorProjection::pixelXToLongitude(257, 0, 256), 0);
    EXPECT_EQ(MercatorProjection::pixelYToLatitude(-1, 0, 256), 0);
    // Longitude is not clamped: at zoom 1 the world is 512 pixels wide and (200 + 180) / 360 · 512
    // ≈ 540.444.
    EXPECT_NEAR(MercatorProjection::longitudeToPixelX(200, 1, 256), 540.444, 1e-3);
    EXPECT_DOUBLE_EQ(MercatorProjection::longitudeToPixelX(180, 1, 256), 512);
    EXPECT_DOUBLE_EQ(MercatorProjection::calculateGroundResolution(0, 0, 256), 156543.0339296875);
    // 256 shifted left by 12 gives 1048576.
    EXPECT_EQ(MercatorProjection::getMapSize(12, 256), 1048576);
}

TEST(MercatorProjection, PixelToTileClamps)
{
    struct Case {
        double pixel;
        int64_t tile;
    };
    // At zoom 3 the world has 8 tiles of 256 pixels; the pixel divided by 256 is floored and
    // clamped to 0..7, and NaN gives 0.
    const Case cases[] = {{-5, 0}, {255.9, 0}, {256, 1}, {2047.9, 7}, {5000, 7}, {NAN, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MercatorProjection::pixelXToTileX(c.pixel, 3, 256), c.tile) << c.pixel;
        EXPECT_EQ(MercatorProjection::pixelYToTileY(c.pixel, 3, 256), c.tile) << c.pixel;
    }
    EXPECT_EQ(MercatorProjection::longitudeToTileX(0, 8), 128);
    EXPECT_EQ(MercatorProjection::latitudeToTileY(0, 8), 128);
    // At zoom 6, (0.04 + 180) / 360 · 64 ≈ 32.007 gives tile 32; latitude 0.04 lies just north of
    // the equator, so its Y tile is 31.
    EXPECT_EQ(MercatorProjection::longitudeToTileX(0.04, 6), 32);
    EXPECT_EQ(MercatorProjection::latitudeToTileY(0.04, 6), 31);
}

TEST(MercatorProjection, RoundTripsAtSeveralZoomLevels)
{
    for (const int zoom : {0, 12, 22}) {
        for (const double lat : {-85.0, -47.5, 0.0, 12.345678, 85.0}) {
            const double y = MercatorProjection::latitudeToPixelY(lat, zoom, 256);
            EXPECT_NEAR(MercatorProjection::pixelYToLatitude(y, zoom, 256), lat, 1e-9) << zoom;
        }
        for (const double lon : {-180.0, -8.25, 0.0, 100.0, 179.999}) {
            const double x = MercatorProjection::longitudeToPixelX(lon, zoom, 256);
            EXPECT_NEAR(MercatorProjection::pixelXToLongitude(x, zoom, 256), lon, 1e-9) << zoom;
        }
        // 180° and -90° map to the last tile, 2^zoom − 1, not to the index one past it.
        const int64_t last = (int64_t(1) << zoom) - 1;
        EXPECT_EQ(MercatorProjection::longitudeToTileX(180, zoom), last);
        EXPECT_EQ(MercatorProjection::latitudeToTileY(-90, zoom), last);
        // tileXToLongitude must come back within one tile width, 360 / 2^zoom, of the original
        // longitude.
        EXPECT_NEAR(MercatorProjection::tileXToLongitude(MercatorProjection::longitudeToTileX(8.5, zoom), zoom), 8.5,
                    360.0 / (int64_t(1) << zoom));
    }
}

TEST(MercatorProjection, HighestZoomLevelIsExactAndTheNextIsRefused)
{
    const uint8_t top = MercatorProjection::ZOOM_LEVEL_MAX;
    const int64_t tiles = int64_t(1) << top;

    // The largest world at the top level is still exact as a double.
    const int64_t largest = MercatorProjection::getMapSize(top, INT32_MAX);
    EXPECT_EQ(largest, int64_t(INT32_MAX) << top);
    EXPECT_EQ(static_cast<int64_t>(static_cast<double>(largest)), largest);
    EXPECT_EQ(MercatorProjection::getMapSize(top, 256), tiles * 256);
    EXPECT_GT(MercatorProjection::calculateGroundResolution(0, top, 256), 0.0);

    // Tile edges and whole pixels come back exactly through degrees.
    for (const int64_t tile : {int64_t(0), int64_t(1), tiles / 2 - 1, tiles / 2 + 1, tiles - 2, tiles - 1}) {
        EXPECT_EQ(MercatorProjection::longitudeToTileX(MercatorProjection::tileXToLongitude(tile, top), top), tile);
        for (const double pixel : {tile * 256.0, tile * 256.0 + 1.0, tile * 256.0 + 255.0}) {
            const double longitude = MercatorProjection::pixelXToLongitude(pixel, top, 256);
            // Longitude comes back exactly; latitude only to within 1e-3 of a pixel.
            EXPECT_EQ(MercatorProjection::longitudeToPixelX(longitude, top, 256), pixel);
            const double latitude = MercatorProjection::pixelYToLatitude(pixel, top, 256);
            EXPECT_NEAR(MercatorProjection::latitudeToPixelY(latitude, top, 256), pixel, 1e-3) << pixel;
        }
        // A tile's middle lies in the tile, also where the latitudes crowd together.
        const double middleLatitude = MercatorProjection::pixelYToLatitude(tile * 256.0 + 128.0, top, 256);
        EXPECT_EQ(MercatorProjection::latitudeToTileY(middleLatitude, top), tile);
    }
    EXPECT_EQ(MercatorProjection::longitudeToTileX(180, top), tiles - 1);
    // A huge pixel clamps to the last tile.
    EXPECT_EQ(MercatorProjection::pixelYToTileY(1e300, top, 256), tiles - 1);

    // One level higher every conversion refuses: the world has no size.
    const uint8_t above = top + 1;
    for (const int32_t tileSize : {256, 512, INT32_MAX}) {
        // getMapSize returns 0 one level up for each tile size, even INT32_MAX, and also at zoom
        // 255; every conversion below then returns 0.
        EXPECT_EQ(MercatorProjection::getMapSize(above, tileSize), 0) << tileSize;
    }
    EXPECT_EQ(MercatorProjection::getMapSize(255, 256), 0);
    EXPECT_EQ(MercatorProjection::calculateGroundResolution(0, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::longitudeToPixelX(10, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::latitudeToPixelY(10, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::latitudeToPixelY(90, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::pixelXToLongitude(0, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::pixelYToLatitude(0, above, 256), 0.0);
    EXPECT_EQ(MercatorProjection::pixelXToTileX(1e6, above, 256), 0);
    EXPECT_EQ(MercatorProjection::pixelYToTileY(1e6, above, 256), 0);
    EXPECT_EQ(MercatorProjection::longitudeToTileX(100, above), 0);
    EXPECT_EQ(MercatorProjection::latitudeToTileY(-60, above), 0);
    EXPECT_EQ(MercatorProjection::tileXToLongitude(5, above), 0.0);
    EXPECT_EQ(MercatorProjection::tileYToLatitude(5, above), 0.0);
}

TEST(CoordinatesUtil, DistanceAndSpeed)
{
    // The expected values fit an earth radius of 6367 km: one degree along the equator is 6367 · π
    // / 180 ≈ 111.125 km, and half a turn is π · 6367.
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(0, 0, 0, 1), 111.125, 1e-3);
    EXPECT_EQ(CoordinatesUtil::getHaversineDistanceKM(47, 8, 47, 8), 0.0);
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(0, 0, 0, 180), M_PI * 6367, 1e-6);
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(47.00, 8, 47.01, 8), 1.1112511, 1e-6);
    // The time is in seconds: 1.1112511 km in 60 s is 1.1112511 · 3600 / 60 ≈ 66.675 km/h; zero
    // distance or zero time gives 0.
    EXPECT_NEAR(CoordinatesUtil::getRawSpeedKMH(47.00, 8, 47.01, 8, 60), 66.67507, 1e-4);
    EXPECT_EQ(CoordinatesUtil::getRawSpeedKMH(47, 8, 47, 8, 60), 0.0);
    EXPECT_EQ(CoordinatesUtil::getRawSpeedKMH(47, 8, 48, 8, 0), 0.0);
    EXPECT_DOUBLE_EQ(CoordinatesUtil::rad2deg(CoordinatesUtil::deg2rad(33.3)), 33.3);
}

TEST(CoordinatesUtil, ParsesCoordinateLists)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<double> values;
    };
    // The list must hold exactly the requested count, 4 here; a field that does not parse becomes
    // 0, and text after a number is ignored, as with "3x".
    const Case cases[] = {
        {"1,2,3,4", true, {1, 2, 3, 4}},
        {"1,2,3", false, {}},
        {"1,2,3,4,", false, {}},
        {"a,2,3,4", true, {0, 2, 3, 4}},
        {" -1.5, +2e1,3x,.5", true, {-1.5, 20, 3, 0.5}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The vector starts with 99 to show that values are appended and that a failed parse
        // appends nothing.
        std::vector<double> values{99};
        EXPECT_EQ(CoordinatesUtil::parseCoordinateString(c.text, 4, values), c.ok) << c.text;
        std::vector<double> expected{99};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(values, expected) << c.text;
    }
}
