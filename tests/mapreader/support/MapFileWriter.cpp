/*
 * Builds a map file in memory from a MapFileSpec. write assembles the header fields and tag tables
 * and reserves a 16-byte start-address and size pair for each sub-file. It then appends each
 * sub-file made by writeSubFile and patches those pairs and the file size in place. writeSubFile
 * assigns POIs and ways to the blocks of its base-zoom tile grid, sorts each block's objects by
 * zoom-table row, encodes them with appendPoi, appendWay and appendCoordinateBlock, and puts an
 * index of 5-byte entries in front of the blocks. The MapFileLayout it fills records where each
 * piece landed, and the optional overrides in the spec replace the computed fields.
 */
#include "mapreader/support/MapFileWriter.h"

#include "core/MercatorProjection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace TesselinTest {

namespace {

using MapCore::MercatorProjection;

// Bounding box in degrees. It starts inverted (min 1e9, max -1e9), so the first add sets all four
// bounds, and empty() stays true until a point is added.
struct Extent {
    double minLatitude = 1e9;
    double minLongitude = 1e9;
    double maxLatitude = -1e9;
    double maxLongitude = -1e9;
    void add(const MapCore::GeoPoint& p)
    {
        minLatitude = std::min(minLatitude, p.latitude);
        maxLatitude = std::max(maxLatitude, p.latitude);
        minLongitude = std::min(minLongitude, p.longitude);
        maxLongitude = std::max(maxLongitude, p.longitude);
    }
    // Only latitude is checked, since add always updates both pairs together.
    bool empty() const { return minLatitude > maxLatitude; }
};

// Gathers every point of every coordinate block in every data block; a way with no points yields
// an empty extent.
Extent extentOf(const WaySpec& way)
{
    Extent extent;
    for (const auto& dataBlock : way.dataBlocks) {
        for (const auto& coordinateBlock : dataBlock) {
            for (const auto& point : coordinateBlock) {
                extent.add(point);
            }
        }
    }
    return extent;
}

// Inclusive tile ranges; top is taken from the maximum latitude and bottom from the minimum, the
// same way writeSubFile derives its grid.
struct TileRange {
    int64_t left, top, right, bottom;
};

TileRange tilesOf(const Extent& extent, uint8_t zoom)
{
    return {MercatorProjection::longitudeToTileX(extent.minLongitude, zoom),
            MercatorProjection::latitudeToTileY(extent.maxLatitude, zoom),
            MercatorProjection::longitudeToTileX(extent.maxLongitude, zoom),
            MercatorProjection::latitudeToTileY(extent.minLatitude, zoom)};
}

// Builds the 16-bit mask of the 4x4 tiles at baseZoom+2 inside block (tileX, tileY) that the
// extent's tile range touches. Bit 15 is row 0, column 0, and the bits go row by row, so row 2,
// column 1 alone gives 0x8000 >> 9 = 0x0040.
uint16_t subTileMaskOf(const Extent& extent, uint8_t baseZoom, int64_t tileX, int64_t tileY)
{
    const TileRange sub = tilesOf(extent, static_cast<uint8_t>(baseZoom + 2));
    uint16_t mask = 0;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Two zoom levels deeper, each base tile splits into 4 columns and 4 rows, so the
            // child index is tileX*4 + column.
            const int64_t x = tileX * 4 + column;
            const int64_t y = tileY * 4 + row;
            if (x >= sub.left && x <= sub.right && y >= sub.top && y <= sub.bottom) {
                mask = static_cast<uint16_t>(mask | (0x8000 >> (4 * row + column)));
            }
        }
    }
    return mask;
}

struct Corner {
    int64_t latitude;
    int64_t longitude;
};

// Writes the node count, then a signed varint pair (latitude first) for each node. The first node
// is an offset from the block corner. Later nodes are the step from the previous node, or, with
// doubleDelta, that step minus the previous step. Example: latitudes 100, 110, 125 microdegrees
// with corner 0 give 100, 10, 15 as single deltas and 100, 10, 5 as double deltas.
void appendCoordinateBlock(std::vector<uint8_t>& out, const WaySpec::CoordinateBlock& block, const Corner& corner,
                           bool doubleDelta)
{
    MapFileWriter::appendUnsignedVarint(out, static_cast<uint32_t>(block.size()));
    int64_t previousLatitude = corner.latitude;
    int64_t previousLongitude = corner.longitude;
    int64_t previousStepLatitude = 0;
    int64_t previousStepLongitude = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        const int64_t latitude = MapFileWriter::toMicrodegrees(block[i].latitude);
        const int64_t longitude = MapFileWriter::toMicrodegrees(block[i].longitude);
        const int64_t stepLatitude = latitude - previousLatitude;
        const int64_t stepLongitude = longitude - previousLongitude;
        if (i == 0 || !doubleDelta) {
            MapFileWriter::appendSignedVarint(out, static_cast<int32_t>(stepLatitude));
            MapFileWriter::appendSignedVarint(out, static_cast<int32_t>(stepLongitude));
        } else {
            MapFileWriter::appendSignedVarint(out, static_cast<int32_t>(stepLatitude - previousStepLatitude));
            MapFileWriter::appendSignedVarint(out, static_cast<int32_t>(stepLongitude - previousStepLongitude));
        }
        // The first step is measured from the corner, so it is not kept; the second node's double
        // delta is therefore its plain step.
        if (i > 0) {
            previousStepLatitude = stepLatitude;
            previousStepLongitude = stepLongitude;
        }
        previousLatitude = latitude;
        previousLongitude = longitude;
    }
}

// POI record: an optional 32-byte signature, the position relative to the corner, a byte with the
// layer in the high nibble and the tag count in the low nibble, the tag ids, a feature byte, then
// the optional fields.
void appendPoi(std::vector<uint8_t>& out, const PoiSpec& poi, const Corner& corner, bool debug, size_t id)
{
    if (debug) {
        MapFileWriter::appendSignature(out, "***POIStart" + std::to_string(id), 32);
    }
    MapFileWriter::appendSignedVarint(
        out, static_cast<int32_t>(MapFileWriter::toMicrodegrees(poi.position.latitude) - corner.latitude));
    MapFileWriter::appendSignedVarint(
        out, static_cast<int32_t>(MapFileWriter::toMicrodegrees(poi.position.longitude) - corner.longitude));
    // Only the low four bits of the tag count are kept, while every id is still written after it.
    out.push_back(static_cast<uint8_t>((poi.layer << 4) | (poi.tagIds.size() & 0x0F)));
    for (const int32_t tagId : poi.tagIds) {
        MapFileWriter::appendUnsignedVarint(out, static_cast<uint32_t>(tagId));
    }
    // Flags are 0x80 name, 0x40 house number and 0x20 elevation; the values follow in that same
    // order.
    uint8_t features = 0;
    if (poi.name) {
        features |= 0x80;
    }
    if (poi.houseNumber) {
        features |= 0x40;
    }
    if (poi.elevation) {
        features |= 0x20;
    }
    out.push_back(features);
    if (poi.name) {
        MapFileWriter::appendText(out, *poi.name);
    }
    if (poi.houseNumber) {
        MapFileWriter::appendText(out, *poi.houseNumber);
    }
    if (poi.elevation) {
        MapFileWriter::appendSignedVarint(out, *poi.elevation);
    }
}

// The body is built in its own buffer so that its byte length can be written as an unsigned varint
// in front of it; the debug signature comes before that length.
void appendWay(std::vector<uint8_t>& out, const WaySpec& way, const Corner& corner, uint16_t mask, bool debug,
               size_t id)
{
    if (debug) {
        MapFileWriter::appendSignature(out, "---WayStart" + std::to_string(id), 32);
    }
    std::vector<uint8_t> body;
    MapFileWriter::appendShort(body, mask);
    body.push_back(static_cast<uint8_t>((way.layer << 4) | (way.tagIds.size() & 0x0F)));
    for (const int32_t tagId : way.tagIds) {
        MapFileWriter::appendUnsignedVarint(body, static_cast<uint32_t>(tagId));
    }
    // The data block count is the override if present, otherwise the real count. It is written,
    // with flag 0x08, only when overridden or when the count is not 1. For example, one data block
    // and no override writes no field, while an override of 1 still writes it.
    const int32_t dataBlocks = way.wayDataBlocksField ? *way.wayDataBlocksField
                                                      : static_cast<int32_t>(way.dataBlocks.size());
    const bool writeDataBlocks = way.wayDataBlocksField.has_value() || dataBlocks != 1;
    uint8_t features = 0;
    if (way.name) {
        features |= 0x80;
    }
    if (way.houseNumber) {
        features |= 0x40;
    }
    if (way.ref) {
        features |= 0x20;
    }
    if (way.labelPosition) {
        features |= 0x10;
    }
    if (writeDataBlocks) {
        features |= 0x08;
    }
    // Flag 0x04 marks the coordinate blocks as double-delta encoded.
    if (way.doubleDeltaEncoding) {
        features |= 0x04;
    }
    body.push_back(features);
    if (way.name) {
        MapFileWriter::appendText(body, *way.name);
    }
    if (way.houseNumber) {
        MapFileWriter::appendText(body, *way.houseNumber);
    }
    if (way.ref) {
        MapFileWriter::appendText(body, *way.ref);
    }
    // The label position is relative to the block corner, like POI positions.
    if (way.labelPosition) {
        MapFileWriter::appendSignedVarint(
            body, static_cast<int32_t>(MapFileWriter::toMicrodegrees(way.labelPosition->latitude) - corner.latitude));
        MapFileWriter::appendSignedVarint(
            body, static_cast<int32_t>(MapFileWriter::toMicrodegrees(way.labelPosition->longitude) - corner.longitude));
    }
    if (writeDataBlocks) {
        MapFileWriter::appendUnsignedVarint(body, static_cast<uint32_t>(dataBlocks));
    }
    // Each data block writes its coordinate block count and then its blocks, all taken from
    // dataBlocks whatever wayDataBlocksField says.
    for (const auto& dataBlock : way.dataBlocks) {
        MapFileWriter::appendUnsignedVarint(body, static_cast<uint32_t>(dataBlock.size()));
        for (const auto& coordinateBlock : dataBlock) {
            appendCoordinateBlock(body, coordinateBlock, corner, way.doubleDeltaEncoding);
        }
    }
    MapFileWriter::appendUnsignedVarint(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

struct PlacedPoi {
    size_t index;
    int row;
};

// The bytes of one sub-file: index and blocks.
std::vector<uint8_t> writeSubFile(const MapFileSpec& spec, size_t subFileIndex, MapFileLayout::SubFile& layout)
{
    // The grid is the base-zoom tile range of the map's bounding box; width and height clamp to 0
    // when the range is inverted, leaving no blocks.
    const SubFileSpec& sub = spec.subFiles[subFileIndex];
    const uint8_t base = sub.baseZoom;
    const int64_t left = MercatorProjection::longitudeToTileX(spec.minLongitude, base);
    const int64_t right = MercatorProjection::longitudeToTileX(spec.maxLongitude, base);
    const int64_t top = MercatorProjection::latitudeToTileY(spec.maxLatitude, base);
    const int64_t bottom = MercatorProjection::latitudeToTileY(spec.minLatitude, base);
    const int64_t width = std::max<int64_t>(0, right - left + 1);
    const int64_t height = std::max<int64_t>(0, bottom - top + 1);
    // One zoom-table row for each zoom level from minZoom to maxZoom, and at least one row.
    const int rows = std::max(1, sub.maxZoom - sub.minZoom + 1);
    layout.blocksWidth = width;
    layout.blocksHeight = height;
    layout.boundaryTileLeft = left;
    layout.boundaryTileTop = top;

    // Which objects go into which block, each list in zoom-table order.
    const size_t blockCount = static_cast<size_t>(width * height);
    std::vector<std::vector<std::pair<int, size_t>>> blockPois(blockCount);
    std::vector<std::vector<std::pair<int, size_t>>> blockWays(blockCount);
    // Maps an object's minZoom to its zoom-table row, with levels at or below sub.minZoom going to
    // row 0. For sub-file zooms 12 to 14, minZoom 13 gives row 1 and minZoom 5 gives row 0.
    auto rowOf = [&](uint8_t minZoom) { return std::max<int>(minZoom, sub.minZoom) - sub.minZoom; };
    for (size_t i = 0; i < spec.pois.size(); ++i) {
        const PoiSpec& poi = spec.pois[i];
        // Objects that appear only above this sub-file's maxZoom are left out.
        if (poi.minZoom > sub.maxZoom) {
            continue;
        }
        // A POI goes only into the block holding its position; positions outside the grid are
        // dropped.
        const int64_t x = MercatorProjection::longitudeToTileX(poi.position.longitude, base) - left;
        const int64_t y = MercatorProjection::latitudeToTileY(poi.position.latitude, base) - top;
        if (x >= 0 && x < width && y >= 0 && y < height) {
            blockPois[static_cast<size_t>(y * width + x)].emplace_back(rowOf(poi.minZoom), i);
        }
    }
    for (size_t i = 0; i < spec.ways.size(); ++i) {
        const WaySpec& way = spec.ways[i];
        const Extent extent = extentOf(way);
        // A way with points goes into every block that its extent's tile range overlaps, clipped
        // to the grid.
        if (way.minZoom > sub.maxZoom || extent.empty()) {
            continue;
        }
        const TileRange range = tilesOf(extent, base);
        for (int64_t y = std::max(range.top, top); y <= std::min(range.bottom, bottom); ++y) {
            for (int64_t x = std::max(range.left, left); x <= std::min(range.right, right); ++x) {
                blockWays[static_cast<size_t>((y - top) * width + (x - left))].emplace_back(rowOf(way.minZoom), i);
            }
        }
    }

    std::vector<std::vector<uint8_t>> blocks(blockCount);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const size_t b = static_cast<size_t>(y * width + x);
            auto& pois = blockPois[b];
            auto& ways = blockWays[b];
            // The stable sort by row keeps spec order within a row and lines the objects up with
            // the zoom table's counts for each row.
            std::stable_sort(pois.begin(), pois.end(),
                             [](const auto& a, const auto& c) { return a.first < c.first; });
            std::stable_sort(ways.begin(), ways.end(),
                             [](const auto& a, const auto& c) { return a.first < c.first; });
            std::vector<uint8_t>& block = blocks[b];
            const int64_t tileX = left + x;
            const int64_t tileY = top + y;
            // A block with no objects stays zero bytes unless writeEmptyBlocks is set; it still
            // gets an index entry pointing where the next block begins.
            if (!pois.empty() || !ways.empty() || spec.writeEmptyBlocks) {
                const Corner corner{MapFileWriter::toMicrodegrees(MercatorProjection::tileYToLatitude(tileY, base)),
                                    MapFileWriter::toMicrodegrees(MercatorProjection::tileXToLongitude(tileX, base))};
                if (spec.debugFile) {
                    MapFileWriter::appendSignature(
                        block, "###TileStart" + std::to_string(tileX) + "," + std::to_string(tileY), 32);
                }
                // Zoom table: for each row, the POI count then the way count, each as an unsigned
                // varint.
                for (int row = 0; row < rows; ++row) {
                    const auto count = [row](const std::vector<std::pair<int, size_t>>& list) {
                        return static_cast<uint32_t>(std::count_if(
                            list.begin(), list.end(), [row](const auto& entry) { return entry.first == row; }));
                    };
                    MapFileWriter::appendUnsignedVarint(block, count(pois));
                    MapFileWriter::appendUnsignedVarint(block, count(ways));
                }
                // POIs are encoded first so that their total byte length can precede them; ways
                // follow with no such total.
                std::vector<uint8_t> poiBytes;
                for (const auto& entry : pois) {
                    appendPoi(poiBytes, spec.pois[entry.second], corner, spec.debugFile, entry.second);
                }
                MapFileWriter::appendUnsignedVarint(block, static_cast<uint32_t>(poiBytes.size()));
                block.insert(block.end(), poiBytes.begin(), poiBytes.end());
                for (const auto& entry : ways) {
                    const WaySpec& way = spec.ways[entry.second];
                    // An override mask is used unchanged in every block; otherwise the mask is
                    // computed for each block from the way's extent.
                    const uint16_t mask = way.subTileMask ? *way.subTileMask
                                                          : subTileMaskOf(extentOf(way), base, tileX, tileY);
                    appendWay(block, way, corner, mask, spec.debugFile, entry.second);
                }
            }
            // The hook sees every block, empty ones included, before offsets are assigned, so a
            // block it resizes still gets correct offsets below.
            if (spec.blockHook) {
                spec.blockHook(subFileIndex, tileX, tileY, block);
            }
        }
    }

    // Index: an optional 16-byte signature, then one 5-byte big-endian entry per block, row by
    // row, holding the water flag in bit 39 and the block's offset from the sub-file start.
    // Example: with no debug signature and a 2x1 grid, the index is 10 bytes, the first block is
    // at 10, and the second at 10 plus the first block's size.
    std::vector<uint8_t> out;
    if (spec.debugFile) {
        MapFileWriter::appendSignature(out, "+++IndexStart", 16);
    }
    const int64_t indexStart = static_cast<int64_t>(out.size());
    int64_t offset = indexStart + 5 * static_cast<int64_t>(blockCount);
    // The index space is reserved as zeros and filled in below.
    out.resize(static_cast<size_t>(offset), 0);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const size_t b = static_cast<size_t>(y * width + x);
            // allWater marks every block; otherwise waterTiles is looked up by absolute tile
            // coordinates.
            const bool water = sub.allWater || sub.waterTiles.count({left + x, top + y}) != 0;
            const uint64_t entry = (water ? (uint64_t(1) << 39) : 0) | static_cast<uint64_t>(offset);
            uint8_t* p = out.data() + indexStart + 5 * static_cast<int64_t>(b);
            for (int i = 0; i < 5; ++i) {
                p[i] = static_cast<uint8_t>(entry >> (8 * (4 - i)));
            }
            // Block offsets are relative to the sub-file here; write later adds the sub-file's
            // start.
            layout.blocks.push_back({left + x, top + y, offset, static_cast<int64_t>(blocks[b].size())});
            offset += static_cast<int64_t>(blocks[b].size());
        }
    }
    for (const auto& block : blocks) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace

// One data block holding a single coordinate block.
WaySpec WaySpec::line(std::vector<MapCore::GeoPoint> points, std::vector<int32_t> tagIds)
{
    WaySpec way;
    way.dataBlocks = {{std::move(points)}};
    way.tagIds = std::move(tagIds);
    return way;
}

// One sub-file; all other fields keep their defaults.
MapFileSpec MapFileSpec::simple(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude,
                                uint8_t baseZoom, uint8_t minZoom, uint8_t maxZoom)
{
    MapFileSpec spec;
    spec.minLatitude = minLatitude;
    spec.minLongitude = minLongitude;
    spec.maxLatitude = maxLatitude;
    spec.maxLongitude = maxLongitude;
    SubFileSpec sub;
    sub.baseZoom = baseZoom;
    sub.minZoom = minZoom;
    sub.maxZoom = maxZoom;
    spec.subFiles.push_back(sub);
    return spec;
}

// Writes big-endian over existing bytes; at() throws std::out_of_range past the end.
void MapFileWriter::putLong(std::vector<uint8_t>& file, int64_t offset, int64_t value)
{
    for (int i = 0; i < 8; ++i) {
        file.at(static_cast<size_t>(offset + i)) = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * (7 - i)));
    }
}

void MapFileWriter::putInt(std::vector<uint8_t>& file, int64_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        file.at(static_cast<size_t>(offset + i)) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * (3 - i)));
    }
}

void MapFileWriter::putIndexEntry(std::vector<uint8_t>& file, int64_t offset, bool water, int64_t blockOffset)
{
    // The offset is masked to 39 bits so it cannot reach the water flag.
    const uint64_t entry = (water ? (uint64_t(1) << 39) : 0) | (static_cast<uint64_t>(blockOffset) & ((uint64_t(1) << 39) - 1));
    for (int i = 0; i < 5; ++i) {
        file.at(static_cast<size_t>(offset + i)) = static_cast<uint8_t>(entry >> (8 * (4 - i)));
    }
}

// Rounds to the nearest microdegree, so 12.3456789 becomes 12345679.
int32_t MapFileWriter::toMicrodegrees(double degrees)
{
    return static_cast<int32_t>(std::llround(degrees * 1000000.0));
}

// Seven bits per byte, low bits first, with 0x80 marking that more bytes follow; 300 becomes 0xAC
// 0x02.
void MapFileWriter::appendUnsignedVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value > 0x7F) {
        out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// Sign and magnitude: the last byte carries six value bits and 0x40 as the sign, so -5 becomes
// 0x45 and 100 becomes 0xE4 0x00. Negating through unsigned arithmetic also covers INT32_MIN.
void MapFileWriter::appendSignedVarint(std::vector<uint8_t>& out, int32_t value)
{
    const bool negative = value < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    while (magnitude > 0x3F) {
        out.push_back(static_cast<uint8_t>((magnitude & 0x7F) | 0x80));
        magnitude >>= 7;
    }
    out.push_back(static_cast<uint8_t>(magnitude | (negative ? 0x40 : 0)));
}

void MapFileWriter::appendShort(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void MapFileWriter::appendInt(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
}

void MapFileWriter::appendLong(std::vector<uint8_t>& out, int64_t value)
{
    for (int i = 7; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }
}

void MapFileWriter::appendText(std::vector<uint8_t>& out, const std::string& text)
{
    // The length counts bytes, not characters.
    appendUnsignedVarint(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void MapFileWriter::appendSignature(std::vector<uint8_t>& out, const std::string& text, size_t length)
{
    std::string padded = text.substr(0, length);
    padded.resize(length, ' ');
    out.insert(out.end(), padded.begin(), padded.end());
}

// The header body is built first because its length is written ahead of it. The file size and
// sub-file entries start as zero placeholders and are patched once the sub-files are placed.
std::vector<uint8_t> MapFileWriter::write(const MapFileSpec& spec, MapFileLayout* layout)
{
    MapFileLayout localLayout;
    MapFileLayout& out = layout != nullptr ? *layout : localLayout;
    // Resets the caller's layout so no earlier content stays in it.
    out = MapFileLayout();

    std::vector<uint8_t> body; // everything after the remaining header size
    appendInt(body, spec.fileVersion);
    const size_t fileSizeAt = body.size();
    appendLong(body, 0);
    appendLong(body, spec.mapDate);
    const size_t boundingBoxAt = body.size();
    appendInt(body, toMicrodegrees(spec.minLatitude));
    appendInt(body, toMicrodegrees(spec.minLongitude));
    appendInt(body, toMicrodegrees(spec.maxLatitude));
    appendInt(body, toMicrodegrees(spec.maxLongitude));
    appendShort(body, static_cast<uint16_t>(spec.tilePixelSize));
    appendText(body, spec.projection);

    // Either form sets the start position flag; the microdegree pair takes precedence when both
    // are set.
    const bool hasStartPosition = spec.startPosition || spec.startPositionMicrodegrees;
    uint8_t flags = 0;
    if (spec.debugFile) {
        flags |= 0x80;
    }
    if (hasStartPosition) {
        flags |= 0x40;
    }
    if (spec.startZoomLevel) {
        flags |= 0x20;
    }
    if (spec.languagePreference) {
        flags |= 0x10;
    }
    if (spec.comment) {
        flags |= 0x08;
    }
    if (spec.createdBy) {
        flags |= 0x04;
    }
    // An override replaces only this byte; the optional fields below are still written according
    // to their own presence.
    body.push_back(spec.flags ? *spec.flags : flags);
    if (spec.startPositionMicrodegrees) {
        appendInt(body, spec.startPositionMicrodegrees->first);
        appendInt(body, spec.startPositionMicrodegrees->second);
    } else if (spec.startPosition) {
        appendInt(body, toMicrodegrees(spec.startPosition->latitude));
        appendInt(body, toMicrodegrees(spec.startPosition->longitude));
    }
    if (spec.startZoomLevel) {
        body.push_back(*spec.startZoomLevel);
    }
    if (spec.languagePreference) {
        appendText(body, *spec.languagePreference);
    }
    if (spec.comment) {
        appendText(body, *spec.comment);
    }
    if (spec.createdBy) {
        appendText(body, *spec.createdBy);
    }
    // The POI tag table, then the way tag table, each as a 2-byte count followed by the strings.
    for (const auto* table : {&spec.poiTags, &spec.wayTags}) {
        appendShort(body, static_cast<uint16_t>(table->size()));
        for (const auto& tag : *table) {
            appendText(body, tag);
        }
    }
    // The override changes only the count byte; an entry is still written for every element of
    // subFiles.
    body.push_back(spec.numberOfSubFilesField ? *spec.numberOfSubFilesField
                                              : static_cast<uint8_t>(spec.subFiles.size()));
    std::vector<size_t> entryAt;
    for (const auto& sub : spec.subFiles) {
        body.push_back(sub.baseZoom);
        body.push_back(sub.minZoom);
        body.push_back(sub.maxZoom);
        // Records where the two 8-byte placeholders of this entry start.
        entryAt.push_back(body.size());
        appendLong(body, 0);
        appendLong(body, 0);
    }

    std::vector<uint8_t> file(spec.magic.begin(), spec.magic.end());
    // Counts the bytes after this int, from the file version to the last sub-file entry.
    appendInt(file, spec.remainingHeaderSize ? *spec.remainingHeaderSize : static_cast<int32_t>(body.size()));
    const size_t bodyAt = file.size();
    file.insert(file.end(), body.begin(), body.end());
    // Includes the magic and the 4-byte length.
    out.headerSize = static_cast<int64_t>(file.size());
    out.fileSizeOffset = static_cast<int64_t>(bodyAt + fileSizeAt);
    out.boundingBoxOffset = static_cast<int64_t>(bodyAt + boundingBoxAt);

    for (size_t i = 0; i < spec.subFiles.size(); ++i) {
        MapFileLayout::SubFile subLayout;
        std::vector<uint8_t> data = writeSubFile(spec, i, subLayout);
        const int64_t start = static_cast<int64_t>(file.size());
        subLayout.startAddress = start;
        // In debug files the index follows the 16-byte signature.
        subLayout.indexStartAddress = start + (spec.debugFile ? 16 : 0);
        subLayout.size = static_cast<int64_t>(data.size());
        for (auto& block : subLayout.blocks) {
            block.offset += start;
        }
        subLayout.headerEntryOffset = static_cast<int64_t>(bodyAt + entryAt[i]);
        // Overrides go into the header only; the layout keeps the real start and size.
        putLong(file, subLayout.headerEntryOffset,
                spec.subFiles[i].startAddress ? *spec.subFiles[i].startAddress : start);
        putLong(file, subLayout.headerEntryOffset + 8,
                spec.subFiles[i].size ? *spec.subFiles[i].size : static_cast<int64_t>(data.size()));
        file.insert(file.end(), data.begin(), data.end());
        out.subFiles.push_back(std::move(subLayout));
    }
    // Patched last so that it covers every sub-file.
    putLong(file, out.fileSizeOffset, spec.fileSize ? *spec.fileSize : static_cast<int64_t>(file.size()));
    return file;
}

// Returns false when opening fails, when fewer bytes are written than expected, or when closing
// fails.
bool MapFileWriter::writeToFile(const MapFileSpec& spec, const std::string& path, MapFileLayout* layout)
{
    const std::vector<uint8_t> bytes = write(spec, layout);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string testOutputPath(const std::string& name)
{
    // TESSELIN_TEST_OUTPUT_DIR comes from the build; the mkdir results are ignored, so folders
    // that already exist are accepted.
    const std::string folder = TESSELIN_TEST_OUTPUT_DIR;
    ::mkdir(folder.c_str(), 0755);
    const std::string mapreaderFolder = folder + "/mapreader";
    ::mkdir(mapreaderFolder.c_str(), 0755);
    return mapreaderFolder + "/" + name;
}

} // namespace TesselinTest
