/*
 * Converts between geographic points and view pixels. The view's top left pixel is (0, 0), and the
 * centre lies half the width and half the height (integer halves) from it. Each conversion takes
 * one getMapPosition snapshot, so the centre and the level it uses always belong together. Pixel
 * results are truncated to whole pixels, and without a known size or a position the conversions
 * return empty results.
 */
#include "mapview/MapViewProjection.h"

#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"

#include <cmath>

namespace MapGenerator {

using MapCore::MercatorProjection;

namespace {

int scaledTileSize()
{
    return static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
}

// Fills the caller's point when one is given, so repeated conversions can reuse one object;
// otherwise a new point is made.
std::shared_ptr<MapCore::Point> filled(std::shared_ptr<MapCore::Point> reuse, double x, double y)
{
    if (!reuse)
        return std::make_shared<MapCore::Point>(x, y);
    reuse->x = x;
    reuse->y = y;
    return reuse;
}

} // namespace

MapViewProjection::MapViewProjection(MapView* view) : mapView(view) {}

// Example: with width 800 and the centre at map x 10000, view x 0 maps to map x 9600 and view x
// 800 maps to map x 10400.
MapCore::GeoPoint MapViewProjection::fromPixels(int x, int y) const
{
    const int width = mapView->getViewWidth();
    const int height = mapView->getViewHeight();
    const std::shared_ptr<MapViewPosition> position = mapView->getMapViewPosition();
    if (width <= 0 || height <= 0 || !position)
        return {};
    const int size = scaledTileSize();
    const MapCore::MapPosition centre = position->getMapPosition();
    const double centreX = MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude, centre.zoomLevel, size);
    const double centreY = MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel, size);
    const double longitude =
        MercatorProjection::pixelXToLongitude(centreX - (width >> 1) + x, centre.zoomLevel, size);
    const double latitude = MercatorProjection::pixelYToLatitude(centreY - (height >> 1) + y, centre.zoomLevel, size);
    // The point's constructor turns values out of range into 0.
    return MapCore::GeoPoint(latitude, longitude);
}

std::shared_ptr<MapCore::Point> MapViewProjection::toPixels(const MapCore::GeoPoint& point,
                                                            std::shared_ptr<MapCore::Point> reuse) const
{
    const int width = mapView->getViewWidth();
    const int height = mapView->getViewHeight();
    const std::shared_ptr<MapViewPosition> position = mapView->getMapViewPosition();
    // Returns an empty pointer, not `reuse`, so the caller must check the result.
    if (width < 1 || height < 1 || !position)
        return {};
    const int size = scaledTileSize();
    const MapCore::MapPosition centre = position->getMapPosition();
    const double left =
        MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude, centre.zoomLevel, size) - (width >> 1);
    const double top =
        MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel, size) - (height >> 1);
    // The offset from the view's top left map pixel is truncated. A point at map x 10250.7 with
    // left edge 9600 lands on view x 650.
    const double x = std::trunc(MercatorProjection::longitudeToPixelX(point.longitude, centre.zoomLevel, size) - left);
    const double y = std::trunc(MercatorProjection::latitudeToPixelY(point.latitude, centre.zoomLevel, size) - top);
    return filled(std::move(reuse), x, y);
}

// An absolute map pixel at the given level, independent of the view's size and centre.
std::shared_ptr<MapCore::Point> MapViewProjection::toPoint(const MapCore::GeoPoint& point,
                                                           std::shared_ptr<MapCore::Point> reuse,
                                                           unsigned char zoomLevel) const
{
    const int size = scaledTileSize();
    const double x = std::trunc(MercatorProjection::longitudeToPixelX(point.longitude, zoomLevel, size));
    const double y = std::trunc(MercatorProjection::latitudeToPixelY(point.latitude, zoomLevel, size));
    return filled(std::move(reuse), x, y);
}

// Divides by the ground resolution at the view's current latitude (0 without a position). At 2
// metres per pixel, 100 metres is 50 pixels.
float MapViewProjection::metersToPixels(float meters, unsigned char zoomLevel) const
{
    const std::shared_ptr<MapViewPosition> position = mapView->getMapViewPosition();
    const double latitude = position ? position->getLatitude() : 0.0;
    return static_cast<float>(meters /
                              MercatorProjection::calculateGroundResolution(latitude, zoomLevel, scaledTileSize()));
}

double MapViewProjection::getLatitudeSpan() const
{
    const int width = mapView->getViewWidth();
    const int height = mapView->getViewHeight();
    if (width <= 0 || height <= 0)
        return 0.0;
    // Truncated to whole degrees, so a view spanning less than one degree reports 0.
    return std::trunc(std::fabs(fromPixels(0, 0).latitude - fromPixels(0, height).latitude));
}

double MapViewProjection::getLongitudeSpan() const
{
    const int width = mapView->getViewWidth();
    const int height = mapView->getViewHeight();
    if (width <= 0 || height <= 0)
        return 0.0;
    return std::trunc(std::fabs(fromPixels(0, 0).longitude - fromPixels(width, 0).longitude));
}

} // namespace MapGenerator
