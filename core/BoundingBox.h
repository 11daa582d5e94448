#pragma once

#include <string>

namespace MapCore {

class GeoPoint;

// A rectangle in degrees, stored as given (neither normalised nor validated).
class BoundingBox {
public:
    BoundingBox() = default;
    BoundingBox(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude);
    // "minLat,minLon,maxLat,maxLon"; any other text gives a box of zeros.
    explicit BoundingBox(const std::string& text);

    void init(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude);

    bool contains(const GeoPoint& point) const;
    bool operator==(const BoundingBox& other) const;
    bool operator!=(const BoundingBox& other) const { return !(*this == other); }
    std::string toString() const;

    double maxLatitude = 0.0;
    double maxLongitude = 0.0;
    double minLatitude = 0.0;
    double minLongitude = 0.0;
};

} // namespace MapCore
