/*
 * Declares a pixel position of two doubles, with exact equality and a text form.
 */
#pragma once

#include <string>

namespace MapCore {

// A pixel position.
class Point {
public:
    Point() = default;
    Point(double px, double py) : x(px), y(py) {}

    // The comparison is exact, so coordinates that differ only by rounding are unequal.
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point& other) const { return !(*this == other); }
    std::string toString() const;

    double x = 0.0;
    double y = 0.0;
};

} // namespace MapCore
