#pragma once

#include "core/MapSettings.h"

#include <cstdint>

namespace MapGenerator {

// Overlays place themselves on the same world pixel plane as the tiles: tile size times
// the display scale, cut to whole pixels.
inline int32_t scaledTileSizeInt()
{
    return static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
}

} // namespace MapGenerator
