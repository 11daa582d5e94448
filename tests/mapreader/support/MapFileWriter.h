#pragma once

#include "core/GeoPoint.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TesselinTest {

// Coordinates are given in degrees and written as whole microdegrees (rounded).

// One point of interest.
struct PoiSpec {
    MapCore::GeoPoint position;
    uint8_t layer = 5;
    // Indexes into MapFileSpec::poiTags, written as they are (out-of-range ones too).
    std::vector<int32_t> tagIds;
    std::optional<std::string> name;
    std::optional<std::string> houseNumber;
    std::optional<int32_t> elevation;
    // The lowest zoom level at which the point exists.
    uint8_t minZoom = 0;
};

// One way. Each way data block becomes one decoded way; each holds one or more
// coordinate blocks (the outline first, then inner rings).
struct WaySpec {
    using CoordinateBlock = std::vector<MapCore::GeoPoint>;
    using WayDataBlock = std::vector<CoordinateBlock>;

    std::vector<WayDataBlock> dataBlocks;
    uint8_t layer = 5;
    // Indexes into MapFileSpec::wayTags, written as they are.
    std::vector<int32_t> tagIds;
    std::optional<std::string> name;
    std::optional<std::string> houseNumber;
    std::optional<std::string> ref;
    std::optional<MapCore::GeoPoint> labelPosition;
    bool doubleDeltaEncoding = false;
    uint8_t minZoom = 0;
    // The sub-tile mask; computed from the way's extent within each block when absent.
    std::optional<uint16_t> subTileMask;
    // The number of way data blocks as written; by default dataBlocks.size(), with the
    // field left out when that is 1.
    std::optional<int32_t> wayDataBlocksField;

    // A way of one coordinate block.
    static WaySpec line(std::vector<MapCore::GeoPoint> points, std::vector<int32_t> tagIds = {});
};

// One zoom interval of the map.
struct SubFileSpec {
    uint8_t baseZoom = 0;
    uint8_t minZoom = 0;
    uint8_t maxZoom = 0;
    // Blocks (tiles at the base zoom) flagged as water in the index.
    std::set<std::pair<int64_t, int64_t>> waterTiles;
    bool allWater = false;
    // Entry overrides, for broken headers.
    std::optional<int64_t> startAddress;
    std::optional<int64_t> size;
};

// Where the writer put things, for tests that damage a file on purpose.
struct MapFileLayout {
    struct Block {
        int64_t tileX = 0;
        int64_t tileY = 0;
        int64_t offset = 0; // absolute
        int64_t size = 0;
    };
    struct SubFile {
        int64_t startAddress = 0;
        int64_t indexStartAddress = 0;
        int64_t size = 0;
        int64_t blocksWidth = 0;
        int64_t blocksHeight = 0;
        int64_t boundaryTileLeft = 0;
        int64_t boundaryTileTop = 0;
        // Where the header holds this sub-file's start address (its size follows).
        int64_t headerEntryOffset = 0;
        std::vector<Block> blocks; // row by row
    };
    int64_t headerSize = 0; // bytes up to the first sub-file
    int64_t fileSizeOffset = 0;
    int64_t boundingBoxOffset = 0;
    std::vector<SubFile> subFiles;
};

// A whole map file: header fields (each can be overridden to any value, also an
// invalid one), tag tables, sub-files and the objects they hold.
struct MapFileSpec {
    std::string magic = "mapsforge binary OSM";
    std::optional<int32_t> remainingHeaderSize; // computed when absent
    int32_t fileVersion = 3;
    std::optional<int64_t> fileSize; // the real size when absent
    int64_t mapDate = 1335871456973LL;
    // Stored as given, in degrees.
    double minLatitude = 0.1;
    double minLongitude = 0.2;
    double maxLatitude = 0.3;
    double maxLongitude = 0.4;
    int32_t tilePixelSize = 256;
    std::string projection = "Mercator";

    std::optional<MapCore::GeoPoint> startPosition;
    // Written as is when the start position should hold out-of-range microdegrees.
    std::optional<std::pair<int32_t, int32_t>> startPositionMicrodegrees;
    std::optional<uint8_t> startZoomLevel;
    std::optional<std::string> languagePreference;
    std::optional<std::string> comment;
    std::optional<std::string> createdBy;
    bool debugFile = false;
    // Replaces the flag byte computed from the optional fields.
    std::optional<uint8_t> flags;

    std::vector<std::string> poiTags; // "key=value"
    std::vector<std::string> wayTags;

    std::vector<SubFileSpec> subFiles;
    // Replaces the number of sub-files in the header (the entries written stay).
    std::optional<uint8_t> numberOfSubFilesField;

    // Objects of the whole map. A sub-file holds those whose minZoom is at most its
    // maxZoom; each lies in every block that its extent touches.
    std::vector<PoiSpec> pois;
    std::vector<WaySpec> ways;

    // Called with each finished block's bytes (debug signature and all) before it is
    // placed, to damage or replace it.
    std::function<void(size_t subFile, int64_t tileX, int64_t tileY, std::vector<uint8_t>& block)> blockHook;
    // Empty blocks are written as size 0 by default; with this set they carry a zoom
    // table of zeros.
    bool writeEmptyBlocks = false;

    // A valid map of the given area with one sub-file.
    static MapFileSpec simple(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude,
                              uint8_t baseZoom, uint8_t minZoom, uint8_t maxZoom);
};

// Writes the binary map format, version 3.
class MapFileWriter {
public:
    static std::vector<uint8_t> write(const MapFileSpec& spec, MapFileLayout* layout = nullptr);
    static bool writeToFile(const MapFileSpec& spec, const std::string& path, MapFileLayout* layout = nullptr);

    // The encodings of the format, for tests that build bytes by hand.
    static void appendUnsignedVarint(std::vector<uint8_t>& out, uint32_t value);
    static void appendSignedVarint(std::vector<uint8_t>& out, int32_t value);
    static void appendShort(std::vector<uint8_t>& out, uint16_t value);
    static void appendInt(std::vector<uint8_t>& out, int32_t value);
    static void appendLong(std::vector<uint8_t>& out, int64_t value);
    static void appendText(std::vector<uint8_t>& out, const std::string& text);
    // A debug signature: the text padded with spaces (or cut) to `length` bytes.
    static void appendSignature(std::vector<uint8_t>& out, const std::string& text, size_t length);

    static int32_t toMicrodegrees(double degrees);

    // Overwrites bytes of a written file, for damaging it on purpose.
    static void putLong(std::vector<uint8_t>& file, int64_t offset, int64_t value);
    static void putInt(std::vector<uint8_t>& file, int64_t offset, int32_t value);
    // A 5-byte block index entry: the water flag and the block's offset in its sub-file.
    static void putIndexEntry(std::vector<uint8_t>& file, int64_t offset, bool water, int64_t blockOffset);
};

// A path below the tests' output folder (created when missing), for files a test
// writes and a person may look at.
std::string testOutputPath(const std::string& name);

} // namespace TesselinTest
