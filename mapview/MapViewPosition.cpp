/*
 * Keeps the view's centre and zoom level in three atomics, changed by writers under the lock and
 * read by other threads through a sequence count, and moves the frame buffer's pending picture
 * with every change. Each setter computes and publishes the new values under the lock, releases
 * it, then translates or scales the frame buffer and asks the view to redraw. The Internal
 * variants skip the redraw, so setMapPosition can set the centre and then the level with a single
 * redraw at the end. Requested levels pass through limitZoomLevel, and all pixel maths uses the
 * Mercator projection at the scaled tile size from the settings.
 */
#include "mapview/MapViewPosition.h"

#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/FrameBuffer.h"
#include "mapview/MapView.h"
#include "mapview/MapViewProjection.h"
#include "mapview/MapZoomControls.h"
#include "mapview/ZoomAnimator.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace MapGenerator {

using MapCore::MercatorProjection;

namespace {

// Truncated to int; each conversion in this file uses this size, so the map pixels here match
// those the projection computes.
int tileSize()
{
    return static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
}

// The absolute map pixel of a point, truncated like the projection's toPoint.
void pixelOf(const MapCore::GeoPoint& point, unsigned char zoomLevel, double& x, double& y)
{
    const int size = tileSize();
    x = std::trunc(MercatorProjection::longitudeToPixelX(point.longitude, zoomLevel, size));
    y = std::trunc(MercatorProjection::latitudeToPixelY(point.latitude, zoomLevel, size));
}

} // namespace

MapViewPosition::MapViewPosition(MapView* view) : mapView(view) {}

// A stored value out of range reads as 0, so the projection maths below never gets an invalid
// latitude or longitude from a getter.
double MapViewPosition::validLatitude(double value)
{
    return MapCore::GeoPoint::isValidLatitude(value) ? value : 0.0;
}

double MapViewPosition::validLongitude(double value)
{
    return MapCore::GeoPoint::isValidLongitude(value) ? value : 0.0;
}

double MapViewPosition::getLatitude() const
{
    return validLatitude(latitude.load());
}

double MapViewPosition::getLongitude() const
{
    return validLongitude(longitude.load());
}

MapCore::GeoPoint MapViewPosition::getCenter() const
{
    return getMapPosition().geoPoint;
}

MapCore::MapPosition MapViewPosition::getMapPosition() const
{
    // Reads the count, the three values and the count again. An odd count, or a count that changed
    // between the two reads, means a publish overlapped the reads, so the loop retries. For
    // example, a reader that sees 4, then a writer that moves it to 5, loops until it sees 6 on
    // both sides.
    for (;;) {
        const unsigned before = changeCount.load();
        const double lat = latitude.load();
        const double lon = longitude.load();
        const unsigned char zoom = zoomLevel.load();
        if ((before & 1u) == 0 && changeCount.load() == before)
            return MapCore::MapPosition(MapCore::GeoPoint(validLatitude(lat), validLongitude(lon)), zoom);
        // A change is under way on another thread; it is three stores long.
        std::this_thread::yield();
    }
}

void MapViewPosition::publish(double newLatitude, double newLongitude, unsigned char newZoomLevel)
{
    // The count goes from even to odd here (4 to 5) and back to even after the stores (6). A
    // reader accepts the values only if it saw the same even count before and after reading them.
    changeCount.fetch_add(1);
    latitude.store(newLatitude);
    longitude.store(newLongitude);
    zoomLevel.store(newZoomLevel);
    changeCount.fetch_add(1);
}

void MapViewPosition::setCenter(const MapCore::GeoPoint& point)
{
    setCenterInternal(point);
    mapView->redraw();
}

void MapViewPosition::setCenterInternal(const MapCore::GeoPoint& point)
{
    double oldX = 0.0;
    double oldY = 0.0;
    double newX = 0.0;
    double newY = 0.0;
    {
        // The old centre is read and the new one published under one lock, so the translation is
        // measured against the centre this call replaced. Both points are converted at the same
        // level and truncated. An old centre at map x 1000 and a new one at 1200 translate the
        // picture by -200.
        MapCore::CoreMutexLocker locker(mutex);
        const MapCore::GeoPoint oldCenter = getCenter();
        const unsigned char zoom = zoomLevel.load();
        publish(point.latitude, point.longitude, zoom);
        pixelOf(oldCenter, zoom, oldX, oldY);
        pixelOf(MapCore::GeoPoint(point.latitude, point.longitude), zoom, newX, newY);
    }
    // The whole difference, so the picture and the overlays drawn on it stay together.
    postTranslate(static_cast<float>(oldX - newX), static_cast<float>(oldY - newY));
}

// A drag to the right moves the content right, so the centre's map pixel moves left. With dx 10
// and the centre at map x 500, the new centre is at 490. setCenterInternal then shifts the picture
// by the truncated difference.
void MapViewPosition::moveCenter(float dx, float dy)
{
    double newLatitude = 0.0;
    double newLongitude = 0.0;
    {
        MapCore::CoreMutexLocker locker(mutex);
        const int size = tileSize();
        const unsigned char zoom = zoomLevel.load();
        const double mapSize = static_cast<double>(MercatorProjection::getMapSize(zoom, size));
        const double x = MercatorProjection::longitudeToPixelX(getLongitude(), zoom, size);
        const double y = MercatorProjection::latitudeToPixelY(getLatitude(), zoom, size);
        // Clamping to 0..mapSize stops the pan at the map's edges, so the centre never leaves the
        // projected map.
        const double movedY = std::min(std::max(0.0, y - dy), mapSize);
        const double movedX = std::min(std::max(0.0, x - dx), mapSize);
        newLatitude = MercatorProjection::pixelYToLatitude(movedY, zoom, size);
        newLongitude = MercatorProjection::pixelXToLongitude(movedX, zoom, size);
    }
    setCenterInternal(MapCore::GeoPoint(newLatitude, newLongitude));
    mapView->redraw();
}

void MapViewPosition::setZoomLevel(unsigned char level)
{
    setZoomLevelInternal(level);
    mapView->redraw();
}

void MapViewPosition::setZoomLevelInternal(unsigned char level)
{
    // With no size known yet, both halves are 0. The pivot is then (0, 0), which the overload
    // treats as the view centre.
    setZoomLevelInternal(level, mapView->getViewWidth() / 2, mapView->getViewHeight() / 2);
}

// The level is clamped first. When it stays the same, factor remains 1 and postScale still runs,
// scaling by 1.
void MapViewPosition::setZoomLevelInternal(unsigned char level, int pivotX, int pivotY)
{
    float factor = 1.0f;
    {
        MapCore::CoreMutexLocker locker(mutex);
        const unsigned char oldZoom = zoomLevel.load();
        const unsigned char newZoom = limitZoomLevel(level);
        if (newZoom != oldZoom) {
            double newLatitude = latitude.load();
            double newLongitude = longitude.load();
            const double offsetX = static_cast<double>(pivotX - mapView->getViewWidth() / 2);
            const double offsetY = static_cast<double>(pivotY - mapView->getViewHeight() / 2);
            // For example, going from level 12 to 14 gives a scale of 4, and from 10 to 9 a scale
            // of 0.5.
            const double scale = std::ldexp(1.0, static_cast<int>(newZoom) - static_cast<int>(oldZoom));
            if (offsetX != 0.0 || offsetY != 0.0) {
                // The picture is scaled about the pivot, so the centre must follow: the point
                // under the pivot stays there, or the redraw shows the new level about the old
                // centre and the picture jumps. The scaled picture already shows this move, so
                // only the values change here, together with the level.
                const int size = tileSize();
                // Worked case: the pivot is 100 px right of centre, the centre is at old map x
                // 5000, and the level rises by one (scale 2). The pivot's map x 5100 becomes
                // 10200, and the new centre is 10200 - 100 = 10100. The point under the pivot
                // therefore stays 100 px right of centre.
                const double pivotMapX =
                    MercatorProjection::longitudeToPixelX(getLongitude(), oldZoom, size) + offsetX;
                const double pivotMapY =
                    MercatorProjection::latitudeToPixelY(getLatitude(), oldZoom, size) + offsetY;
                const double mapSize = static_cast<double>(MercatorProjection::getMapSize(newZoom, size));
                const double centreX = std::min(std::max(0.0, pivotMapX * scale - offsetX), mapSize);
                const double centreY = std::min(std::max(0.0, pivotMapY * scale - offsetY), mapSize);
                newLatitude = MercatorProjection::pixelYToLatitude(centreY, newZoom, size);
                newLongitude = MercatorProjection::pixelXToLongitude(centreX, newZoom, size);
            }
            // The zoom controls are told about the new level while the lock is still held. Only
            // the frame buffer call waits until the lock is released.
            publish(newLatitude, newLongitude, newZoom);
            factor = zoomLevelChanged(oldZoom, newZoom);
        }
    }
    postScale(factor, static_cast<float>(pivotX), static_cast<float>(pivotY));
}

float MapViewPosition::setZoomLevelNew(int level)
{
    const unsigned char limited = limitZoomLevel(level);
    const unsigned char old = zoomLevel.load();
    if (limited == old)
        return 1.0f;
    publish(latitude.load(), longitude.load(), limited);
    return zoomLevelChanged(old, limited);
}

float MapViewPosition::zoomLevelChanged(unsigned char oldLevel, unsigned char newLevel)
{
    if (mapView->mapZoomControls)
        mapView->mapZoomControls->onZoomLevelChange(newLevel);
    // This equals 2 raised to the level difference, the same scale that setZoomLevelInternal
    // computes.
    return std::ldexp(1.0f, static_cast<int>(newLevel) - static_cast<int>(oldLevel));
}

unsigned char MapViewPosition::limitZoomLevel(int level) const
{
    // The lowest level comes from the zoom controls, or is 0 without them. The highest is the
    // view's maximum, raised to at least the lowest and capped at the projection's maximum. With
    // lowest 3 and view maximum 22, a request for 25 gives 22 and a request for 1 gives 3.
    const int lowest = mapView->mapZoomControls ? mapView->mapZoomControls->getZoomLevelMin() : 0;
    const int highest = std::min(std::max(lowest, static_cast<int>(mapView->getZoomLevelMax())),
                                 static_cast<int>(MercatorProjection::ZOOM_LEVEL_MAX));
    return static_cast<unsigned char>(std::min(std::max(level, lowest), highest));
}

// The level changes at once under the lock while the centre stays. The animation from startScale
// to the new level's factor about the view centre runs only after the lock is released.
void MapViewPosition::zoom(int zoomLevelDiff, float startScale)
{
    float factor = 1.0f;
    {
        MapCore::CoreMutexLocker locker(mutex);
        factor = setZoomLevelNew(static_cast<int>(zoomLevel.load()) + zoomLevelDiff);
    }
    startZoomAnimation(startScale, factor);
}

void MapViewPosition::zoomWithoutAnimation(int zoomLevelDiff, int pivotX, int pivotY)
{
    // The difference is added to the current level and clamped. setZoomLevelInternal then scales
    // about the given pivot and keeps the point under it in place.
    setZoomLevelInternal(limitZoomLevel(static_cast<int>(zoomLevel.load()) + zoomLevelDiff), pivotX, pivotY);
    mapView->redraw();
}

// A null position is ignored. The centre is set first, at the current level, and then the level is
// scaled about the view centre, followed by a single redraw.
void MapViewPosition::setMapPosition(const std::shared_ptr<MapCore::MapPosition>& mapPosition)
{
    if (!mapPosition)
        return;
    setCenterInternal(mapPosition->geoPoint);
    setZoomLevelInternal(mapPosition->zoomLevel);
    mapView->redraw();
}

// Without a projection (no engine yet) this returns a default point.
MapCore::GeoPoint MapViewPosition::getGeoPointForPosition(float x, float y, bool /*unused*/)
{
    if (!mapView->mapViewProjection)
        return {};
    return mapView->mapViewProjection->fromPixels(static_cast<int>(x), static_cast<int>(y));
}

// The individual getters are enough here: writers hold the same lock, so the centre and level
// cannot change while the box is built.
std::shared_ptr<MapCore::BoundingBox> MapViewPosition::getBoundingBox()
{
    MapCore::CoreMutexLocker locker(mutex);
    const int size = tileSize();
    const unsigned char zoom = zoomLevel.load();
    const double x = MercatorProjection::longitudeToPixelX(getLongitude(), zoom, size);
    const double y = MercatorProjection::latitudeToPixelY(getLatitude(), zoom, size);
    const int halfWidth = mapView->getViewWidth() / 2;
    const int halfHeight = mapView->getViewHeight() / 2;
    const double mapSize = static_cast<double>(MercatorProjection::getMapSize(zoom, size));

    // Map pixel y grows southwards, so the row below the centre gives the south edge. Each edge is
    // clamped to 0..mapSize, the same range moveCenter keeps.
    const double south = MercatorProjection::pixelYToLatitude(std::min(mapSize, y + halfHeight), zoom, size);
    const double west = MercatorProjection::pixelXToLongitude(std::max(0.0, x - halfWidth), zoom, size);
    const double north = MercatorProjection::pixelYToLatitude(std::max(0.0, y - halfHeight), zoom, size);
    const double east = MercatorProjection::pixelXToLongitude(std::min(mapSize, x + halfWidth), zoom, size);
    auto box = std::make_shared<MapCore::BoundingBox>();
    box->init(south, west, north, east);
    return box;
}

// The local copy keeps the frame buffer alive for this call, even if the view's pointer is
// replaced meanwhile.
void MapViewPosition::postTranslate(float dx, float dy)
{
    if (const std::shared_ptr<FrameBuffer> frameBuffer = mapView->frameBuffer)
        frameBuffer->matrixPostTranslate(dx, dy);
}

void MapViewPosition::postScale(float factor, float pivotX, float pivotY)
{
    if (const std::shared_ptr<FrameBuffer> frameBuffer = mapView->frameBuffer)
        frameBuffer->matrixPostScale(factor, factor, pivotX, pivotY);
}

void MapViewPosition::startZoomAnimation(float startScale, float endScale)
{
    if (const std::shared_ptr<ZoomAnimator> animator = mapView->zoomAnimator) {
        animator->startAnimation(startScale, endScale, static_cast<float>(mapView->getViewWidth() / 2),
                                 static_cast<float>(mapView->getViewHeight() / 2));
        return;
    }
    // Without an animator the new level is shown at once.
    mapView->redraw();
}

} // namespace MapGenerator
