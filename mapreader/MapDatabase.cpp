#include "mapreader/MapDatabase.h"

#include "core/CNumbers.h"
#include "core/CoordinatesUtil.h"
#include "core/MercatorProjection.h"
#include "core/OnceNotice.h"
#include "mapreader/IndexCache.h"
#include "mapreader/MapFileHeader.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/OptionalFields.h"
#include "mapreader/QueryCalculations.h"
#include "mapreader/QueryParameters.h"
#include "mapreader/ReadBuffer.h"
#include "mapreader/SubFileParameter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <new>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MapReader {

const std::string MapDatabase::TAG_KEY_NAME = "name";
const std::string MapDatabase::TAG_KEY_HOUSE_NUMBER = "addr:housenumber";
const std::string MapDatabase::TAG_KEY_REF = "ref";
const std::string MapDatabase::TAG_KEY_ELE = "ele";

namespace {

// Whether a query for the area may leave out some of a decoded block part's objects:
// only where it knows where each of the part's ways lies.
bool filtersByArea(const PoiWayBundle& contents, const MapCore::BoundingBox* area)
{
    return area != nullptr && contents.wayExtents.size() == contents.ways.size();
}

// Calls the functions for the points of interest in the area and the ways whose extent
// reaches into it (both in degrees), in their order; for all of them where the query
// does not filter.
template <class PoiFunction, class WayFunction>
void forEachInArea(const PoiWayBundle& contents, const MapCore::BoundingBox* area, PoiFunction&& onPoi,
                   WayFunction&& onWay)
{
    const bool filtered = filtersByArea(contents, area);
    for (const PointOfInterest& poi : contents.pois) {
        if (!filtered || area->contains(poi.position)) {
            onPoi(poi);
        }
    }
    for (size_t i = 0; i < contents.ways.size(); ++i) {
        if (filtered) {
            const MapCore::BoundingBox& extent = contents.wayExtents[i];
            if (extent.maxLatitude < area->minLatitude || extent.minLatitude > area->maxLatitude
                || extent.maxLongitude < area->minLongitude || extent.minLongitude > area->maxLongitude) {
                continue;
            }
        }
        onWay(contents.ways[i]);
    }
}

const char SIGNATURE_BLOCK_START[] = "###TileStart";
const char SIGNATURE_POI_START[] = "***POIStart";
const char SIGNATURE_WAY_START[] = "---WayStart";

// Bit 39 of an index entry: the block lies entirely in water.
const int64_t BITMASK_INDEX_WATER = int64_t(1) << 39;
// Bits 0 to 38: the block's offset in its sub-file.
const int64_t BITMASK_INDEX_OFFSET = BITMASK_INDEX_WATER - 1;

const uint8_t POI_FEATURE_NAME = 0x80;
const uint8_t POI_FEATURE_HOUSE_NUMBER = 0x40;
const uint8_t POI_FEATURE_ELEVATION = 0x20;
const uint8_t WAY_FEATURE_NAME = 0x80;
const uint8_t WAY_FEATURE_HOUSE_NUMBER = 0x40;
const uint8_t WAY_FEATURE_REF = 0x20;
const uint8_t WAY_FEATURE_LABEL_POSITION = 0x10;
const uint8_t WAY_FEATURE_DATA_BLOCKS_BYTE = 0x08;
const uint8_t WAY_FEATURE_DOUBLE_DELTA_ENCODING = 0x04;

const double MICRODEGREES = MapCore::CoordinatesUtil::CONVERSION_FACTOR;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A point from whole microdegrees, with the range rule of geographic points: a
// coordinate outside its range is stored as 0. Compared in integers, which is exact,
// and inline, since it runs for every node.
inline MapCore::GeoPoint pointFromMicrodegrees(int64_t latitude, int64_t longitude)
{
    constexpr int64_t LATITUDE_LIMIT = 90000000;
    constexpr int64_t LONGITUDE_LIMIT = 180000000;
    MapCore::GeoPoint point;
#if defined(__SSE2__)
    // Both quotients from one division instruction, each lane rounded as a scalar
    // division is: the divisions are what decoding a node costs most.
    alignas(16) double quotients[2];
    _mm_store_pd(quotients, _mm_div_pd(_mm_set_pd(static_cast<double>(longitude), static_cast<double>(latitude)),
                                       _mm_set1_pd(MICRODEGREES)));
    if (latitude >= -LATITUDE_LIMIT && latitude <= LATITUDE_LIMIT) {
        point.latitude = quotients[0];
    }
    if (longitude >= -LONGITUDE_LIMIT && longitude <= LONGITUDE_LIMIT) {
        point.longitude = quotients[1];
    }
#else
    if (latitude >= -LATITUDE_LIMIT && latitude <= LATITUDE_LIMIT) {
        point.latitude = static_cast<double>(latitude) / MICRODEGREES;
    }
    if (longitude >= -LONGITUDE_LIMIT && longitude <= LONGITUDE_LIMIT) {
        point.longitude = static_cast<double>(longitude) / MICRODEGREES;
    }
#endif
    return point;
}

// Each limit that leaves blocks out is said once in the life of the process: a map
// that passes it usually does so in many blocks.
MapCore::OnceNotice textLimitNotice("map file");
MapCore::OnceNotice wayLimitNotice("map file");
MapCore::OnceNotice memoryLimitNotice("map file");

// Makes room for `extra` more elements without giving up geometric growth.
template <typename T>
void reserveMore(std::vector<T>& list, size_t extra)
{
    const size_t needed = list.size() + extra;
    if (needed > list.capacity()) {
        list.reserve(std::max(needed, 2 * list.capacity()));
    }
}

// Objects of earlier results kept for their storage, up to these counts: more than a
// dense tile holds, few enough that one huge low-zoom tile does not stay in memory.
const size_t MAXIMUM_SPARE_WAYS = 16384;
const size_t MAXIMUM_SPARE_POIS = 4096;

// Moves the objects from `size` on into the spares (as many as they take) and drops
// them from the list.
template <typename T>
void moveTail(std::vector<T>& list, size_t size, std::vector<T>& spares, size_t maximumSpares)
{
    for (size_t i = size; i < list.size() && spares.size() < maximumSpares; ++i) {
        spares.push_back(std::move(list[i]));
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
}

template <typename T>
T& nextObject(std::vector<T>& list, std::vector<T>& spares)
{
    if (spares.empty()) {
        return list.emplace_back();
    }
    list.push_back(std::move(spares.back()));
    spares.pop_back();
    return list.back();
}

} // namespace

MapDatabase::MapDatabase() = default;

MapDatabase::~MapDatabase()
{
    closeFile();
}

std::shared_ptr<FileOpenResult> MapDatabase::openFile(TesselinFileInterface* file)
{
    closeFile();
    if (file == nullptr) {
        return std::make_shared<FileOpenResult>("reading magic byte has failed");
    }
    m_file.reset(file);
    m_bufferedBlockSize = -1;
    m_fileSize = m_file->getFileSize();
    m_file->setFilePosition(0);
    m_readBuffer = std::make_shared<ReadBuffer>(m_file);
    m_header = std::make_shared<MapFileHeader>();
    std::shared_ptr<FileOpenResult> result = m_header->readHeader(*m_readBuffer, m_fileSize);
    if (!result->isSuccess()) {
        closeFile();
        return result;
    }
    m_debugFile = m_header->getMapFileInfo()->debugFile;
    return FileOpenResult::SUCCESS;
}

void MapDatabase::closeFile()
{
    m_header.reset();
    if (m_indexCache) {
        m_indexCache->destroy();
        m_indexCache.reset();
    }
    if (m_file) {
        m_file->closeFile();
        m_file.reset();
    }
    m_readBuffer.reset();
    m_bufferedBlockSize = -1;
    // Decoded blocks belong to the map they came from; the spare objects are mere
    // storage, but a closed map has no more use for it.
    m_blockCache.clear();
    for (WayDirectory& directory : m_wayDirectories) {
        directory.blockSize = -1;
        directory.entries = std::vector<WayEntry>();
    }
    m_lastResult.reset();
    m_spareWays = std::vector<Way>();
    m_sparePois = std::vector<PointOfInterest>();
}

std::shared_ptr<MapReadResult> MapDatabase::newResult()
{
    if (m_lastResult && m_lastResult.use_count() == 1) {
        // The last holder may have let it go on another thread: what it did with the
        // objects is over before they are overwritten.
        std::atomic_thread_fence(std::memory_order_acquire);
        // Usually every spare has been used again: the result's objects then become the
        // spares in one swap.
        if (m_sparePois.empty()) {
            m_sparePois.swap(m_lastResult->pointOfInterests);
            if (m_sparePois.size() > MAXIMUM_SPARE_POIS) {
                m_sparePois.resize(MAXIMUM_SPARE_POIS);
            }
        } else {
            truncatePois(m_lastResult->pointOfInterests, 0);
        }
        if (m_spareWays.empty()) {
            m_spareWays.swap(m_lastResult->ways);
            if (m_spareWays.size() > MAXIMUM_SPARE_WAYS) {
                m_spareWays.resize(MAXIMUM_SPARE_WAYS);
            }
        } else {
            truncateWays(m_lastResult->ways, 0);
        }
        if (m_lastResult->ways.capacity() > MAXIMUM_SPARE_WAYS) {
            m_lastResult->ways.shrink_to_fit();
        }
        if (m_lastResult->pointOfInterests.capacity() > MAXIMUM_SPARE_POIS) {
            m_lastResult->pointOfInterests.shrink_to_fit();
        }
        m_lastResult->isWater = false;
        m_lastResult->shared = false;
        m_lastResult->sharedPois.clear();
        m_lastResult->sharedWays.clear();
        m_lastResult->sharedBlocks.clear();
    } else {
        m_lastResult = std::make_shared<MapReadResult>();
    }
    return m_lastResult;
}

Way& MapDatabase::nextWay(std::vector<Way>& ways)
{
    return nextObject(ways, m_spareWays);
}

PointOfInterest& MapDatabase::nextPoi(std::vector<PointOfInterest>& pois)
{
    return nextObject(pois, m_sparePois);
}

void MapDatabase::truncateWays(std::vector<Way>& ways, size_t size)
{
    moveTail(ways, size, m_spareWays, MAXIMUM_SPARE_WAYS);
}

void MapDatabase::truncatePois(std::vector<PointOfInterest>& pois, size_t size)
{
    moveTail(pois, size, m_sparePois, MAXIMUM_SPARE_POIS);
}

void MapDatabase::appendCopies(const PoiWayBundle& contents, std::vector<PointOfInterest>& pois,
                               std::vector<Way>& ways, const MapCore::BoundingBox* area)
{
    const bool all = !filtersByArea(contents, area);
    reserveMore(pois, all ? contents.pois.size() : 0);
    reserveMore(ways, all ? contents.ways.size() : 0);
    forEachInArea(
        contents, area, [&](const PointOfInterest& poi) { nextPoi(pois) = poi; },
        [&](const Way& way) { nextWay(ways) = way; });
}

void MapDatabase::appendShared(const std::shared_ptr<const PoiWayBundle>& contents, MapReadResult& result,
                               const MapCore::BoundingBox* area)
{
    const size_t poisBefore = m_poiPlaces.size();
    const size_t waysBefore = m_wayPlaces.size();
    forEachInArea(
        *contents, area,
        [this](const PointOfInterest& poi) { m_poiPlaces.push_back(Place<PointOfInterest>{&poi, 0}); },
        [this](const Way& way) { m_wayPlaces.push_back(Place<Way>{&way, 0}); });
    if (m_poiPlaces.size() > poisBefore || m_wayPlaces.size() > waysBefore) {
        result.sharedBlocks.push_back(contents);
    }
}

template <class Object>
void MapDatabase::appendOwn(const std::vector<Object>& own, size_t from, std::vector<Place<Object>>& places)
{
    for (size_t i = from; i < own.size(); ++i) {
        places.push_back(Place<Object>{nullptr, i});
    }
}

template <class Object>
void MapDatabase::resolve(const std::vector<Place<Object>>& places, const std::vector<Object>& own,
                          std::vector<const Object*>& shared)
{
    shared.reserve(places.size());
    for (const Place<Object>& place : places) {
        shared.push_back(place.shared != nullptr ? place.shared : &own[place.own]);
    }
}

bool MapDatabase::moveIntoCache(const BlockCache::Key& key, std::vector<PointOfInterest>& pois, size_t poisFrom,
                                std::vector<Way>& ways, size_t waysFrom)
{
    PoiWayBundle bundle;
    bundle.pois.assign(std::make_move_iterator(pois.begin() + static_cast<std::ptrdiff_t>(poisFrom)),
                       std::make_move_iterator(pois.end()));
    bundle.ways.assign(std::make_move_iterator(ways.begin() + static_cast<std::ptrdiff_t>(waysFrom)),
                       std::make_move_iterator(ways.end()));
    bundle.wayExtents.reserve(bundle.ways.size());
    for (const Way& way : bundle.ways) {
        double minLatitude = HUGE_VAL;
        double minLongitude = HUGE_VAL;
        double maxLatitude = -HUGE_VAL;
        double maxLongitude = -HUGE_VAL;
        for (const auto& block : way.geoPoints) {
            for (const MapCore::GeoPoint& p : block) {
                minLatitude = std::min(minLatitude, p.latitude);
                maxLatitude = std::max(maxLatitude, p.latitude);
                minLongitude = std::min(minLongitude, p.longitude);
                maxLongitude = std::max(maxLongitude, p.longitude);
            }
        }
        bundle.wayExtents.emplace_back(minLatitude, minLongitude, maxLatitude, maxLongitude);
    }
    if (!m_blockCache.accepts(bundle)) {
        std::move(bundle.pois.begin(), bundle.pois.end(), pois.begin() + static_cast<std::ptrdiff_t>(poisFrom));
        std::move(bundle.ways.begin(), bundle.ways.end(), ways.begin() + static_cast<std::ptrdiff_t>(waysFrom));
        return false;
    }
    // The emptied objects go back to the spares, keeping what storage they still have.
    truncatePois(pois, poisFrom);
    truncateWays(ways, waysFrom);
    m_blockCache.put(key, std::move(bundle));
    return true;
}

std::shared_ptr<MapFileInfo> MapDatabase::getMapFileInfo() const
{
    return m_header ? m_header->getMapFileInfo() : nullptr;
}

MapCore::GeoPoint MapDatabase::getStartPoint() const
{
    const std::shared_ptr<MapFileInfo> info = getMapFileInfo();
    if (!info) {
        return MapCore::GeoPoint();
    }
    if (m_header->optionalFields && m_header->optionalFields->hasStartPosition) {
        return info->startPosition;
    }
    const MapCore::BoundingBox& box = *info->boundingBox;
    return MapCore::GeoPoint((box.minLatitude + box.maxLatitude) / 2.0, (box.minLongitude + box.maxLongitude) / 2.0);
}

uint8_t MapDatabase::getStartZoomLevel() const
{
    const std::shared_ptr<MapFileInfo> info = getMapFileInfo();
    return info ? info->startZoomLevel : 0;
}

std::shared_ptr<SubFileParameter> MapDatabase::getSubFileParameter(uint8_t zoomLevel) const
{
    if (!m_header || !m_header->getMapFileInfo()) {
        return nullptr;
    }
    return m_header->getSubFileParameter(m_header->getQueryZoomLevel(zoomLevel));
}

void MapDatabase::setBlockOrigin(double latitude, double longitude)
{
    tileLatitude = latitude;
    tileLongitude = longitude;
    m_tileLatitudeE6 = std::llround(latitude * MICRODEGREES);
    m_tileLongitudeE6 = std::llround(longitude * MICRODEGREES);
}

std::shared_ptr<MapReadResult> MapDatabase::readMapData(const MapCore::Tile& tile)
{
    return query(tile, nullptr, false);
}

std::shared_ptr<MapReadResult> MapDatabase::readMapData(const MapCore::Tile& tile, const MapCore::BoundingBox& area)
{
    return query(tile, &area, false);
}

std::shared_ptr<MapReadResult> MapDatabase::readSharedMapData(const MapCore::Tile& tile,
                                                              const MapCore::BoundingBox& area)
{
    return query(tile, &area, true);
}

std::shared_ptr<MapReadResult> MapDatabase::query(const MapCore::Tile& tile, const MapCore::BoundingBox* area,
                                                  bool share)
{
    if (!m_file || !m_header || !m_header->getMapFileInfo() || !m_readBuffer) {
        return nullptr;
    }
    if (!m_indexCache) {
        m_indexCache = std::make_shared<IndexCache>(m_file, std::make_shared<IndexCache::Cache>(IndexCache::CAPACITY));
    }

    QueryParameters parameters;
    parameters.queryZoomLevel = m_header->getQueryZoomLevel(tile.zoomLevel);
    const std::shared_ptr<SubFileParameter> subFileParameter =
        m_header->getSubFileParameter(parameters.queryZoomLevel);
    if (!subFileParameter) {
        return nullptr;
    }
    // A grid whose index cannot fit into the file comes from a damaged header; it
    // could claim 2^40 blocks for one tile.
    if (!subFileParameter->hasPlausibleGrid(m_fileSize)) {
        return nullptr;
    }
    QueryCalculations::calculateBaseTiles(parameters, tile, *subFileParameter);
    QueryCalculations::calculateBlocks(parameters, *subFileParameter);
    // From two levels finer than the grid on, a tile covers at most one sub-tile of one
    // block, and so do its neighbours.
    const bool sharedSubTile =
        parameters.useTileBitmask && static_cast<int>(tile.zoomLevel) - subFileParameter->baseZoomLevel > 2;
    return processBlocks(parameters, subFileParameter, sharedSubTile, area, share);
}

std::shared_ptr<MapReadResult> MapDatabase::processBlocks(QueryParameters& parameters,
                                                          const std::shared_ptr<SubFileParameter>& subFile,
                                                          bool sharedSubTile, const MapCore::BoundingBox* area,
                                                          bool share)
{
    const std::shared_ptr<MapReadResult> result = newResult();
    m_poiPlaces.clear();
    m_wayPlaces.clear();
    m_tileTextBytes = 0;
    bool queryIsWater = true;
    bool queryReadWaterInfo = false;

    // The range is clipped to the grid, and readMapData only queries grids whose index
    // fits into the file: no tile makes this loop run over more blocks than the file
    // can index.
    for (int64_t row = parameters.fromBlockY; row <= parameters.toBlockY; ++row) {
        for (int64_t column = parameters.fromBlockX; column <= parameters.toBlockX; ++column) {
            const int64_t blockNumber = row * subFile->blocksWidth + column;
            const int64_t indexEntry = m_indexCache->getIndexEntry(subFile, blockNumber);

            if (queryIsWater) {
                queryReadWaterInfo = true;
                queryIsWater = (indexEntry & BITMASK_INDEX_WATER) != 0;
            }

            const int64_t blockPointer = indexEntry & BITMASK_INDEX_OFFSET;
            if (blockPointer < 1 || blockPointer > subFile->subFileSize) {
                return nullptr;
            }

            int64_t nextBlockPointer;
            if (blockNumber + 1 == subFile->numberOfBlocks) {
                nextBlockPointer = subFile->subFileSize;
            } else {
                nextBlockPointer = m_indexCache->getIndexEntry(subFile, blockNumber + 1) & BITMASK_INDEX_OFFSET;
                if (nextBlockPointer > subFile->subFileSize) {
                    return nullptr;
                }
            }

            // Offsets are 39 bits wide: the size is taken in 64 bits, where a 32-bit
            // difference could wrap a huge block into a small one.
            const int64_t blockSize = nextBlockPointer - blockPointer;
            if (blockSize < 0) {
                return nullptr;
            }
            if (blockSize == 0 || blockSize > MAXIMUM_BLOCK_SIZE) {
                continue;
            }
            // The whole block must lie inside the file.
            if (subFile->startAddress + blockPointer + blockSize > m_fileSize) {
                return nullptr;
            }
            BlockCache::Key key;
            if (sharedSubTile) {
                key = BlockCache::Key{subFile.get(), blockNumber, parameters.queryZoomLevel,
                                      parameters.queryTileBitmask};
                if (share) {
                    if (const auto cached = m_blockCache.share(key)) {
                        appendShared(cached, *result, area);
                        continue;
                    }
                } else if (const PoiWayBundle* cached = m_blockCache.get(key)) {
                    appendCopies(*cached, result->pointOfInterests, result->ways, area);
                    continue;
                }
            }
            // Neighbouring tiles finer than the base zoom share their block: a block
            // still in the buffer is read again from there.
            const int64_t blockStart = subFile->startAddress + blockPointer;
            if (blockStart == m_bufferedBlockStart && blockSize == m_bufferedBlockSize) {
                m_readBuffer->rewind();
            } else {
                m_bufferedBlockSize = -1;
                if (!m_file->setFilePosition(blockStart)
                    || !m_readBuffer->readFromFile(static_cast<int32_t>(blockSize))) {
                    return nullptr;
                }
                m_bufferedBlockStart = blockStart;
                m_bufferedBlockSize = blockSize;
            }

            setBlockOrigin(MapCore::MercatorProjection::tileYToLatitude(subFile->boundaryTileTop + row,
                                                                        subFile->baseZoomLevel),
                           MapCore::MercatorProjection::tileXToLongitude(subFile->boundaryTileLeft + column,
                                                                         subFile->baseZoomLevel));

            // A rejected block is skipped silently; the others are still delivered.
            const size_t poisBefore = result->pointOfInterests.size();
            const size_t waysBefore = result->ways.size();
            decodeBlock(parameters, subFile, result->pointOfInterests, result->ways);
            if (sharedSubTile && area != nullptr && m_blockCache.getCapacity() > 0
                && moveIntoCache(key, result->pointOfInterests, poisBefore, result->ways, waysBefore)) {
                if (share) {
                    if (const auto cached = m_blockCache.share(key)) {
                        appendShared(cached, *result, area);
                    }
                } else if (const PoiWayBundle* cached = m_blockCache.get(key)) {
                    appendCopies(*cached, result->pointOfInterests, result->ways, area);
                }
                continue;
            }
            if (share) {
                appendOwn(result->pointOfInterests, poisBefore, m_poiPlaces);
                appendOwn(result->ways, waysBefore, m_wayPlaces);
            }
            // Copied only when kept: a block larger than the cache would be copied in
            // full just to be dropped.
            if (sharedSubTile && m_blockCache.getCapacity() > 0
                && m_blockCache.acceptsCopies(result->pointOfInterests, poisBefore, result->ways, waysBefore)) {
                const auto& pois = result->pointOfInterests;
                const auto& ways = result->ways;
                m_blockCache.put(key, PoiWayBundle(std::vector<PointOfInterest>(
                                                       pois.begin() + static_cast<std::ptrdiff_t>(poisBefore), pois.end()),
                                                   std::vector<Way>(ways.begin() + static_cast<std::ptrdiff_t>(waysBefore),
                                                                    ways.end())));
            }
        }
    }

    result->isWater = queryIsWater && queryReadWaterInfo;
    if (share) {
        // The own lists stay as they are from here on.
        result->shared = true;
        resolve(m_poiPlaces, result->pointOfInterests, result->sharedPois);
        resolve(m_wayPlaces, result->ways, result->sharedWays);
    }
    return result;
}

std::shared_ptr<PoiWayBundle> MapDatabase::processBlock(QueryParameters& parameters,
                                                        const std::shared_ptr<SubFileParameter>& subFileParameter)
{
    if (!m_readBuffer || !m_header || !m_header->getMapFileInfo() || !subFileParameter) {
        return nullptr;
    }
    auto bundle = std::make_shared<PoiWayBundle>();
    m_tileTextBytes = 0;
    if (!decodeBlock(parameters, subFileParameter, bundle->pois, bundle->ways)) {
        return nullptr;
    }
    return bundle;
}

bool MapDatabase::decodeBlock(QueryParameters& parameters, const std::shared_ptr<SubFileParameter>& subFileParameter,
                              std::vector<PointOfInterest>& pois, std::vector<Way>& ways)
{
    const size_t poisBefore = pois.size();
    const size_t waysBefore = ways.size();
    m_blockWays = 0;
    try {
        if (decodeBlockContents(parameters, subFileParameter, pois, ways)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        // Within the budgets a block fits in memory; should it not, the block is lost,
        // not the program.
        memoryLimitNotice.give("a block that does not fit into memory is left out");
    }
    truncatePois(pois, poisBefore);
    truncateWays(ways, waysBefore);
    return false;
}

bool MapDatabase::decodeBlockContents(QueryParameters& parameters,
                                      const std::shared_ptr<SubFileParameter>& subFileParameter,
                                      std::vector<PointOfInterest>& pois, std::vector<Way>& ways)
{
    ReadBuffer& buffer = *m_readBuffer;
    if (isDebugFile() && !processBlockSignature()) {
        return false;
    }
    if (!readZoomTable(subFileParameter, m_zoomTable)) {
        return false;
    }
    const int64_t row = static_cast<int64_t>(parameters.queryZoomLevel) - subFileParameter->zoomLevelMin;
    if (row < 0 || row >= static_cast<int64_t>(m_zoomTable.size())) {
        return false;
    }
    const int32_t poisOnQueryZoomLevel = m_zoomTable[static_cast<size_t>(row)].pois;
    const int32_t waysOnQueryZoomLevel = m_zoomTable[static_cast<size_t>(row)].ways;

    const int32_t firstWayOffset = buffer.readUnsignedInt();
    if (buffer.hasError() || firstWayOffset < 0) {
        return false;
    }
    const int64_t firstWayPosition = static_cast<int64_t>(buffer.getBufferPosition()) + firstWayOffset;
    if (firstWayPosition > buffer.getBufferSize()) {
        return false;
    }

    if (!processPOIs(poisOnQueryZoomLevel, pois)) {
        return false;
    }
    // Points of interest of finer zoom levels lie between here and the first way.
    if (buffer.getBufferPosition() > firstWayPosition) {
        return false;
    }
    buffer.setBufferPosition(static_cast<int32_t>(firstWayPosition));
    return processWaysOfBlock(parameters, waysOnQueryZoomLevel, ways);
}

bool MapDatabase::processBlockSignature()
{
    if (!m_readBuffer) {
        return false;
    }
    ReadBuffer& buffer = *m_readBuffer;
    m_signatureBlock = buffer.readUTF8EncodedString(SIGNATURE_LENGTH_BLOCK);
    return !buffer.hasError() && startsWith(m_signatureBlock, SIGNATURE_BLOCK_START);
}

bool MapDatabase::readZoomTable(const std::shared_ptr<SubFileParameter>& subFileParameter,
                                std::vector<ZoomTableRow>& table)
{
    if (!m_readBuffer || !subFileParameter) {
        return false;
    }
    ReadBuffer& buffer = *m_readBuffer;
    const int rows = static_cast<int>(subFileParameter->zoomLevelMax) - subFileParameter->zoomLevelMin + 1;
    table.clear();
    if (rows < 1) {
        return false;
    }
    table.reserve(static_cast<size_t>(rows));
    // Summed in 64 bits and compared as unsigned: a huge count cannot wrap the sum
    // back below the limit.
    uint64_t cumulatedPois = 0;
    uint64_t cumulatedWays = 0;
    for (int i = 0; i < rows; ++i) {
        cumulatedPois += static_cast<uint32_t>(buffer.readUnsignedInt());
        cumulatedWays += static_cast<uint32_t>(buffer.readUnsignedInt());
        if (buffer.hasError() || cumulatedPois > static_cast<uint64_t>(MAXIMUM_ZOOM_TABLE_OBJECTS)
            || cumulatedWays > static_cast<uint64_t>(MAXIMUM_ZOOM_TABLE_OBJECTS)) {
            return false;
        }
        table.push_back({static_cast<int32_t>(cumulatedPois), static_cast<int32_t>(cumulatedWays)});
    }
    return true;
}

bool MapDatabase::readTagIds(int count, size_t tableSize, int32_t* tagIds)
{
    ReadBuffer& buffer = *m_readBuffer;
    for (int i = 0; i < count; ++i) {
        const int32_t tagId = buffer.readUnsignedInt();
        if (buffer.hasError() || tagId < 0 || static_cast<size_t>(tagId) >= tableSize) {
            return false;
        }
        tagIds[i] = tagId;
    }
    return true;
}

namespace {

// The number of the three text or number fields (bits 0x80, 0x40 and 0x20) present.
size_t namedFieldCount(uint8_t featureByte)
{
    return static_cast<size_t>(((featureByte >> 7) & 1) + ((featureByte >> 6) & 1) + ((featureByte >> 5) & 1));
}

size_t textBytes(const MapCore::Tag& tag)
{
    return tag.key.size() + tag.value.size();
}

} // namespace

bool MapDatabase::chargeText(size_t bytes)
{
    if (bytes > MAXIMUM_TILE_TEXT_BYTES - m_tileTextBytes) {
        textLimitNotice.give("blocks that would take a tile's text past "
                                           + std::to_string(MAXIMUM_TILE_TEXT_BYTES >> 20) + " MiB are left out");
        return false;
    }
    m_tileTextBytes += bytes;
    return true;
}

bool MapDatabase::setTags(const std::vector<MapCore::Tag>& table, const int32_t* tagIds, int count, size_t extra,
                          std::vector<MapCore::Tag>& tags)
{
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        bytes += textBytes(table[static_cast<size_t>(tagIds[i])]);
    }
    if (!chargeText(bytes)) {
        return false;
    }
    tags.resize(static_cast<size_t>(count) + extra);
    for (int i = 0; i < count; ++i) {
        tags[static_cast<size_t>(i)] = table[static_cast<size_t>(tagIds[i])];
    }
    return true;
}

bool MapDatabase::readTextTag(const std::string& key, MapCore::Tag& tag)
{
    // The text comes from the block itself, so reading it costs no more than its bytes;
    // it counts for the copies that follow.
    tag.key = key;
    m_readBuffer->assignUTF8EncodedString(tag.value);
    return chargeText(textBytes(tag));
}

bool MapDatabase::processPOIs(int count, std::vector<PointOfInterest>& pois)
{
    if (!m_readBuffer || !m_header || !m_header->getMapFileInfo()) {
        return false;
    }
    ReadBuffer& buffer = *m_readBuffer;
    const std::vector<MapCore::Tag>& poiTags = m_header->getMapFileInfo()->poiTags;
    // Every point of interest takes at least four bytes: do not trust the count.
    const int32_t remaining = buffer.getBufferSize() - buffer.getBufferPosition();
    reserveMore(pois, static_cast<size_t>(std::max(0, std::min(count, remaining / 4))));

    for (int i = 0; i < count; ++i) {
        if (isDebugFile()) {
            m_signaturePoi = buffer.readUTF8EncodedString(SIGNATURE_LENGTH_POI);
            if (buffer.hasError() || !startsWith(m_signaturePoi, SIGNATURE_POI_START)) {
                return false;
            }
        }

        const int32_t latitudeOffset = buffer.readSignedInt();
        const int32_t longitudeOffset = buffer.readSignedInt();

        const uint8_t specialByte = buffer.readByte();
        const uint8_t layer = static_cast<uint8_t>(specialByte >> 4);
        const int numberOfTags = specialByte & 0x0F;

        int32_t tagIds[15];
        if (!readTagIds(numberOfTags, poiTags.size(), tagIds)) {
            return false;
        }
        const uint8_t featureByte = buffer.readByte();

        // Built in place; a failure leaves it to the caller to drop.
        PointOfInterest& poi = nextPoi(pois);
        poi.layer = layer;
        if (!setTags(poiTags, tagIds, numberOfTags, namedFieldCount(featureByte), poi.tags)) {
            return false;
        }
        MapCore::Tag* tag = poi.tags.data() + numberOfTags;
        if ((featureByte & POI_FEATURE_NAME) != 0 && !readTextTag(TAG_KEY_NAME, *tag++)) {
            return false;
        }
        if ((featureByte & POI_FEATURE_HOUSE_NUMBER) != 0 && !readTextTag(TAG_KEY_HOUSE_NUMBER, *tag++)) {
            return false;
        }
        if ((featureByte & POI_FEATURE_ELEVATION) != 0) {
            tag->key = TAG_KEY_ELE;
            tag->value = MapCore::CNumbers::format("%d", buffer.readSignedInt());
        }
        if (buffer.hasError()) {
            return false;
        }

        poi.position = pointFromMicrodegrees(m_tileLatitudeE6 + latitudeOffset, m_tileLongitudeE6 + longitudeOffset);
    }
    return true;
}

bool MapDatabase::processWays(QueryParameters& parameters, int count, std::vector<Way>& ways)
{
    return walkWays(parameters, count, ways, nullptr, nullptr);
}

bool MapDatabase::walkWays(QueryParameters& parameters, int count, std::vector<Way>& ways,
                           std::vector<WayEntry>* directory, bool* consistent)
{
    if (!m_readBuffer || !m_header || !m_header->getMapFileInfo()) {
        return false;
    }
    ReadBuffer& buffer = *m_readBuffer;
    // Every way takes at least eight bytes: do not trust the count.
    const int32_t remaining = buffer.getBufferSize() - buffer.getBufferPosition();
    const size_t plausible = static_cast<size_t>(std::max(0, std::min(count, remaining / 8)));
    reserveMore(ways, plausible);
    if (directory != nullptr) {
        directory->clear();
        directory->reserve(plausible);
    }

    for (int i = 0; i < count; ++i) {
        if (isDebugFile()) {
            m_signatureWay = buffer.readUTF8EncodedString(SIGNATURE_LENGTH_WAY);
            if (buffer.hasError() || !startsWith(m_signatureWay, SIGNATURE_WAY_START)) {
                return false;
            }
        }

        const int32_t wayDataSize = buffer.readUnsignedInt();
        if (buffer.hasError() || wayDataSize < 0) {
            return false;
        }

        const int32_t wayDataStart = buffer.getBufferPosition();
        const int32_t subTileBitmap = buffer.readShort();
        if (buffer.hasError()) {
            return false;
        }
        const int64_t next = static_cast<int64_t>(wayDataStart) + wayDataSize;
        if (directory != nullptr) {
            directory->push_back(WayEntry{wayDataStart, wayDataSize, subTileBitmap});
        }
        if (parameters.useTileBitmask && (parameters.queryTileBitmask & subTileBitmap) == 0) {
            // The way misses the query's part of the block.
            if (next > buffer.getBufferSize()) {
                return false;
            }
            buffer.setBufferPosition(static_cast<int32_t>(next));
            continue;
        }
        if (!decodeWayBody(ways)) {
            return false;
        }
        // A way that does not end where its size says: the ways after it are found from
        // where it ended, not by the sizes.
        if (consistent != nullptr && buffer.getBufferPosition() != next) {
            *consistent = false;
        }
    }
    return true;
}

bool MapDatabase::processWaysOfBlock(QueryParameters& parameters, int count, std::vector<Way>& ways)
{
    // Only the finer tiles of a block read it again with other sub-tile masks; debug
    // files check the signatures of skipped ways too, so they are always walked.
    if (!parameters.useTileBitmask || isDebugFile() || m_bufferedBlockSize < 0 || count <= 0) {
        return processWays(parameters, count, ways);
    }
    const int32_t firstWay = m_readBuffer->getBufferPosition();
    for (WayDirectory& known : m_wayDirectories) {
        if (known.blockStart == m_bufferedBlockStart && known.blockSize == m_bufferedBlockSize
            && known.queryZoomLevel == parameters.queryZoomLevel && known.firstWay == firstWay
            && known.entries.size() == static_cast<size_t>(count)) {
            return processKnownWays(parameters, known.entries, ways);
        }
    }
    WayDirectory& directory = m_wayDirectories[m_nextWayDirectory];
    m_nextWayDirectory = (m_nextWayDirectory + 1) % m_wayDirectories.size();
    directory.blockSize = -1;
    bool consistent = true;
    const bool decoded = walkWays(parameters, count, ways, &directory.entries, &consistent);
    if (decoded && consistent) {
        directory.blockStart = m_bufferedBlockStart;
        directory.blockSize = m_bufferedBlockSize;
        directory.queryZoomLevel = parameters.queryZoomLevel;
        directory.firstWay = firstWay;
    } else {
        directory.entries.clear();
    }
    return decoded;
}

bool MapDatabase::processKnownWays(QueryParameters& parameters, const std::vector<WayEntry>& entries,
                                   std::vector<Way>& ways)
{
    ReadBuffer& buffer = *m_readBuffer;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        const WayEntry& entry = entries[i];
        if ((parameters.queryTileBitmask & entry.mask) == 0) {
            continue;
        }
        buffer.setBufferPosition(entry.start + 2);
        if (!decodeWayBody(ways)) {
            return false;
        }
        if (buffer.getBufferPosition() != entry.start + entry.size) {
            // As the walk does: the next way starts where this one ended.
            return processWays(parameters, static_cast<int>(count - i - 1), ways);
        }
    }
    return true;
}

bool MapDatabase::decodeWayBody(std::vector<Way>& ways)
{
    ReadBuffer& buffer = *m_readBuffer;
    const std::vector<MapCore::Tag>& wayTags = m_header->getMapFileInfo()->wayTags;
    const uint8_t specialByte = buffer.readByte();
    const int numberOfTags = specialByte & 0x0F;
    int32_t tagIds[15];
    if (!readTagIds(numberOfTags, wayTags.size(), tagIds)) {
        return false;
    }
    const uint8_t featureByte = buffer.readByte();

    // The way is built in place; a failure leaves it to the caller to drop.
    const size_t first = ways.size();
    Way& way = nextWay(ways);
    way.layer = static_cast<uint8_t>(specialByte >> 4);
    if (!setTags(wayTags, tagIds, numberOfTags, namedFieldCount(featureByte), way.tags)) {
        return false;
    }
    MapCore::Tag* tag = way.tags.data() + numberOfTags;
    if ((featureByte & WAY_FEATURE_NAME) != 0 && !readTextTag(TAG_KEY_NAME, *tag++)) {
        return false;
    }
    if ((featureByte & WAY_FEATURE_HOUSE_NUMBER) != 0 && !readTextTag(TAG_KEY_HOUSE_NUMBER, *tag++)) {
        return false;
    }
    if ((featureByte & WAY_FEATURE_REF) != 0 && !readTextTag(TAG_KEY_REF, *tag)) {
        return false;
    }
    way.labelPosition = readOptionalLabelPosition((featureByte & WAY_FEATURE_LABEL_POSITION) != 0);
    const int32_t wayDataBlocks = readOptionalWayDataBlocksByte((featureByte & WAY_FEATURE_DATA_BLOCKS_BYTE) != 0);
    if (buffer.hasError() || wayDataBlocks < 1) {
        return false;
    }
    if (wayDataBlocks > MAXIMUM_ZOOM_TABLE_OBJECTS - m_blockWays) {
        wayLimitNotice.give("blocks whose ways would make more than "
                                          + std::to_string(MAXIMUM_ZOOM_TABLE_OBJECTS) + " ways are left out");
        return false;
    }
    m_blockWays += wayDataBlocks;
    const bool doubleDelta = (featureByte & WAY_FEATURE_DOUBLE_DELTA_ENCODING) != 0;
    size_t tagText = 0;
    if (wayDataBlocks > 1) {
        for (const MapCore::Tag& copied : way.tags) {
            tagText += textBytes(copied);
        }
    }

    // Each way data block is a way of its own with the same tags, layer and label.
    for (int32_t block = 0; block < wayDataBlocks; ++block) {
        if (block > 0) {
            if (!chargeText(tagText)) {
                return false;
            }
            Way& copy = nextWay(ways);
            const Way& original = ways[first];
            copy.labelPosition = original.labelPosition;
            copy.layer = original.layer;
            copy.tags = original.tags;
        }
        if (!processWayDataBlock(doubleDelta, ways.back().geoPoints)) {
            return false;
        }
    }
    return true;
}

MapCore::GeoPoint MapDatabase::readOptionalLabelPosition(bool present)
{
    if (!present || !m_readBuffer) {
        return MapCore::GeoPoint();
    }
    ReadBuffer& buffer = *m_readBuffer;
    const int32_t latitudeOffset = buffer.readSignedInt();
    const int32_t longitudeOffset = buffer.readSignedInt();
    return pointFromMicrodegrees(m_tileLatitudeE6 + latitudeOffset, m_tileLongitudeE6 + longitudeOffset);
}

int32_t MapDatabase::readOptionalWayDataBlocksByte(bool present)
{
    if (!present) {
        return 1;
    }
    return m_readBuffer ? m_readBuffer->readUnsignedInt() : 0;
}

bool MapDatabase::processWayDataBlock(bool doubleDeltaEncoding,
                                      std::vector<std::vector<MapCore::GeoPoint>>& coordinateBlocks)
{
    if (!m_readBuffer) {
        return false;
    }
    ReadBuffer& buffer = *m_readBuffer;
    const int32_t numberOfCoordinateBlocks = buffer.readUnsignedInt();
    if (buffer.hasError() || numberOfCoordinateBlocks < 1
        || numberOfCoordinateBlocks > MAXIMUM_NUMBER_OF_WAY_COORDINATE_BLOCKS) {
        return false;
    }
    // Each coordinate block takes at least five bytes: do not trust the count.
    const int32_t remaining = buffer.getBufferSize() - buffer.getBufferPosition();
    coordinateBlocks.reserve(static_cast<size_t>(std::min(numberOfCoordinateBlocks, remaining / 5 + 1)));

    // The lists already there (of a recycled way) are filled again.
    const size_t blocks = static_cast<size_t>(numberOfCoordinateBlocks);
    for (size_t i = 0; i < blocks; ++i) {
        const int32_t numberOfWayNodes = buffer.readUnsignedInt();
        if (buffer.hasError() || numberOfWayNodes < 2 || numberOfWayNodes > MAXIMUM_NUMBER_OF_WAY_NODES) {
            return false;
        }
        if (i == coordinateBlocks.size()) {
            coordinateBlocks.emplace_back();
        }
        if (!decodeWayNodes(doubleDeltaEncoding, static_cast<size_t>(numberOfWayNodes), coordinateBlocks[i])) {
            return false;
        }
    }
    coordinateBlocks.resize(blocks);
    return true;
}

bool MapDatabase::decodeWayNodesSingleDelta(std::vector<MapCore::GeoPoint>& points)
{
    return decodeWayNodes(false, points.size(), points);
}

bool MapDatabase::decodeWayNodesDoubleDelta(std::vector<MapCore::GeoPoint>& points)
{
    return decodeWayNodes(true, points.size(), points);
}

bool MapDatabase::decodeWayNodes(bool doubleDeltaEncoding, size_t count, std::vector<MapCore::GeoPoint>& points)
{
    if (!m_readBuffer) {
        return false;
    }
    // Appended rather than resized and overwritten: every node is written once.
    points.clear();
    points.reserve(count);
    if (count == 0) {
        return true;
    }
    ReadBuffer& buffer = *m_readBuffer;
    if (!doubleDeltaEncoding) {
        // The first node is an offset from the block corner, every further one from the
        // node before it.
        int64_t latitude = m_tileLatitudeE6;
        int64_t longitude = m_tileLongitudeE6;
        return buffer.readSignedIntPairs(count, [&](int32_t latitudeDelta, int32_t longitudeDelta) {
            latitude += latitudeDelta;
            longitude += longitudeDelta;
            points.push_back(pointFromMicrodegrees(latitude, longitude));
        });
    }
    int64_t latitude = m_tileLatitudeE6 + buffer.readSignedInt();
    int64_t longitude = m_tileLongitudeE6 + buffer.readSignedInt();
    points.push_back(pointFromMicrodegrees(latitude, longitude));
    // Every further value changes the step from the node before.
    int64_t latitudeStep = 0;
    int64_t longitudeStep = 0;
    return buffer.readSignedIntPairs(count - 1, [&](int32_t latitudeChange, int32_t longitudeChange) {
        latitudeStep += latitudeChange;
        longitudeStep += longitudeChange;
        latitude += latitudeStep;
        longitude += longitudeStep;
        points.push_back(pointFromMicrodegrees(latitude, longitude));
    }) && !buffer.hasError();
}

} // namespace MapReader
