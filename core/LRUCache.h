/*
 * Another name for LruCacheTemplate with the same parameters; it adds only a constructor that
 * passes the capacity through.
 */
#pragma once

#include "core/LruCacheTemplate.h"

namespace MapCore {

template <typename Key, typename Value, typename Comparator = std::less<Key>>
class LRUCache : public LruCacheTemplate<Key, Value, Comparator> {
public:
    explicit LRUCache(int maxEntries) : LruCacheTemplate<Key, Value, Comparator>(maxEntries) {}
};

} // namespace MapCore
