/*
 * Stores three debug-drawing flags, compares them by value and computes their hash once, in the
 * constructor. operator== ignores the stored hash, which reflects the flags as constructed.
 */
#include "renderer/DebugSettings.h"

namespace MapGenerator {

namespace {

uint32_t flagHash(bool flag)
{
    return flag ? 1231u : 1237u;
}

} // namespace

DebugSettings::DebugSettings(bool coordinates, bool frames, bool water)
    : drawTileCoordinates(coordinates), drawTileFrames(frames), highlightWaterTiles(water), hashCode(0)
{
    hashCode = calculateHashCode();
}

bool DebugSettings::operator==(const DebugSettings& other) const
{
    return drawTileCoordinates == other.drawTileCoordinates && drawTileFrames == other.drawTileFrames &&
           highlightWaterTiles == other.highlightWaterTiles;
}

int32_t DebugSettings::calculateHashCode() const
{
    // Polynomial hash with factor 31 in unsigned arithmetic, so overflow wraps. With all flags
    // false the steps give 1268, 40545, then 1258132.
    uint32_t h = 1;
    h = 31u * h + flagHash(drawTileCoordinates);
    h = 31u * h + flagHash(drawTileFrames);
    h = 31u * h + flagHash(highlightWaterTiles);
    return static_cast<int32_t>(h);
}

} // namespace MapGenerator
