#include "mapview/PolygonalChain.h"

#include "core/CoordinatesUtil.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "mapview/WorldPixels.h"

#include <cmath>
#include <limits>

namespace MapGenerator {

namespace {

// Half-angle differences up to this many radians (some 25 km on the ground) take the
// series below; their next terms lie far below a double's last place.
constexpr double kThinningSeriesMaxHalfAngle = 0.002;
// The series and the library's sine and arc tangent each land within a few units in the
// last place of a double; the step is trusted when every double this close to it rounds
// to the same float.
constexpr double kThinningStepMargin = 1e-12;

// A longitude difference in radians: within the margin below of what the coordinate
// helpers make of it. (A latitude difference is not: it is the difference of two
// conversions and keeps their rounding, so latitudes are converted by the helpers.)
double thinningRadians(double degrees)
{
    return degrees * (M_PI / 180.0);
}

// sin(h) for small h.
double thinningSine(double h)
{
    const double h2 = h * h;
    return h * (1.0 + h2 * (-1.0 / 6.0 + h2 * (1.0 / 120.0 - h2 * (1.0 / 5040.0))));
}

// 2 asin(r), which is what 2 atan2(r, sqrt(1 - r^2)) is, for small r.
double thinningArc(double r)
{
    const double r2 = r * r;
    return 2.0 * r * (1.0 + r2 * (1.0 / 6.0 + r2 * (3.0 / 40.0 + r2 * (5.0 / 112.0))));
}

// Marks a point whose map fractions were not computed yet.
constexpr double kMapFractionUnknown = std::numeric_limits<double>::quiet_NaN();

} // namespace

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

double PolygonalChain::haversineKm(std::size_t from, std::size_t to) const
{
    using MapCore::CoordinatesUtil;
    const MapCore::GeoPoint& p = geoPoints[from];
    const MapCore::GeoPoint& q = geoPoints[to];
    const double dLat = m_latitudes[to] - m_latitudes[from];
    const double dLon = CoordinatesUtil::deg2rad(q.longitude - p.longitude);
    const double sinLat = std::sin(dLat / 2.0);
    const double sinLon = std::sin(dLon / 2.0);
    double a = sinLat * sinLat + m_cosines[from] * m_cosines[to] * sinLon * sinLon;
    if (a > 1.0) {
        a = 1.0;
    }
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    return CoordinatesUtil::EARTH_RADIUS_KM * c;
}

float PolygonalChain::thinningStepKm(std::size_t from, std::size_t to) const
{
    const MapCore::GeoPoint& p = geoPoints[from];
    const MapCore::GeoPoint& q = geoPoints[to];
    const double halfLat = (m_latitudes[to] - m_latitudes[from]) / 2.0;
    const double halfLon = thinningRadians(q.longitude - p.longitude) / 2.0;
    if (std::fabs(halfLat) < kThinningSeriesMaxHalfAngle && std::fabs(halfLon) < kThinningSeriesMaxHalfAngle) {
        const double sinLat = thinningSine(halfLat);
        const double sinLon = thinningSine(halfLon);
        const double a = sinLat * sinLat + m_cosines[from] * m_cosines[to] * sinLon * sinLon;
        // Far below any step a track takes, a could lose digits to underflow.
        if (a == 0.0 || a > 1e-200) {
            const double km = MapCore::CoordinatesUtil::EARTH_RADIUS_KM * thinningArc(std::sqrt(a));
            const auto low = static_cast<float>(km * (1.0 - kThinningStepMargin));
            if (low == static_cast<float>(km * (1.0 + kThinningStepMargin))) {
                return low;
            }
        }
    }
    return static_cast<float>(haversineKm(from, to));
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

    if (reproject || m_cosines.size() != n || static_cast<int64_t>(n) != cachedCount) {
        m_latitudes.resize(n);
        m_cosines.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            m_latitudes[i] = MapCore::CoordinatesUtil::deg2rad(geoPoints[i].latitude);
            m_cosines[i] = std::cos(m_latitudes[i]);
        }
        m_mapFractions.resize(2 * n);
        double* fractions = m_mapFractions.data();
        for (std::size_t i = 0; i < 2 * n; i += 2) {
            fractions[i] = kMapFractionUnknown;
        }
    }
    const int32_t tileSize = scaledTileSizeInt();
    const auto mapSize = static_cast<double>(MapCore::MercatorProjection::getMapSize(zoomLevel, tileSize));
    pixelCache.clear();
    pixelCache.reserve(2 * n + 2);
    output.reserve(output.size() + 2 * n + 2);
    const std::size_t firstOutput = output.size();
    float sinceKept = 0.0f;
    std::size_t lastKept = n;
    for (std::size_t i = 0; i < n; ++i) {
        const MapCore::GeoPoint& p = geoPoints[i];
        if (lastKept != n) {
            sinceKept += thinningStepKm(i, lastKept);
            if (minimumStepKm > sinceKept) {
                continue;
            }
        }
        sinceKept = 0.0f;
        double* fraction = &m_mapFractions[2 * i];
        if (std::isnan(fraction[0])) {
            fraction[0] = MapCore::MercatorProjection::longitudeToMapFractionX(p.longitude);
            fraction[1] = MapCore::MercatorProjection::latitudeToMapFractionY(p.latitude);
        }
        const double x = fraction[0] * mapSize;
        const double y = MapCore::MercatorProjection::mapFractionYToPixelY(fraction[1], mapSize);
        output.push_back(x - origin.x);
        output.push_back(y - origin.y);
        pixelCache.push_back(x);
        pixelCache.push_back(y);
        lastKept = i;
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
