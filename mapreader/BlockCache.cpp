/*
 * Keeps decoded blocks in a list ordered by recent use, bounded both by an estimate of their heap
 * bytes and by an entry count. find moves a hit to the front, which get and share both go through;
 * put drops any entry with the same key, evicts from the back until the new one fits, then pushes
 * it to the front. The estimate counts the container capacities of the held objects, or, for
 * acceptsCopies, the sizes a copy would get, so a caller can ask before copying.
 */
#include "mapreader/BlockCache.h"

#include <string>
#include <utility>

namespace MapReader {

namespace {

// How the bytes of a list are counted: what it holds now, or what a copy of it would
// hold (a copy takes as much room as its contents need, no more).
enum class Held { AS_IS, COPIED };

size_t heldSize(size_t size, size_t capacity, Held held)
{
    return held == Held::COPIED ? size : capacity;
}

// A text's own heap bytes: short texts live inside the string object.
size_t textBytes(const std::string& text, Held held)
{
    const size_t size = heldSize(text.size(), text.capacity(), held);
    // Heap bytes count only when the text is longer than what an empty string holds inline, plus
    // one for the terminating zero. For example, with an inline capacity of 15, a 20-character
    // text counts 21 bytes and a 10-character one counts 0.
    return size > std::string().capacity() ? size + 1 : 0;
}

size_t tagBytes(const std::vector<MapCore::Tag>& tags, Held held)
{
    size_t bytes = heldSize(tags.size(), tags.capacity(), held) * sizeof(MapCore::Tag);
    for (const MapCore::Tag& tag : tags) {
        bytes += textBytes(tag.key, held) + textBytes(tag.value, held);
    }
    return bytes;
}

// The heap bytes of an object beyond the object itself.
size_t ownBytes(const PointOfInterest& poi, Held held)
{
    return tagBytes(poi.tags, held);
}

size_t ownBytes(const Way& way, Held held)
{
    // A way's points are a list of lists: the outer list's slots and each inner list's points are
    // counted separately.
    size_t bytes = tagBytes(way.tags, held)
        + heldSize(way.geoPoints.size(), way.geoPoints.capacity(), held) * sizeof(std::vector<MapCore::GeoPoint>);
    for (const auto& block : way.geoPoints) {
        bytes += heldSize(block.size(), block.capacity(), held) * sizeof(MapCore::GeoPoint);
    }
    return bytes;
}

} // namespace

BlockCache::BlockCache(size_t capacityBytes) : m_capacityBytes(capacityBytes) {}

BlockCache::Entry* BlockCache::find(const Key& key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // splice relinks the node to the front without copying the entry, so pointers into its
            // contents stay valid.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return &m_entries.front();
        }
    }
    return nullptr;
}

const PoiWayBundle* BlockCache::get(const Key& key)
{
    const Entry* entry = find(key);
    return entry != nullptr ? entry->contents.get() : nullptr;
}

std::shared_ptr<const PoiWayBundle> BlockCache::share(const Key& key)
{
    const Entry* entry = find(key);
    // The caller gets its own reference, so the bundle outlives its eviction from the cache.
    return entry != nullptr ? entry->contents : nullptr;
}

void BlockCache::put(const Key& key, PoiWayBundle contents)
{
    // The entry's own size is charged too, so even an empty bundle takes room.
    const size_t bytes = estimateBytes(contents) + sizeof(Entry);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // The old entry is removed first, so a key is held at most once and its bytes are not
            // counted twice. It stays removed even when the new contents turn out too large.
            m_bytes -= it->bytes;
            m_entries.erase(it);
            break;
        }
    }
    if (bytes > m_capacityBytes) {
        return;
    }
    // Frees room for the new entry in both bytes and count; the subtraction cannot wrap, since
    // bytes is at most the capacity here.
    evictTo(m_capacityBytes - bytes, MAXIMUM_ENTRIES - 1);
    m_entries.push_front(Entry{key, std::make_shared<const PoiWayBundle>(std::move(contents)), bytes});
    m_bytes += bytes;
}

bool BlockCache::accepts(const PoiWayBundle& contents) const
{
    return estimateBytes(contents) + sizeof(Entry) <= m_capacityBytes;
}

bool BlockCache::acceptsCopies(const std::vector<PointOfInterest>& pois, size_t poisFrom,
                               const std::vector<Way>& ways, size_t waysFrom) const
{
    // A start past the end would underflow the counts below, so it is refused.
    if (poisFrom > pois.size() || waysFrom > ways.size()) {
        return false;
    }
    size_t bytes = sizeof(Entry) + (pois.size() - poisFrom) * sizeof(PointOfInterest)
        + (ways.size() - waysFrom) * sizeof(Way);
    // Adding stops once the capacity is passed, since the answer is then already no.
    for (size_t i = poisFrom; i < pois.size() && bytes <= m_capacityBytes; ++i) {
        bytes += ownBytes(pois[i], Held::COPIED);
    }
    for (size_t i = waysFrom; i < ways.size() && bytes <= m_capacityBytes; ++i) {
        bytes += ownBytes(ways[i], Held::COPIED);
    }
    return bytes <= m_capacityBytes;
}

void BlockCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void BlockCache::setCapacity(size_t capacityBytes)
{
    m_capacityBytes = capacityBytes;
    // Shrinking evicts the least recently used entries at once; a capacity of 0 empties the cache.
    evictTo(capacityBytes, MAXIMUM_ENTRIES);
}

void BlockCache::evictTo(size_t capacityBytes, size_t entries)
{
    // Drops from the back, the least recently used, until both limits hold.
    while (!m_entries.empty() && (m_bytes > capacityBytes || m_entries.size() > entries)) {
        m_bytes -= m_entries.back().bytes;
        m_entries.pop_back();
    }
}

size_t BlockCache::estimateBytes(const PoiWayBundle& contents)
{
    // Capacities rather than sizes are used, because reserved but unused slots are held as well.
    size_t bytes = contents.pois.capacity() * sizeof(PointOfInterest) + contents.ways.capacity() * sizeof(Way)
        + contents.wayExtents.capacity() * sizeof(MapCore::BoundingBox);
    for (const PointOfInterest& poi : contents.pois) {
        bytes += ownBytes(poi, Held::AS_IS);
    }
    for (const Way& way : contents.ways) {
        bytes += ownBytes(way, Held::AS_IS);
    }
    return bytes;
}

} // namespace MapReader
