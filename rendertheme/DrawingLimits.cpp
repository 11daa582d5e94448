/*
 * Derives each size bound from the scaled tile size read at that call, and clamps values to the
 * bounds.
 */
#include "rendertheme/DrawingLimits.h"

#include "core/MapSettings.h"

#include <algorithm>
#include <cmath>

namespace MapRenderTheme {

namespace {

// A value that is not a number becomes 0, so nothing is drawn; any other value is cut to the
// limit.
float bounded(float value, float limit)
{
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::min(value, limit);
}

} // namespace

float DrawingLimits::maxStrokeWidth()
{
    // At 256-pixel tiles this is 4 × 1.414 × 256, about 1,448 pixels.
    return TILE_DIAGONALS * static_cast<float>(std::sqrt(2.0)) * MapCore::MapSettings::getTileSizeScaled();
}

float DrawingLimits::maxRadius()
{
    return maxStrokeWidth();
}

float DrawingLimits::maxHaloWidth(float fontSize)
{
    // A negative font size gives a bound of 0.
    return FONT_SIZES_PER_HALO * std::max(0.0f, fontSize);
}

float DrawingLimits::maxSymbolSide()
{
    return TILES_PER_SYMBOL_SIDE * MapCore::MapSettings::getTileSizeScaled();
}

double DrawingLimits::maxPatternPixels()
{
    // At 256-pixel tiles the side is 128, so the bound is 16,384 pixels.
    const double side = maxSymbolSide();
    return side * side;
}

double DrawingLimits::maxDashWork()
{
    return DASH_WORK_TILE_SIDES * MapCore::MapSettings::getTileSizeScaled();
}

float DrawingLimits::strokeWidth(float width)
{
    return bounded(width, maxStrokeWidth());
}

float DrawingLimits::radius(float value)
{
    return bounded(value, maxRadius());
}

float DrawingLimits::haloWidth(float width, float fontSize)
{
    return bounded(width, maxHaloWidth(fontSize));
}

} // namespace MapRenderTheme
