#include "core/CoordinatesUtil.h"
#include "core/MercatorProjection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MapCore;

TEST(MercatorProjection, KnownValues)
{
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(0, 0, 256), 128);
    EXPECT_DOUBLE_EQ(MercatorProjection::longitudeToPixelX(0, 0, 256), 128);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(89, 0, 256), 0);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(-89, 0, 256), 256);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(90, 0, 256), 0);
    EXPECT_DOUBLE_EQ(MercatorProjection::latitudeToPixelY(-90, 0, 256), 256);
    EXPECT_NEAR(MercatorProjection::pixelYToLatitude(0, 0, 256), 85.05112877980659, 1e-12);
    EXPECT_NEAR(MercatorProjection::pixelYToLatitude(256, 0, 256), -85.05112877980659, 1e-12);
    EXPECT_EQ(MercatorProjection::pixelXToLongitude(257, 0, 256), 0);
    EXPECT_EQ(MercatorProjection::pixelYToLatitude(-1, 0, 256), 0);
    EXPECT_NEAR(MercatorProjection::longitudeToPixelX(200, 1, 256), 540.444, 1e-3);
    EXPECT_DOUBLE_EQ(MercatorProjection::longitudeToPixelX(180, 1, 256), 512);
    EXPECT_DOUBLE_EQ(MercatorProjection::calculateGroundResolution(0, 0, 256), 156543.0339296875);
    EXPECT_EQ(MercatorProjection::getMapSize(12, 256), 1048576);
}

TEST(MercatorProjection, PixelToTileClamps)
{
    struct Case {
        double pixel;
        int64_t tile;
    };
    const Case cases[] = {{-5, 0}, {255.9, 0}, {256, 1}, {2047.9, 7}, {5000, 7}, {NAN, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MercatorProjection::pixelXToTileX(c.pixel, 3, 256), c.tile) << c.pixel;
        EXPECT_EQ(MercatorProjection::pixelYToTileY(c.pixel, 3, 256), c.tile) << c.pixel;
    }
    EXPECT_EQ(MercatorProjection::longitudeToTileX(0, 8), 128);
    EXPECT_EQ(MercatorProjection::latitudeToTileY(0, 8), 128);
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
        const int64_t last = (int64_t(1) << zoom) - 1;
        EXPECT_EQ(MercatorProjection::longitudeToTileX(180, zoom), last);
        EXPECT_EQ(MercatorProjection::latitudeToTileY(-90, zoom), last);
        EXPECT_NEAR(MercatorProjection::tileXToLongitude(MercatorProjection::longitudeToTileX(8.5, zoom), zoom), 8.5,
                    360.0 / (int64_t(1) << zoom));
    }
}

TEST(CoordinatesUtil, DistanceAndSpeed)
{
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(0, 0, 0, 1), 111.125, 1e-3);
    EXPECT_EQ(CoordinatesUtil::getHaversineDistanceKM(47, 8, 47, 8), 0.0);
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(0, 0, 0, 180), M_PI * 6367, 1e-6);
    EXPECT_NEAR(CoordinatesUtil::getHaversineDistanceKM(47.00, 8, 47.01, 8), 1.1112511, 1e-6);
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
    const Case cases[] = {
        {"1,2,3,4", true, {1, 2, 3, 4}},
        {"1,2,3", false, {}},
        {"1,2,3,4,", false, {}},
        {"a,2,3,4", true, {0, 2, 3, 4}},
        {" -1.5, +2e1,3x,.5", true, {-1.5, 20, 3, 0.5}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> values{99};
        EXPECT_EQ(CoordinatesUtil::parseCoordinateString(c.text, 4, values), c.ok) << c.text;
        std::vector<double> expected{99};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(values, expected) << c.text;
    }
}
