/*
 * Maps tile positions to tile files on disk in an LRU map and unlinks a file when the last entry
 * for its position leaves. Keys are ordered by zoom, x, y and then hash, so the entries of one
 * position sit next to each other and findPosition finds them with one lower_bound. Files that
 * fail to unlink on eviction are kept in a list and tried again when the map is destroyed.
 */
#include "mapview/JobFileMap.h"

#include "mapview/EldestEntry.h"
#include "renderer/MapGeneratorJob.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <tuple>
#include <unistd.h>

namespace MapGenerator {

TileFileKey TileFileKey::of(const MapGeneratorJob& job)
{
    TileFileKey key;
    key.hash = job.hashCodeValue;
    // A job without a tile keeps the key's default position and differs from others by hash only.
    if (job.tile) {
        key.tileX = job.tile->tileX;
        key.tileY = job.tile->tileY;
        key.zoomLevel = job.tile->zoomLevel;
    }
    return key;
}

bool TileFileKey::operator<(const TileFileKey& other) const
{
    return std::tie(zoomLevel, tileX, tileY, hash) < std::tie(other.zoomLevel, other.tileX, other.tileY, other.hash);
}

JobFileMap::JobFileMap(int maxEntries) : LruCacheTemplate(maxEntries) {}

JobFileMap::~JobFileMap()
{
    for (const std::string& path : undeletedFiles) {
        ::unlink(path.c_str());
    }
}

std::map<TileFileKey, std::string>::const_iterator JobFileMap::findPosition(const TileFileKey& key) const
{
    TileFileKey first = key;
    // The smallest hash sorts first among the keys of this position, so lower_bound lands on the
    // first of them if there is one.
    first.hash = std::numeric_limits<int32_t>::min();
    const auto it = entries.lower_bound(first);
    return it != entries.end() && it->first.samePosition(key) ? it : entries.end();
}

void JobFileMap::putTile(const TileFileKey& key, const std::string& path)
{
    const auto existing = findPosition(key);
    // A position keeps one entry: a key with another hash replaces the old one, and the same hash
    // is simply put again.
    if (existing != entries.end() && existing->first.hash != key.hash) {
        eraseKey(existing->first);
    }
    put(key, path);
}

void JobFileMap::eraseKey(const TileFileKey key)
{
    entries.erase(key);
    // The key is removed from the insertion order as well as from entries; this scan is linear in
    // the queue.
    insertionQueue.erase(std::remove(insertionQueue.begin(), insertionQueue.end(), key), insertionQueue.end());
}

bool JobFileMap::removeEldestEntry()
{
    const auto eldest = EldestEntry::takeOverCapacity(*this);
    if (!eldest) {
        return false;
    }
    const auto& [key, path] = *eldest;
    // File names follow the position; another entry of it would still need the file.
    if (findPosition(key) == entries.end() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // A file that is already gone (ENOENT) counts as deleted; any other failure is retried in
        // the destructor.
        undeletedFiles.push_back(path);
    }
    return true;
}

void JobFileMap::deleteAllFiles() const
{
    for (const auto& entry : entriesByHash()) {
        ::unlink(entry.second.c_str());
    }
}

std::vector<std::pair<TileFileKey, std::string>> JobFileMap::entriesByHash() const
{
    std::vector<std::pair<TileFileKey, std::string>> sorted(entries.begin(), entries.end());
    // The sort is stable, so entries with equal hashes keep their key order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first.hash < b.first.hash; });
    return sorted;
}

} // namespace MapGenerator
