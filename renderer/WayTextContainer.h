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
    // The box the text covers, centred on the segment's middle and turned with it: the
    // measured text width and the font height, each with the halo. Zero while unmeasured;
    // an unmeasured name keeps nothing else off the tile.
    double textWidth = 0.0;
    double textHeight = 0.0;
};

} // namespace MapGenerator
