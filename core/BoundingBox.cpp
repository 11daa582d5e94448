/*
 * Implements the degree rectangle. It is filled from four numbers or from comma-separated text. It
 * tests points against its closed edges, compares with a tolerance and prints itself in the C
 * locale.
 */
#include "core/BoundingBox.h"

#include "core/CNumbers.h"
#include "core/CoordinatesUtil.h"
#include "core/GeoPoint.h"

#include <cmath>
#include <vector>

namespace MapCore {

BoundingBox::BoundingBox(double minLat, double minLon, double maxLat, double maxLon)
{
    init(minLat, minLon, maxLat, maxLon);
}

BoundingBox::BoundingBox(const std::string& text)
{
    std::vector<double> values;
    // Any text without exactly four comma-separated parts leaves all four fields at their default
    // 0.
    if (CoordinatesUtil::parseCoordinateString(text, 4, values)) {
        init(values[0], values[1], values[2], values[3]);
    }
}

void BoundingBox::init(double minLat, double minLon, double maxLat, double maxLon)
{
    minLatitude = minLat;
    minLongitude = minLon;
    maxLatitude = maxLat;
    maxLongitude = maxLon;
}

bool BoundingBox::contains(const GeoPoint& point) const
{
    // Edges count as inside; a box whose minLongitude exceeds maxLongitude contains no point.
    return point.latitude >= minLatitude && point.latitude <= maxLatitude && point.longitude >= minLongitude
        && point.longitude <= maxLongitude;
}

bool BoundingBox::operator==(const BoundingBox& other) const
{
    if (this == &other) {
        return true;
    }
    // Each of the four coordinates may differ by at most 1e-10 degrees; a larger gap in any one
    // makes the boxes unequal.
    constexpr double epsilon = 1e-10;
    return std::fabs(maxLatitude - other.maxLatitude) <= epsilon && std::fabs(maxLongitude - other.maxLongitude) <= epsilon
        && std::fabs(minLatitude - other.minLatitude) <= epsilon && std::fabs(minLongitude - other.minLongitude) <= epsilon;
}

std::string BoundingBox::toString() const
{
    return CNumbers::format("minLatitude=%f, minLongitude=%f, maxLatitude=%f, maxLongitude=%f", minLatitude,
                            minLongitude, maxLatitude, maxLongitude);
}

} // namespace MapCore
