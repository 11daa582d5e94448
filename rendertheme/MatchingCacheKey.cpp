#include "rendertheme/MatchingCacheKey.h"

namespace MapRenderTheme {

namespace {

// <0, 0, >0 like strcmp.
int compareParts(int32_t hashA, RuleDefsClosed::Closed closedA, uint8_t zoomA, const std::vector<MapCore::Tag>& tagsA,
                 int32_t hashB, RuleDefsClosed::Closed closedB, uint8_t zoomB, const std::vector<MapCore::Tag>& tagsB)
{
    if (hashA != hashB)
        return hashA < hashB ? -1 : 1;
    if (closedA != closedB)
        return closedA < closedB ? -1 : 1;
    if (zoomA != zoomB)
        return zoomA < zoomB ? -1 : 1;
    if (tagsA.size() != tagsB.size())
        return tagsA.size() < tagsB.size() ? -1 : 1;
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
    : hashCodeValue(0), closed(closedness), tags(tagList), zoomLevel(zoom)
{
    hashCodeValue = hashCode();
}

int32_t MatchingCacheKey::hashCode(const std::vector<MapCore::Tag>& tagList, uint8_t zoom,
                                   RuleDefsClosed::Closed closedness)
{
    uint32_t result = 31u + static_cast<uint32_t>(closedness);
    result = 31u * result + static_cast<uint32_t>(tagList.size());
    result = 31u * result + zoom;
    return static_cast<int32_t>(31u * result);
}

int32_t MatchingCacheKey::hashCode() const
{
    return hashCode(tags, zoomLevel, closed);
}

bool MatchingCacheKey::operator==(const MatchingCacheKey& other) const
{
    return this == &other ||
           compareParts(hashCodeValue, closed, zoomLevel, tags, other.hashCodeValue, other.closed, other.zoomLevel,
                        other.tags) == 0;
}

MatchingCacheKey::Probe::Probe(const std::vector<MapCore::Tag>& tagList, uint8_t zoom,
                               RuleDefsClosed::Closed closedness)
    : hashCodeValue(MatchingCacheKey::hashCode(tagList, zoom, closedness)), closed(closedness), tags(&tagList),
      zoomLevel(zoom)
{
}

bool MatchingCacheKey::Comparator::operator()(const MatchingCacheKey& a, const MatchingCacheKey& b) const
{
    return compareParts(a.hashCodeValue, a.closed, a.zoomLevel, a.tags, b.hashCodeValue, b.closed, b.zoomLevel,
                        b.tags) < 0;
}

bool MatchingCacheKey::Comparator::operator()(const MatchingCacheKey& a, const Probe& b) const
{
    return compareParts(a.hashCodeValue, a.closed, a.zoomLevel, a.tags, b.hashCodeValue, b.closed, b.zoomLevel,
                        *b.tags) < 0;
}

bool MatchingCacheKey::Comparator::operator()(const Probe& a, const MatchingCacheKey& b) const
{
    return compareParts(a.hashCodeValue, a.closed, a.zoomLevel, *a.tags, b.hashCodeValue, b.closed, b.zoomLevel,
                        b.tags) < 0;
}

} // namespace MapRenderTheme
