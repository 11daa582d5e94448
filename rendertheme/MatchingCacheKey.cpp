/*
 * Builds and orders keys for the way-matching cache. A key stores a copy of the tags with a cheap
 * hash code and a 64-bit digest of the tag texts. The Comparator orders full keys by these numbers
 * before the texts, and a Probe computes the same numbers over a borrowed tag list so that a
 * lookup needs no copy.
 */
#include "rendertheme/MatchingCacheKey.h"

#include "core/StringHelpers.h"

namespace MapRenderTheme {

namespace {

// <0, 0, >0 like strcmp.
inline int compareParts(int32_t hashA, RuleDefsClosed::Closed closedA, uint8_t zoomA, uint64_t tagsHashA,
                 const std::vector<MapCore::Tag>& tagsA, int32_t hashB, RuleDefsClosed::Closed closedB, uint8_t zoomB,
                 uint64_t tagsHashB, const std::vector<MapCore::Tag>& tagsB)
{
    // Cheapest parts first; tag texts are compared only when every number agrees.
    if (hashA != hashB)
        return hashA < hashB ? -1 : 1;
    if (closedA != closedB)
        return closedA < closedB ? -1 : 1;
    if (zoomA != zoomB)
        return zoomA < zoomB ? -1 : 1;
    if (tagsA.size() != tagsB.size())
        return tagsA.size() < tagsB.size() ? -1 : 1;
    if (tagsHashA != tagsHashB)
        return tagsHashA < tagsHashB ? -1 : 1;
    for (size_t i = 0; i < tagsA.size(); ++i) {
        if (const int c = tagsA[i].key.compare(tagsB[i].key); c != 0)
            return c;
        if (const int c = tagsA[i].value.compare(tagsB[i].value); c != 0)
            return c;
    }
    return 0;
}

} // namespace

const MatchingCacheKey::Comparator MatchingCacheKey::s_MatchingCacheKeyComparator{};

MatchingCacheKey::MatchingCacheKey(const std::vector<MapCore::Tag>& tagList, uint8_t zoom,
                                   RuleDefsClosed::Closed closedness)
    : hashCodeValue(0), closed(closedness), tags(tagList), zoomLevel(zoom), tagsHash(hashTags(tagList))
{
    hashCodeValue = hashCode();
}

int32_t MatchingCacheKey::hashCode(const std::vector<MapCore::Tag>& tagList, uint8_t zoom,
                                   RuleDefsClosed::Closed closedness)
{
    // Unsigned, so products wrap instead of overflowing; for closed-ness value 1, 2 tags and zoom
    // 14 the steps give 32, 994, 30,828, then 955,668.
    uint32_t result = 31u + static_cast<uint32_t>(closedness);
    result = 31u * result + static_cast<uint32_t>(tagList.size());
    result = 31u * result + zoom;
    return static_cast<int32_t>(31u * result);
}

uint64_t MatchingCacheKey::hashTags(const std::vector<MapCore::Tag>& tagList)
{
    uint64_t result = 0;
    for (const MapCore::Tag& tag : tagList) {
        // Order-dependent: each key digest and value digest is xored in, then multiplied; the
        // added 1 and 2 keep a key's step from matching a value's.
        result = (result ^ MapCore::StringHelpers::digest(tag.key)) * 0x100000001B3ull + 1;
        result = (result ^ MapCore::StringHelpers::digest(tag.value)) * 0x100000001B3ull + 2;
    }
    return result;
}

int32_t MatchingCacheKey::hashCode() const
{
    return hashCode(tags, zoomLevel, closed);
}

bool MatchingCacheKey::operator==(const MatchingCacheKey& other) const
{
    // Equal only when every part, tags included, compares equal.
    return this == &other ||
           compareParts(hashCodeValue, closed, zoomLevel, tagsHash, tags, other.hashCodeValue, other.closed,
                        other.zoomLevel, other.tagsHash, other.tags) == 0;
}

MatchingCacheKey::Probe::Probe(const std::vector<MapCore::Tag>& tagList, uint8_t zoom,
                               RuleDefsClosed::Closed closedness)
    : hashCodeValue(MatchingCacheKey::hashCode(tagList, zoom, closedness)), closed(closedness), tags(&tagList),
      zoomLevel(zoom), tagsHash(MatchingCacheKey::hashTags(tagList))
{
}

bool MatchingCacheKey::Comparator::operator()(const MatchingCacheKey& a, const MatchingCacheKey& b) const
{
    return compareParts(a.hashCodeValue, a.closed, a.zoomLevel, a.tagsHash, a.tags, b.hashCodeValue, b.closed,
                        b.zoomLevel, b.tagsHash, b.tags) < 0;
}

bool MatchingCacheKey::Probe::sameKey(const MatchingCacheKey& key) const
{
    return key.hashCodeValue == hashCodeValue && key.closed == closed && key.zoomLevel == zoomLevel &&
           key.tagsHash == tagsHash && key.tags == *tags;
}

} // namespace MapRenderTheme
