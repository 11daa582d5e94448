/*
 * Shows a position as a filled accuracy circle with a stroked outline and a marker without an
 * image, both at 0,0 until setLocation moves them. setLocation writes each field under the mutex
 * of the item that owns it. Drawing holds the overlay's own mutex and draws the circle before the
 * marker, so the marker ends up on top. The visibility and the two show flags are atomics read
 * without a lock, so any thread can toggle them.
 */
#include "mapview/LocationOverlay.h"

#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/Point.h"
#include "mapview/CircleOverlay.h"
#include "mapview/Marker.h"
#include "mapview/WorldPixels.h"

namespace MapGenerator {

namespace {

// Makes a fresh paint on each call, so the circle's fill and its outline never share a paint.
std::shared_ptr<AGGPaint> circlePaint(uint32_t rgba, MapRenderTheme::RenderDefs::Style style, float width)
{
    auto paint = std::make_shared<AGGPaint>();
    paint->setColor(static_cast<int>(rgba));
    paint->setStyle(style);
    paint->setStrokeWidth(width);
    return paint;
}

} // namespace

// The outline's width follows the map scale factor, for example 2 px at factor 1 and 4 px at
// factor 2. The circle starts with radius 0.
LocationOverlay::LocationOverlay()
    : accuracyCircle(std::make_shared<CircleOverlay>(
          MapCore::GeoPoint(0, 0), 0.0f, circlePaint(0x4DB5818Cu, MapRenderTheme::RenderDefs::Style::FILL, 0.0f),
          circlePaint(0xC8C8C864u, MapRenderTheme::RenderDefs::Style::STROKE,
                      2.0f * MapCore::MapSettings::getScaleFactor())))
    , positionMarker(std::make_shared<Marker>(MapCore::GeoPoint(0, 0), nullptr))
{
}

// Always returns true. Accuracy and direction are stored as given, without any range check.
bool LocationOverlay::setLocation(double latitude, double longitude, float accuracy, float direction)
{
    // The point's constructor replaces coordinates out of range (or not a number) by 0.
    const MapCore::GeoPoint where(latitude, longitude);
    {
        MapCore::CoreMutexLocker locker(positionMarker->mutex, __FILE__, __LINE__);
        positionMarker->position = where;
    }
    {
        MapCore::CoreMutexLocker locker(positionMarker->mutex, __FILE__, __LINE__);
        positionMarker->rotation = direction;
    }
    {
        MapCore::CoreMutexLocker locker(accuracyCircle->mutex, __FILE__, __LINE__);
        accuracyCircle->center = where;
    }
    {
        MapCore::CoreMutexLocker locker(accuracyCircle->mutex, __FILE__, __LINE__);
        accuracyCircle->radius = accuracy;
    }
    return true;
}

void LocationOverlay::draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                           const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm)
{
    drawAt(boundingBox, zoomLevel, target, boxOriginWorldPixel(boundingBox, zoomLevel), minimumStepKm);
}

void LocationOverlay::drawAt(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                             const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                             float minimumStepKm)
{
    // Checked before taking the lock, so a hidden overlay never waits on it.
    if (!visible) {
        return;
    }
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // The circle is drawn first so the marker is painted over it.
    if (showCircle) {
        accuracyCircle->draw(boundingBox, zoomLevel, target, origin, minimumStepKm);
    }
    if (showMarker) {
        positionMarker->draw(boundingBox, zoomLevel, target, origin, minimumStepKm);
    }
}

std::shared_ptr<OverlayItem> LocationOverlay::isUnderPixelPosition(float x, float y)
{
    // Returns no hit while hidden, matching draw, which draws nothing then.
    if (!visible) {
        return {};
    }
    if (showCircle && accuracyCircle->isUnderPixelPosition(x, y)) {
        return accuracyCircle;
    }
    if (showMarker && positionMarker->isUnderPixelPosition(x, y)) {
        return positionMarker;
    }
    return {};
}

} // namespace MapGenerator
