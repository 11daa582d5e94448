#pragma once

#include "core/LruCacheTemplate.h"

#include <optional>
#include <utility>

namespace MapGenerator {

// Eviction shared by the tile caches' indexes, which act on what leaves them (a bitmap
// back to the pool, a tile file deleted).
class EldestEntry {
public:
    // When the cache is over its capacity, takes its eldest entry out and returns it;
    // otherwise nothing. A queue entry whose key already left the cache (one job
    // put twice leaves two) is stale and dropped on the way.
    template <typename Key, typename Value, typename Comparator>
    static std::optional<std::pair<Key, Value>> takeOverCapacity(
        MapCore::LruCacheTemplate<Key, Value, Comparator>& cache)
    {
        if (static_cast<long long>(cache.entries.size()) <= cache.capacity) {
            return std::nullopt;
        }
        auto& queue = cache.insertionQueue;
        while (!queue.empty() && cache.entries.find(queue.front()) == cache.entries.end()) {
            queue.pop_front();
        }
        if (queue.empty()) {
            return std::nullopt;
        }
        const auto eldest = cache.entries.find(queue.front());
        std::pair<Key, Value> taken(eldest->first, std::move(eldest->second));
        cache.entries.erase(eldest);
        queue.pop_front();
        return taken;
    }
};

} // namespace MapGenerator
