#include "mapreader/BlockCache.h"

#include <string>
#include <utility>

namespace MapReader {

namespace {

// A text's own heap bytes: short texts live inside the string object.
size_t textBytes(const std::string& text)
{
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

size_t tagBytes(const std::vector<MapCore::Tag>& tags)
{
    size_t bytes = tags.capacity() * sizeof(MapCore::Tag);
    for (const MapCore::Tag& tag : tags) {
        bytes += textBytes(tag.key) + textBytes(tag.value);
    }
    return bytes;
}

} // namespace

BlockCache::BlockCache(size_t capacityBytes) : m_capacityBytes(capacityBytes) {}

BlockCache::Entry* BlockCache::find(const Key& key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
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
    return entry != nullptr ? entry->contents : nullptr;
}

void BlockCache::put(const Key& key, PoiWayBundle contents)
{
    const size_t bytes = estimateBytes(contents) + sizeof(Entry);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            m_bytes -= it->bytes;
            m_entries.erase(it);
            break;
        }
    }
    if (bytes > m_capacityBytes) {
        return;
    }
    evictTo(m_capacityBytes - bytes, MAXIMUM_ENTRIES - 1);
    m_entries.push_front(Entry{key, std::make_shared<const PoiWayBundle>(std::move(contents)), bytes});
    m_bytes += bytes;
}

bool BlockCache::accepts(const PoiWayBundle& contents) const
{
    return estimateBytes(contents) + sizeof(Entry) <= m_capacityBytes;
}

void BlockCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void BlockCache::setCapacity(size_t capacityBytes)
{
    m_capacityBytes = capacityBytes;
    evictTo(capacityBytes, MAXIMUM_ENTRIES);
}

void BlockCache::evictTo(size_t capacityBytes, size_t entries)
{
    while (!m_entries.empty() && (m_bytes > capacityBytes || m_entries.size() > entries)) {
        m_bytes -= m_entries.back().bytes;
        m_entries.pop_back();
    }
}

size_t BlockCache::estimateBytes(const PoiWayBundle& contents)
{
    size_t bytes = contents.pois.capacity() * sizeof(PointOfInterest) + contents.ways.capacity() * sizeof(Way)
        + contents.wayExtents.capacity() * sizeof(MapCore::BoundingBox);
    for (const PointOfInterest& poi : contents.pois) {
        bytes += tagBytes(poi.tags);
    }
    for (const Way& way : contents.ways) {
        bytes += tagBytes(way.tags) + way.geoPoints.capacity() * sizeof(std::vector<MapCore::GeoPoint>);
        for (const auto& block : way.geoPoints) {
            bytes += block.capacity() * sizeof(MapCore::GeoPoint);
        }
    }
    return bytes;
}

} // namespace MapReader
