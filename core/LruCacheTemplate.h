#pragma once

#include <algorithm>
#include <deque>
#include <map>

namespace MapCore {

// A capacity-bounded cache that forgets its eldest entry. Entries are evicted in order
// of insertion, not of use: a hit does not refresh a key. The comparator decides which
// keys are one entry of the map; the queue tells keys apart by operator==.
template <typename Key, typename Value, typename Comparator = std::less<Key>>
class LruCacheTemplate {
public:
    explicit LruCacheTemplate(int maxEntries) : capacity(maxEntries) {}
    virtual ~LruCacheTemplate() = default;

    // Inserts the pair; an equivalent key already present keeps its old value. The key
    // moves to the back of the insertion queue and the eldest entry goes when the
    // cache is over capacity.
    void put(const Key& key, const Value& value)
    {
        entries.insert(std::make_pair(key, value));
        insertionQueue.erase(std::remove(insertionQueue.begin(), insertionQueue.end(), key), insertionQueue.end());
        insertionQueue.push_back(key);
        removeEldestEntry();
    }

    // The cached value, or nullptr.
    const Value* get(const Key& key) const
    {
        const auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }

    virtual bool removeEldestEntry()
    {
        if (static_cast<long long>(entries.size()) <= capacity || insertionQueue.empty()) {
            return false;
        }
        entries.erase(insertionQueue.front());
        insertionQueue.pop_front();
        return true;
    }

    void clear()
    {
        entries.clear();
        insertionQueue.clear();
    }

    size_t size() const { return entries.size(); }

    std::map<Key, Value, Comparator> entries;
    std::deque<Key> insertionQueue;
    int capacity;
};

} // namespace MapCore
