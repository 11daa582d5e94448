#pragma once

#include "core/GeoPoint.h"
#include "mapreader/support/MapFileWriter.h"

#include <cstdint>
#include <string>

namespace TesselinTest {

// The square that a generated map fills: centred on a corner of tiles of zoom 12 inside
// one tile of zoom 10, so that the whole map is one block of a sub-file of base zoom 10,
// and measured in pixels of zoom 14 from its top-left corner.
struct GeneratedSquare {
    // The corner of tiles of zoom 12 at the centre and the side in pixels of zoom 14.
    GeneratedSquare(int64_t cornerTileX12, int64_t cornerTileY12, int sidePixelsZ14);

    MapCore::GeoPoint at(double x, double y) const;
    MapCore::GeoPoint centre() const;
    // A map of zoom levels 0 to 17 over the tile of zoom 10, a little inside its edges so
    // that the block grid is that one tile, starting at the centre at zoom 14; tags and
    // data are the caller's.
    MapFileSpec emptySpec(const std::string& createdBy) const;

    int64_t cornerTileX12;
    int64_t cornerTileY12;
    int side;
    double originX;
    double originY;
};

} // namespace TesselinTest
