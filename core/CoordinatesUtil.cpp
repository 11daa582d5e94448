/*
 * Converts degrees and radians, measures great-circle distance and speed on a sphere of radius
 * EARTH_RADIUS_KM, and splits comma-separated coordinate text. The range constants serve
 * GeoPoint's validity checks.
 */
#include "core/CoordinatesUtil.h"

#include "core/CNumbers.h"

#include <cmath>

namespace MapCore {

const double CoordinatesUtil::CONVERSION_FACTOR = 1000000.0;
const double CoordinatesUtil::LATITUDE_MIN = -90.0;
const double CoordinatesUtil::LATITUDE_MAX = 90.0;
const double CoordinatesUtil::LONGITUDE_MIN = -180.0;
const double CoordinatesUtil::LONGITUDE_MAX = 180.0;
const double CoordinatesUtil::EARTH_RADIUS_KM = 6367.0;

double CoordinatesUtil::deg2rad(double angle)
{
    return angle * M_PI / 180.0;
}

double CoordinatesUtil::rad2deg(double angle)
{
    return angle / M_PI * 180.0;
}

double CoordinatesUtil::getHaversineDistanceKM(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double lat1 = deg2rad(latitude1);
    const double lat2 = deg2rad(latitude2);
    const double dLat = lat2 - lat1;
    const double dLon = deg2rad(longitude2 - longitude1);
    const double sinLat = std::sin(dLat / 2.0);
    const double sinLon = std::sin(dLon / 2.0);
    // Haversine term: for (0,0) to (0,90), a = 0.5 and c = 2*atan2(0.707, 0.707) = pi/2, so the
    // result is about 10001 km.
    double a = sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLon * sinLon;
    // Rounding can push a a hair above 1 for antipodal points; sqrt(1 - a) would be NaN.
    if (a > 1.0) {
        a = 1.0;
    }
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    return EARTH_RADIUS_KM * c;
}

double CoordinatesUtil::getRawSpeedKMH(double latitude1, double longitude1, double latitude2, double longitude2,
                                       int seconds)
{
    if (seconds <= 0) {
        return 0.0;
    }
    // Seconds become hours before dividing: 10 km in 1800 s is 10 / 0.5 = 20 km/h.
    return getHaversineDistanceKM(latitude1, longitude1, latitude2, longitude2) / (seconds / 3600.0);
}

bool CoordinatesUtil::parseCoordinateString(const std::string& text, int count, std::vector<double>& values)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Every comma starts a new part, so a trailing comma adds an empty part and empty text yields
    // one part.
    while (true) {
        const std::string::size_type comma = text.find(',', start);
        if (comma == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (static_cast<int>(parts.size()) != count) {
        return false;
    }
    // Numbers are appended to whatever values already holds. An empty or non-numeric part becomes
    // 0, so "1,2,,4" with count 4 gives 1, 2, 0, 4.
    for (const std::string& part : parts) {
        values.push_back(CNumbers::strtod(part.c_str()));
    }
    return true;
}

} // namespace MapCore
