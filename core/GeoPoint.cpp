/*
 * Checks coordinates against the inclusive CoordinatesUtil ranges and prints points in the C
 * locale.
 */
#include "core/GeoPoint.h"

#include "core/CNumbers.h"
#include "core/CoordinatesUtil.h"

namespace MapCore {

bool GeoPoint::isValidLatitude(double value)
{
    // NaN fails both comparisons.
    return value >= CoordinatesUtil::LATITUDE_MIN && value <= CoordinatesUtil::LATITUDE_MAX;
}

bool GeoPoint::isValidLongitude(double value)
{
    return value >= CoordinatesUtil::LONGITUDE_MIN && value <= CoordinatesUtil::LONGITUDE_MAX;
}

// Each coordinate is checked on its own: (95, 10) becomes (0, 10).
GeoPoint::GeoPoint(double lat, double lon)
    : latitude(isValidLatitude(lat) ? lat : 0.0), longitude(isValidLongitude(lon) ? lon : 0.0)
{
}

std::string GeoPoint::toString() const
{
    return CNumbers::format("latitude=%f, longitude=%f", latitude, longitude);
}

} // namespace MapCore
