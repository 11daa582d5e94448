#include "mapview/PolygonalChain.h"

#include "core/CoordinatesUtil.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "mapview/WorldPixels.h"

namespace MapGenerator {

PolygonalChain::PolygonalChain(const std::vector<MapCore::GeoPoint>& points)
    : geoPoints(points)
{
}

bool PolygonalChain::isClosed()
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    return isClosedLocked();
}

bool PolygonalChain::isClosedLocked() const
{
    return geoPoints.size() >= 2 && geoPoints.front() == geoPoints.back();
}

bool PolygonalChain::draw(uint8_t zoomLevel, const MapCore::Point& origin, bool close,
                          std::vector<double>& output, float minimumStepKm)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    const std::size_t n = geoPoints.size();
    if (n < 2) {
        return false;
    }
    const bool reproject = invalidated;
    invalidated = false;
    if (!reproject && static_cast<int64_t>(n) == cachedCount && zoomLevel == cachedZoom) {
        const std::size_t start = output.size();
        output.resize(start + pixelCache.size());
        double* out = output.data() + start;
        const double* cached = pixelCache.data();
        for (std::size_t i = 0; i + 1 < pixelCache.size(); i += 2) {
            out[i] = cached[i] - origin.x;
            out[i + 1] = cached[i + 1] - origin.y;
        }
        return true;
    }

    const int32_t tileSize = scaledTileSizeInt();
    pixelCache.clear();
    pixelCache.reserve(2 * n + 2);
    output.reserve(output.size() + 2 * n + 2);
    const std::size_t firstOutput = output.size();
    float sinceKept = 0.0f;
    const MapCore::GeoPoint* lastKept = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const MapCore::GeoPoint& p = geoPoints[i];
        if (lastKept != nullptr) {
            sinceKept += static_cast<float>(MapCore::CoordinatesUtil::getHaversineDistanceKM(
                p.latitude, p.longitude, lastKept->latitude, lastKept->longitude));
            if (minimumStepKm > sinceKept) {
                continue;
            }
        }
        sinceKept = 0.0f;
        const double x = MapCore::MercatorProjection::longitudeToPixelX(p.longitude, zoomLevel, tileSize);
        const double y = MapCore::MercatorProjection::latitudeToPixelY(p.latitude, zoomLevel, tileSize);
        output.push_back(x - origin.x);
        output.push_back(y - origin.y);
        pixelCache.push_back(x);
        pixelCache.push_back(y);
        lastKept = &p;
    }
    if (close && !isClosedLocked()) {
        const double firstX = output[firstOutput];
        const double firstY = output[firstOutput + 1];
        output.push_back(firstX);
        output.push_back(firstY);
        pixelCache.push_back(pixelCache[0]);
        pixelCache.push_back(pixelCache[1]);
    }
    cachedCount = static_cast<int32_t>(n);
    cachedZoom = zoomLevel;
    return true;
}

} // namespace MapGenerator
