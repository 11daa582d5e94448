// Overlays and tiles in one frame: a track with a waypoint pin and the location overlay,
// drawn once by the overlay thread and once into every tile that the frame buffer puts
// together, must give the same pixels, also when the view shows past the map's edge.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/BoundingBox.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapview/CircleOverlay.h"
#include "mapview/FrameBuffer.h"
#include "mapview/ListOverlay.h"
#include "mapview/LocationOverlay.h"
#include "mapview/MapViewPosition.h"
#include "mapview/Marker.h"
#include "mapview/OverlayController.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"
#include "mapview/WorldPixels.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using namespace MapGenerator;
using MapGeneratorTest::TestMapView;

namespace {

constexpr int kPlacementViewWidth = 600;
constexpr int kPlacementViewHeight = 400;

// A view position given as the world pixel of its centre.
struct PlacementCase {
    const char* name;
    uint8_t zoom;
    double centreX;
    double centreY;
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c)
{
    return out << c.name;
}

// The latitude whose world pixel row is exactly y: the view's frame then starts on whole
// pixels, as do the tiles, and both draw alike to the last bit.
double latitudeOnPixelRow(double y, uint8_t zoom, int32_t tileSize)
{
    double latitude = MercatorProjection::pixelYToLatitude(y, zoom, tileSize);
    for (int i = 0; i < 256; ++i) {
        const double row = MercatorProjection::latitudeToPixelY(latitude, zoom, tileSize);
        if (row == y)
            break;
        // Rows grow southwards.
        latitude = std::nextafter(latitude, row > y ? std::numeric_limits<double>::infinity()
                                                    : -std::numeric_limits<double>::infinity());
    }
    return latitude;
}

std::shared_ptr<AGGBitmap> filledPlacementBitmap(int width, int height, const unsigned char bgra[4])
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    for (int i = 0; i < width * height; ++i)
        std::copy(bgra, bgra + 4, bitmap->getPixels() + 4 * i);
    return bitmap;
}

class OverlayPlacementTest : public ::testing::TestWithParam<PlacementCase> {
protected:
    void SetUp() override { MapGeneratorTest::ensureCoreApplication(); }

    TestMapView view{kPlacementViewWidth, kPlacementViewHeight};
};

TEST_P(OverlayPlacementTest, OverlaysLieOnTheTilesOfTheSamePlaces)
{
    const PlacementCase& c = GetParam();
    const int32_t tileSize = scaledTileSizeInt();
    const double mapSize = static_cast<double>(MercatorProjection::getMapSize(c.zoom, tileSize));
    view.createViewParts();
    view.mapViewPosition->setZoomLevelInternal(c.zoom);
    view.mapViewPosition->setCenterInternal(GeoPoint(latitudeOnPixelRow(c.centreY, c.zoom, tileSize),
                                                     MercatorProjection::pixelXToLongitude(c.centreX, c.zoom, tileSize)));
    ASSERT_EQ(view.mapViewPosition->getZoomLevel(), c.zoom);
    const double left = c.centreX - kPlacementViewWidth / 2;
    const double top = c.centreY - kPlacementViewHeight / 2;

    // A zigzag over the part of the view that shows the map, away from its edges.
    const double margin = 30;
    const double west = std::max(0.0, left) + margin;
    const double east = std::min(mapSize, left + kPlacementViewWidth) - margin;
    const double north = std::max(0.0, top) + margin;
    const double south = std::min(mapSize, top + kPlacementViewHeight) - margin;
    std::vector<GeoPoint> points;
    std::vector<std::pair<double, double>> pointPixels;
    for (int i = 0; i < 6; ++i) {
        const double x = west + (east - west) * i / 5;
        const double y = i % 2 == 0 ? north : south;
        points.emplace_back(MercatorProjection::pixelYToLatitude(y, c.zoom, tileSize),
                            MercatorProjection::pixelXToLongitude(x, c.zoom, tileSize));
        pointPixels.emplace_back(x - left, y - top);
    }

    auto paint = std::make_shared<AGGPaint>();
    paint->setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
    paint->setColor(255, 0, 0, 255);
    paint->setStrokeWidth(3.0f);
    auto line = std::make_shared<Polyline>(std::make_shared<PolygonalChain>(points), paint);
    const unsigned char blue[4] = {255, 0, 0, 255};
    auto pin = std::make_shared<Marker>(points[2], filledPlacementBitmap(10, 14, blue));
    pin->anchorBottom = true;
    auto track = std::make_shared<ListOverlay>();
    track->items = {line, pin};
    view.overlays.push_back(track);

    const unsigned char green[4] = {0, 255, 0, 255};
    const std::shared_ptr<LocationOverlay> location = view.locationOverlay;
    location->positionMarker->bitmap = filledPlacementBitmap(8, 8, green);
    for (const auto& circlePaint : {location->accuracyCircle->firstPaint, location->accuracyCircle->secondPaint})
        circlePaint->setColor(0, 0, 0, 255);
    const float radiusMetres =
        static_cast<float>(15 * MercatorProjection::calculateGroundResolution(points[3].latitude, c.zoom, tileSize));
    location->setLocation(points[3].latitude, points[3].longitude, radiusMetres, 0.0f);
    location->visible = true;

    OverlayController controller(&view);
    ASSERT_TRUE(controller.checkSize());
    controller.checkRedraw();
    ASSERT_TRUE(controller.hasPicture());

    // Every tile of the map, each item drawn into it on white in the overlays' order, put
    // together by the frame buffer. The line keeps the thinning of the overlay drawing.
    view.frameBuffer = std::make_shared<FrameBuffer>(&view);
    view.frameBuffer->onSizeChanged();
    const std::vector<std::shared_ptr<OverlayItem>> itemsInOrder = {location->accuracyCircle,
                                                                    location->positionMarker, line, pin};
    const unsigned char white[4] = {255, 255, 255, 255};
    const int64_t tiles = MercatorProjection::getMapSize(c.zoom, 1);
    for (int64_t ty = 0; ty < tiles; ++ty) {
        for (int64_t tx = 0; tx < tiles; ++tx) {
            auto tile = filledPlacementBitmap(tileSize, tileSize, white);
            const MapCore::Point tileOrigin(static_cast<double>(tx * tileSize), static_cast<double>(ty * tileSize));
            for (const auto& item : itemsInOrder)
                item->draw(MapCore::BoundingBox(), c.zoom, tile, tileOrigin, 0.0f);
            view.frameBuffer->drawBitmap(MapCore::Tile(tx, ty, c.zoom), tile);
        }
    }

    AGGBitmap& overlay = *controller.frontBitmap;
    AGGBitmap& picture = *view.frameBuffer->frontBitmap;
    const auto pixelOf = [](AGGBitmap& bitmap, int x, int y) {
        return bitmap.getPixels() + (static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4;
    };
    // Every track point is drawn: none is thinned away, wherever the view centre lies.
    for (const auto& p : pointPixels) {
        EXPECT_GE(pixelOf(overlay, static_cast<int>(p.first), static_cast<int>(p.second))[3], 200)
            << "track point at view pixel " << p.first << "," << p.second;
    }

    // Each item has one saturated opaque colour, so on white tiles the largest fall of a
    // channel from 255 is the item's coverage of the pixel, as the overlay's alpha is.
    // Where that differs the overlay lies beside its place on the tiles; past the map's
    // edge the overlay is empty.
    int marked = 0;
    int mismatched = 0;
    for (int y = 0; y < kPlacementViewHeight; ++y) {
        for (int x = 0; x < kPlacementViewWidth; ++x) {
            const int overlayCover = pixelOf(overlay, x, y)[3];
            const bool onMap = left + x >= 0 && left + x < mapSize && top + y >= 0 && top + y < mapSize;
            if (!onMap) {
                mismatched += overlayCover != 0;
                continue;
            }
            const unsigned char* shown = pixelOf(picture, x, y);
            const int tileCover = 255 - std::min({shown[0], shown[1], shown[2]});
            if (overlayCover > 8 || tileCover > 8) {
                ++marked;
                mismatched += std::abs(tileCover - overlayCover) > 24;
            }
        }
    }
    EXPECT_GT(marked, 1000);
    // Only where a line crosses a tile border may the two drawings differ a little.
    EXPECT_LE(mismatched, marked / 50) << marked << " pixels drawn";
}

INSTANTIATE_TEST_SUITE_P(
    ZoomLevelsZeroToThree, OverlayPlacementTest,
    ::testing::Values(PlacementCase{"WholeWorldAtZoom0", 0, 128, 128},
                      PlacementCase{"CentreThreePixelsFromTheWestEdgeAtZoom1", 1, 3, 256},
                      PlacementCase{"NearTheNorthWestCornerAtZoom2", 2, 40, 30},
                      PlacementCase{"FourPixelsFromTheSouthEastCornerAtZoom3", 3, 2044, 2044}),
    [](const ::testing::TestParamInfo<PlacementCase>& testInfo) { return std::string(testInfo.param.name); });

} // namespace
