#pragma once

#include <cstdint>

namespace MapReader {

class SubFileParameterBuilder;

// One zoom interval of a map file: its block grid at the base zoom level and where
// its index and blocks lie. Immutable.
class SubFileParameter {
public:
    // Bytes of one block index entry.
    static constexpr int32_t BYTES_PER_INDEX_ENTRY = 5;

    explicit SubFileParameter(const SubFileParameterBuilder& builder);

    // Whether the block grid can be real in a file of this size: its index must fit
    // into the sub-file and into the file. A grid made from a damaged bounding box
    // can claim up to 2^40 blocks.
    bool hasPlausibleGrid(int64_t fileSize) const;

    const uint8_t baseZoomLevel;
    const int64_t blocksHeight;
    const int64_t blocksWidth;
    const int64_t boundaryTileBottom;
    const int64_t boundaryTileLeft;
    const int64_t boundaryTileRight;
    const int64_t boundaryTileTop;
    const int64_t indexEndAddress;
    const int64_t indexStartAddress;
    const int64_t numberOfBlocks;
    const int64_t startAddress;
    const int64_t subFileSize;
    const uint8_t zoomLevelMax;
    const uint8_t zoomLevelMin;
    const int32_t hashCodeValue;
};

} // namespace MapReader
