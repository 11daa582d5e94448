/*
 * Tests that LRUCache evicts strictly by insertion order: get does not move a key, a put of a
 * present key keeps the old value but moves the key to the back of insertionQueue, and eviction
 * goes through the virtual removeEldestEntry, which a subclass can override to observe it.
 */
#include "core/LRUCache.h"

#include <gtest/gtest.h>

#include <string>

using MapCore::LRUCache;

TEST(LruCache, EvictsInInsertionOrder)
{
    LRUCache<std::string, int> cache(2);
    cache.put("a", 1);
    cache.put("b", 2);
    cache.put("c", 3);
    EXPECT_EQ(cache.get("a"), nullptr);
    EXPECT_EQ(*cache.get("b"), 2);
    EXPECT_EQ(*cache.get("c"), 3);
    EXPECT_EQ(cache.insertionQueue, (std::deque<std::string>{"b", "c"}));
}

TEST(LruCache, AHitDoesNotRefresh)
{
    LRUCache<std::string, int> cache(2);
    cache.put("a", 1);
    cache.put("b", 2);
    ASSERT_NE(cache.get("a"), nullptr);
    cache.put("c", 3);
    EXPECT_EQ(cache.get("a"), nullptr);
    EXPECT_NE(cache.get("b"), nullptr);
}

TEST(LruCache, PutOfPresentKeyKeepsValueAndMovesKeyBack)
{
    LRUCache<std::string, int> cache(2);
    cache.put("a", 1);
    cache.put("b", 2);
    cache.put("a", 10);
    EXPECT_EQ(*cache.get("a"), 1);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.insertionQueue, (std::deque<std::string>{"b", "a"}));
    // Two entries at capacity two are not over the limit, so nothing is removed.
    EXPECT_FALSE(cache.removeEldestEntry());
    cache.put("c", 3);
    EXPECT_EQ(cache.get("b"), nullptr);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_TRUE(cache.insertionQueue.empty());
}

namespace {
// Capacity is one, so each put after the first evicts once: five puts give four evictions.
struct Counting : LRUCache<int, int> {
    Counting() : LRUCache<int, int>(1) {}
    bool removeEldestEntry() override
    {
        const bool removed = LRUCache<int, int>::removeEldestEntry();
        evicted += removed ? 1 : 0;
        return removed;
    }
    int evicted = 0;
};
} // namespace

TEST(LruCache, SubclassesSeeEveryEviction)
{
    Counting cache;
    for (int i = 0; i < 5; ++i) {
        cache.put(i, i);
    }
    EXPECT_EQ(cache.evicted, 4);
    EXPECT_EQ(cache.size(), 1u);
}
