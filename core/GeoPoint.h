#pragma once

#include <string>

namespace MapCore {

// A geographic position in degrees. Built from numbers, a coordinate that is not a
// number or lies outside its range (-90..90, -180..180) is stored as 0.
class GeoPoint {
public:
    GeoPoint() = default;
    GeoPoint(double latitude, double longitude);

    bool operator==(const GeoPoint& other) const
    {
        return latitude == other.latitude && longitude == other.longitude;
    }
    bool operator!=(const GeoPoint& other) const { return !(*this == other); }
    std::string toString() const;

    static bool isValidLatitude(double latitude);
    static bool isValidLongitude(double longitude);

    double latitude = 0.0;
    double longitude = 0.0;
};

} // namespace MapCore
