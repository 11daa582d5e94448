#pragma once

#include "rendertheme/Paint.h"

#include <string>
#include <vector>

namespace MapGenerator {

// A way name written along one straight segment. The paints belong to the render theme.
class WayTextContainer {
public:
    // coordinates: x1, y1, x2, y2 with the left point first; angle in radians from the
    // first point to the second; length of the segment in pixels.
    WayTextContainer(const std::vector<double>& coordinates, const std::string& text,
                     MapRenderTheme::Paint* fillPaint, MapRenderTheme::Paint* strokePaint, double angle,
                     double length);

    std::vector<double> coordinates;
    MapRenderTheme::Paint* fillPaint;
    MapRenderTheme::Paint* strokePaint;
    std::string text;
    double angle;
    double length;
};

} // namespace MapGenerator
