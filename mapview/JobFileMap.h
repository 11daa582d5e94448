#pragma once

#include "core/LruCacheTemplate.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MapGenerator {

class MapGeneratorJob;

// What the disk cache files a tile under: the job's hash and the tile's position. Jobs
// restored from the index file carry nothing but these, so the disk cache compares
// these alone. Ordered by position first, so the entry of a position is found without
// knowing its hash.
struct TileFileKey {
    int32_t hash = 0;
    int64_t tileX = 0;
    int64_t tileY = 0;
    uint8_t zoomLevel = 0;

    // The key of a job with a tile; a job without one gets the key of tile 0/0/0.
    static TileFileKey of(const MapGeneratorJob& job);

    bool samePosition(const TileFileKey& other) const
    {
        return tileX == other.tileX && tileY == other.tileY && zoomLevel == other.zoomLevel;
    }
    bool operator==(const TileFileKey& other) const { return hash == other.hash && samePosition(other); }
    bool operator<(const TileFileKey& other) const;
};

// The disk cache's index: the tile file's full path by key, oldest insertion evicted
// first. Evicting an entry deletes its tile file; files that cannot be deleted are
// tried once more when the index goes.
class JobFileMap : public MapCore::LruCacheTemplate<TileFileKey, std::string> {
public:
    explicit JobFileMap(int capacity);
    ~JobFileMap() override;
    JobFileMap(const JobFileMap&) = delete;
    JobFileMap& operator=(const JobFileMap&) = delete;

    // Files the key's tile under the path. A position has one entry: an entry of the
    // same position under another hash goes (its file is the same file and stays). Then
    // at most one eviction.
    void putTile(const TileFileKey& key, const std::string& path);
    // Forgets the key and its queue entries; the file stays. Takes a copy: callers pass
    // the key of the entry that goes.
    void eraseKey(TileFileKey key);
    // The entry of the position, whatever its hash, or entries.end().
    std::map<TileFileKey, std::string>::const_iterator findPosition(const TileFileKey& key) const;

    // At most one eviction per call; false when the index is within its capacity.
    bool removeEldestEntry() override;

    // Deletes the file of every entry, ignoring failures; the index stays as it is.
    void deleteAllFiles() const;
    // The entries in ascending order of hash: the order of the index file.
    std::vector<std::pair<TileFileKey, std::string>> entriesByHash() const;

    // Diagnostic hook; prints nothing.
    void printMap() const {}

    std::vector<std::string> undeletedFiles;
};

} // namespace MapGenerator
