#pragma once

#include "mapreader/PoiWayBundle.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace MapReader {

class SubFileParameter;

// Decoded blocks for the tiles that share them. A tile more than two zoom levels finer
// than its sub-file's grid lies inside one sixteenth of one block, and so do its
// neighbours: they all get the same points of interest and ways, which are decoded once
// and then copied or shared from here. Bounded by an estimate of the bytes held; the
// eldest unused block goes first. Belongs to one map database, which empties it when the
// map changes; no locks.
class BlockCache {
public:
    // What selects a block's decoded objects: the block, the zoom level that chose the
    // row of its zoom table, and the sub-tile mask that filters its ways. The sub-file is
    // compared by identity: the cache is emptied before its file's header goes.
    struct Key {
        const SubFileParameter* subFile = nullptr;
        int64_t blockNumber = 0;
        int32_t queryZoomLevel = 0;
        int32_t tileBitmask = 0;

        bool operator==(const Key& other) const
        {
            return subFile == other.subFile && blockNumber == other.blockNumber
                && queryZoomLevel == other.queryZoomLevel && tileBitmask == other.tileBitmask;
        }
    };

    // Enough for the sub-tiles of a full-screen view of a dense town with room for a
    // zoom step.
    static constexpr size_t DEFAULT_CAPACITY_BYTES = 24 * 1024 * 1024;
    static constexpr size_t MAXIMUM_ENTRIES = 64;

    explicit BlockCache(size_t capacityBytes = DEFAULT_CAPACITY_BYTES);

    // The block's objects, now the most recently used; null when not held. Valid until
    // the next put or clear.
    const PoiWayBundle* get(const Key& key);
    // The same, kept alive by the caller for as long as it holds them, whatever the
    // cache does meanwhile.
    std::shared_ptr<const PoiWayBundle> share(const Key& key);
    // Keeps a block's objects. A block larger than the whole capacity is not kept.
    void put(const Key& key, PoiWayBundle contents);
    // Whether put would keep these objects.
    bool accepts(const PoiWayBundle& contents) const;
    // Whether put would keep copies of the objects from the given positions on, asked
    // before they are copied.
    bool acceptsCopies(const std::vector<PointOfInterest>& pois, size_t poisFrom, const std::vector<Way>& ways,
                       size_t waysFrom) const;
    void clear();

    // 0 keeps nothing.
    void setCapacity(size_t capacityBytes);
    size_t getCapacity() const { return m_capacityBytes; }
    size_t size() const { return m_entries.size(); }
    size_t sizeInBytes() const { return m_bytes; }

    // The heap bytes that decoded objects take, as far as their containers tell.
    static size_t estimateBytes(const PoiWayBundle& contents);

private:
    struct Entry {
        Key key;
        std::shared_ptr<const PoiWayBundle> contents;
        size_t bytes = 0;
    };

    // The entry, moved to the front; null when not held.
    Entry* find(const Key& key);

    void evictTo(size_t capacityBytes, size_t entries);

    // Most recently used first.
    std::list<Entry> m_entries;
    size_t m_bytes = 0;
    size_t m_capacityBytes;
};

} // namespace MapReader
