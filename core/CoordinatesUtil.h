#pragma once

#include <string>
#include <vector>

namespace MapCore {

class CoordinatesUtil {
public:
    static const double CONVERSION_FACTOR;
    static const double LATITUDE_MIN;
    static const double LATITUDE_MAX;
    static const double LONGITUDE_MIN;
    static const double LONGITUDE_MAX;
    static const double EARTH_RADIUS_KM;

    static double deg2rad(double angle);
    static double rad2deg(double angle);
    static double getHaversineDistanceKM(double latitude1, double longitude1, double latitude2, double longitude2);
    // Great-circle distance over the time in hours; 0 for a non-positive time.
    static double getRawSpeedKMH(double latitude1, double longitude1, double latitude2, double longitude2, int seconds);
    // Splits the text at commas; with exactly `count` parts appends their numbers
    // (C-locale strtod, 0 for a part without a number) and returns true.
    static bool parseCoordinateString(const std::string& text, int count, std::vector<double>& values);
};

} // namespace MapCore
