#pragma once

#include "core/GeoPoint.h"
#include "core/TesselinFileInterface.h"
#include "core/Tile.h"
#include "mapreader/BlockCache.h"
#include "mapreader/FileOpenResult.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/PoiWayBundle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapReader {

class IndexCache;
class MapFileHeader;
class MapFileInfo;
class QueryParameters;
class ReadBuffer;
class SubFileParameter;

// The reader of map files: opens a file, checks its header and answers which points
// of interest and ways a tile holds. Used by one thread at a time; no locks.
class MapDatabase {
public:
    static const std::string TAG_KEY_NAME;
    static const std::string TAG_KEY_HOUSE_NUMBER;
    static const std::string TAG_KEY_REF;
    static const std::string TAG_KEY_ELE;

    // Blocks above this size are skipped.
    static constexpr int32_t MAXIMUM_BLOCK_SIZE = 2500000;
    // The per-object limits of the format. The zoom table's count also bounds the ways
    // one block decodes into: each data block of a way becomes a way of its own and takes
    // some six bytes, so one way could otherwise make hundreds of thousands. Real blocks
    // decode into at most 7,376 ways, and real ways have at most 5 data blocks.
    static constexpr int32_t MAXIMUM_ZOOM_TABLE_OBJECTS = 65536;
    // The text that reading one tile may copy: each tag of the header's tables is copied
    // into every object that names it, a way's tags and name into each of its data blocks,
    // and names, house numbers and refs come from the blocks. A block of a few KB naming
    // one long text thousands of times would otherwise cost gigabytes, and so would a tile
    // over thousands of small blocks that each name it a few times. Tiles of real and of
    // dense generated maps copy at most 368 KB; the densest real block (280 KB) copies
    // 172 KB, so a block of the largest size would copy some 1.5 MB at that rate, and this
    // is ten times that. A block that would pass it is left out as a damaged one is, and
    // so are the tile's further blocks that copy text.
    static constexpr size_t MAXIMUM_TILE_TEXT_BYTES = 16 * 1024 * 1024;
    static constexpr int32_t MAXIMUM_NUMBER_OF_WAY_COORDINATE_BLOCKS = 32767;
    static constexpr int32_t MAXIMUM_NUMBER_OF_WAY_NODES = 8192;
    static constexpr int32_t SIGNATURE_LENGTH_BLOCK = 32;
    static constexpr int32_t SIGNATURE_LENGTH_POI = 32;
    static constexpr int32_t SIGNATURE_LENGTH_WAY = 32;

    // One row of a block's zoom table: objects that exist at that zoom level.
    struct ZoomTableRow {
        int32_t pois;
        int32_t ways;
    };

    MapDatabase();
    ~MapDatabase();
    MapDatabase(const MapDatabase&) = delete;
    MapDatabase& operator=(const MapDatabase&) = delete;

    // Takes the file over (an opened file; null is reported as unreadable), reads and
    // checks its header. On failure the file is closed and the result says why.
    std::shared_ptr<FileOpenResult> openFile(TesselinFileInterface* file);
    void closeFile();
    bool hasOpenFile() const { return m_file != nullptr; }

    // The header's description of the open file; null when none is open.
    std::shared_ptr<MapFileInfo> getMapFileInfo() const;
    // Where to centre a newly opened map: the file's start position, or the centre
    // of its area when it has none; (0, 0) without a file.
    MapCore::GeoPoint getStartPoint() const;
    // The file's start zoom level (8 when it has none); 0 without a file.
    uint8_t getStartZoomLevel() const;

    // The sub-file that answers queries at a zoom level (clamped to the levels the
    // file serves); null when none does or no file is open.
    std::shared_ptr<SubFileParameter> getSubFileParameter(uint8_t zoomLevel) const;

    // The points of interest and ways of the tile, with the water flag; null when no
    // file is open, no sub-file serves the zoom level or a block of the tile cannot
    // be read (a result is never partial). The result is the caller's to read for as
    // long as it holds it; once every holder has let it go, a later query reuses its
    // memory, so a caller that keeps objects keeps copies of them.
    std::shared_ptr<MapReadResult> readMapData(const MapCore::Tile& tile);
    // The same, except that points of interest outside the area and ways that lie
    // wholly outside it may be left out (the order of the others is kept): a renderer
    // that draws nothing of them is spared copying them. Tiles more than two zoom levels
    // finer than their sub-file share one decoded block part, which holds far more than
    // one such tile needs.
    std::shared_ptr<MapReadResult> readMapData(const MapCore::Tile& tile, const MapCore::BoundingBox& area);
    // The same again, except that the objects of the shared block parts are not copied:
    // the result lists them in place and keeps their blocks (see MapReadResult::shared),
    // for a renderer that reads each object once while it holds the result.
    std::shared_ptr<MapReadResult> readSharedMapData(const MapCore::Tile& tile, const MapCore::BoundingBox& area);

    // Bytes that the decoded blocks shared by neighbouring fine tiles may take; 0
    // decodes every tile's block anew.
    void setBlockCacheCapacity(size_t bytes) { m_blockCache.setCapacity(bytes); }
    const BlockCache& getBlockCache() const { return m_blockCache; }

    // Block decoding, from the read buffer at its position (readMapData fills it and
    // sets the block origin). Each returns false (or null) when the block is to be
    // rejected or no file is open; the list operations append, and may leave a part
    // of a rejected block's objects behind.
    std::shared_ptr<PoiWayBundle> processBlock(QueryParameters& parameters,
                                               const std::shared_ptr<SubFileParameter>& subFileParameter);
    bool processBlockSignature();
    bool readZoomTable(const std::shared_ptr<SubFileParameter>& subFileParameter, std::vector<ZoomTableRow>& table);
    bool processPOIs(int count, std::vector<PointOfInterest>& pois);
    bool processWays(QueryParameters& parameters, int count, std::vector<Way>& ways);
    bool processWayDataBlock(bool doubleDeltaEncoding, std::vector<std::vector<MapCore::GeoPoint>>& coordinateBlocks);
    bool decodeWayNodesSingleDelta(std::vector<MapCore::GeoPoint>& points);
    bool decodeWayNodesDoubleDelta(std::vector<MapCore::GeoPoint>& points);
    MapCore::GeoPoint readOptionalLabelPosition(bool present);
    int32_t readOptionalWayDataBlocksByte(bool present);

    // Sets the top-left corner of the block being decoded.
    void setBlockOrigin(double latitude, double longitude);
    ReadBuffer* getReadBuffer() const { return m_readBuffer.get(); }

    // The last debug signatures read (debug files only).
    const std::string& getSignatureBlock() const { return m_signatureBlock; }
    const std::string& getSignaturePoi() const { return m_signaturePoi; }
    const std::string& getSignatureWay() const { return m_signatureWay; }

    // Latitude of the top edge and longitude of the left edge of the block being
    // decoded.
    double tileLatitude = 0.0;
    double tileLongitude = 0.0;

private:
    // `sharedSubTile`: the query tile is finer than the sub-tiles of the block grid, so
    // its neighbours read the same objects.
    // `share`: the objects of cached block parts are listed in place, not copied.
    std::shared_ptr<MapReadResult> processBlocks(QueryParameters& parameters,
                                                 const std::shared_ptr<SubFileParameter>& subFileParameter,
                                                 bool sharedSubTile, const MapCore::BoundingBox* area, bool share);
    std::shared_ptr<MapReadResult> query(const MapCore::Tile& tile, const MapCore::BoundingBox* area, bool share);
    // Decodes the block in the read buffer and appends its objects; a rejected block
    // appends nothing.
    bool decodeBlock(QueryParameters& parameters, const std::shared_ptr<SubFileParameter>& subFileParameter,
                     std::vector<PointOfInterest>& pois, std::vector<Way>& ways);
    bool decodeBlockContents(QueryParameters& parameters, const std::shared_ptr<SubFileParameter>& subFileParameter,
                             std::vector<PointOfInterest>& pois, std::vector<Way>& ways);
    // Reads `count` tag numbers (at most 15) and checks them against the table size.
    bool readTagIds(int count, size_t tableSize, int32_t* tagIds);
    // Counts text the tile being read copies; false (and nothing counted) when that would
    // pass its budget.
    bool chargeText(size_t bytes);
    // Sets the object's tags: the table's tags by number, then room for the named ones
    // that follow. Assigned over the list's old tags, whose texts keep their storage.
    // False, with nothing copied, when the texts would pass the tile's budget.
    bool setTags(const std::vector<MapCore::Tag>& table, const int32_t* tagIds, int count, size_t extra,
                 std::vector<MapCore::Tag>& tags);
    // Sets a tag read from the block: its key from the given text, its value from the
    // buffer; false when its text passes the tile's budget.
    bool readTextTag(const std::string& key, MapCore::Tag& tag);
    bool isDebugFile() const { return m_debugFile; }
    // Where a way of the buffered block lies: the position of its sub-tile mask, the size
    // of its data from there, and the mask.
    struct WayEntry {
        int32_t start;
        int32_t size;
        int32_t mask;
    };
    // The ways of one block at one zoom level, so that the block's other sub-tiles find
    // their ways without walking past all the others again.
    struct WayDirectory {
        int64_t blockStart = 0;
        int64_t blockSize = -1; // -1: empty
        int32_t queryZoomLevel = 0;
        int32_t firstWay = 0;
        std::vector<WayEntry> entries;
    };
    // The ways of the block in the buffer: through a directory of an earlier walk when
    // there is one, otherwise walked (and recorded when the query filters by sub-tile).
    bool processWaysOfBlock(QueryParameters& parameters, int count, std::vector<Way>& ways);
    // processWays, recording where each way lies when `directory` is given; `consistent`
    // turns false when a decoded way does not end where its size says.
    bool walkWays(QueryParameters& parameters, int count, std::vector<Way>& ways, std::vector<WayEntry>* directory,
                  bool* consistent);
    bool processKnownWays(QueryParameters& parameters, const std::vector<WayEntry>& entries, std::vector<Way>& ways);
    // Decodes the way whose special byte is at the read position.
    bool decodeWayBody(std::vector<Way>& ways);
    // Fills the list with `count` nodes.
    bool decodeWayNodes(bool doubleDeltaEncoding, size_t count, std::vector<MapCore::GeoPoint>& points);

    // The result of the last query, to be filled again once its callers have let it go.
    std::shared_ptr<MapReadResult> newResult();
    // Appends an object to the list, one that an earlier result held when there is one:
    // its lists keep their storage, so overwriting them needs no allocation.
    Way& nextWay(std::vector<Way>& ways);
    PointOfInterest& nextPoi(std::vector<PointOfInterest>& pois);
    // Drops the objects from `size` on, keeping them for later objects.
    void truncateWays(std::vector<Way>& ways, size_t size);
    void truncatePois(std::vector<PointOfInterest>& pois, size_t size);
    void appendCopies(const PoiWayBundle& contents, std::vector<PointOfInterest>& pois, std::vector<Way>& ways,
                      const MapCore::BoundingBox* area);
    // Where an object of a sharing query lies: in a cached block part, or at this position
    // of the result's own list.
    template <class Object> struct Place {
        const Object* shared;
        size_t own;
    };
    // appendCopies for a sharing query: the objects are listed in place.
    void appendShared(const std::shared_ptr<const PoiWayBundle>& contents, MapReadResult& result,
                      const MapCore::BoundingBox* area);
    // Lists the objects of the result's own list from `from` on.
    template <class Object>
    static void appendOwn(const std::vector<Object>& own, size_t from, std::vector<Place<Object>>& places);
    // Turns the places into the result's shared lists, once its own lists stay as they are.
    template <class Object>
    static void resolve(const std::vector<Place<Object>>& places, const std::vector<Object>& own,
                        std::vector<const Object*>& shared);
    // Moves the decoded objects from the given sizes on into the block cache, computing
    // where the ways lie; false (and nothing moved) when the cache would not keep them.
    bool moveIntoCache(const BlockCache::Key& key, std::vector<PointOfInterest>& pois, size_t poisFrom,
                       std::vector<Way>& ways, size_t waysFrom);

    std::shared_ptr<IndexCache> m_indexCache;
    int64_t m_fileSize = 0;
    std::shared_ptr<TesselinFileInterface> m_file;
    std::shared_ptr<MapFileHeader> m_header;
    std::shared_ptr<ReadBuffer> m_readBuffer;
    std::string m_signatureBlock;
    std::string m_signaturePoi;
    std::string m_signatureWay;

    // The block corner in whole microdegrees. Nodes are summed in integers from here
    // and turned into degrees once each, so a node exactly on a map edge (180°) stays
    // there instead of drifting past it by rounding.
    int64_t m_tileLatitudeE6 = 0;
    int64_t m_tileLongitudeE6 = 0;
    bool m_debugFile = false;
    // Where the block in the read buffer lies in the file; size -1 when the buffer
    // holds no whole block.
    int64_t m_bufferedBlockStart = 0;
    int64_t m_bufferedBlockSize = -1;
    std::vector<ZoomTableRow> m_zoomTable;
    // The text copied for the tile being read, and the ways made of the block being
    // decoded, against their budgets.
    size_t m_tileTextBytes = 0;
    int32_t m_blockWays = 0;

    BlockCache m_blockCache;
    std::array<WayDirectory, 8> m_wayDirectories;
    size_t m_nextWayDirectory = 0;
    std::shared_ptr<MapReadResult> m_lastResult;
    std::vector<Way> m_spareWays;
    std::vector<PointOfInterest> m_sparePois;
    std::vector<Place<PointOfInterest>> m_poiPlaces;
    std::vector<Place<Way>> m_wayPlaces;
};

} // namespace MapReader
