/*
 * Builds the fixed layout of one sub-file from its builder: the tile range of its bounding box at
 * the base zoom level, the size of the block grid, where its index ends, and a hash of its
 * address, size and base zoom. hasPlausibleGrid then checks these derived values against the whole
 * file before they are used.
 */
#include "mapreader/SubFileParameter.h"

#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/SubFileParameterBuilder.h"

namespace MapReader {

namespace {

const MapCore::BoundingBox& boxOf(const SubFileParameterBuilder& builder)
{
    // A builder without a bounding box gets a default-constructed box instead of a null
    // dereference.
    static const MapCore::BoundingBox empty;
    return builder.boundingBox ? *builder.boundingBox : empty;
}

int32_t hashOf(int64_t startAddress, int64_t subFileSize, uint8_t baseZoomLevel)
{
    // Unsigned arithmetic lets the 31-based hash wrap without signed overflow.
    uint32_t result = 7;
    result = 31u * result + static_cast<uint32_t>(MapCore::Tile::fold(startAddress));
    result = 31u * result + static_cast<uint32_t>(MapCore::Tile::fold(subFileSize));
    result = 31u * result + baseZoomLevel;
    return static_cast<int32_t>(result);
}

int64_t tileTop(const SubFileParameterBuilder& b)
{
    // Top uses the larger latitude and bottom the smaller, so that bottom - top + 1 is the grid
    // height.
    return MapCore::MercatorProjection::latitudeToTileY(boxOf(b).maxLatitude, b.baseZoomLevel);
}

int64_t tileBottom(const SubFileParameterBuilder& b)
{
    return MapCore::MercatorProjection::latitudeToTileY(boxOf(b).minLatitude, b.baseZoomLevel);
}

int64_t tileLeft(const SubFileParameterBuilder& b)
{
    return MapCore::MercatorProjection::longitudeToTileX(boxOf(b).minLongitude, b.baseZoomLevel);
}

int64_t tileRight(const SubFileParameterBuilder& b)
{
    return MapCore::MercatorProjection::longitudeToTileX(boxOf(b).maxLongitude, b.baseZoomLevel);
}

} // namespace

// Example: tiles 10 to 12 across and 4 to 5 down give a grid 3 wide and 2 high, with 6 blocks and
// 6 index entries after indexStartAddress. indexEndAddress and numberOfBlocks read the blocksWidth
// and blocksHeight members, which C++ initializes in declaration order, not in list order.
SubFileParameter::SubFileParameter(const SubFileParameterBuilder& builder)
    : baseZoomLevel(builder.baseZoomLevel),
      blocksHeight(tileBottom(builder) - tileTop(builder) + 1),
      blocksWidth(tileRight(builder) - tileLeft(builder) + 1),
      boundaryTileBottom(tileBottom(builder)),
      boundaryTileLeft(tileLeft(builder)),
      boundaryTileRight(tileRight(builder)),
      boundaryTileTop(tileTop(builder)),
      // Tile numbers are clamped to the world, so the grid has at most 2^40 blocks and
      // these products stay far below 2^63.
      indexEndAddress(builder.indexStartAddress + BYTES_PER_INDEX_ENTRY * blocksWidth * blocksHeight),
      indexStartAddress(builder.indexStartAddress),
      numberOfBlocks(blocksWidth * blocksHeight),
      startAddress(builder.startAddress),
      subFileSize(builder.subFileSize),
      zoomLevelMax(builder.zoomLevelMax),
      zoomLevelMin(builder.zoomLevelMin),
      hashCodeValue(hashOf(builder.startAddress, builder.subFileSize, builder.baseZoomLevel))
{
}

bool SubFileParameter::hasPlausibleGrid(int64_t fileSize) const
{
    // An inverted box yields a width or height of 0 or less. It is refused here along with
    // negative addresses and an empty sub-file.
    if (blocksWidth <= 0 || blocksHeight <= 0 || indexStartAddress < 0 || startAddress < 0 || subFileSize <= 0) {
        return false;
    }
    const int64_t indexSize = BYTES_PER_INDEX_ENTRY * numberOfBlocks;
    // The index must fit inside the sub-file and end within the file.
    return indexSize <= subFileSize && indexEndAddress <= fileSize;
}

} // namespace MapReader
