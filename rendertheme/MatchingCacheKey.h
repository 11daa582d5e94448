#pragma once

#include "core/Tag.h"
#include "rendertheme/RuleDefsClosed.h"

#include <cstdint>
#include <vector>

namespace MapRenderTheme {

// Key of the way-matching cache: a way's tags in their order, the zoom level and the
// closed-ness. Keys are compared in full; the hash codes only order them.
class MatchingCacheKey {
public:
    MatchingCacheKey(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel, RuleDefsClosed::Closed closed);

    int32_t hashCode() const;
    bool operator==(const MatchingCacheKey& other) const;
    bool operator!=(const MatchingCacheKey& other) const { return !(*this == other); }

    // A lookup over the caller's tag list, without copying it. It orders by the cheap
    // parts of a key only (everything but the tag texts), so a search lands on the
    // first of the few keys that agree on those; the caller then tests them with
    // `sameTags`.
    struct Probe {
        Probe(const std::vector<MapCore::Tag>& tagList, uint8_t zoom, RuleDefsClosed::Closed closedness);

        bool sameKey(const MatchingCacheKey& key) const;

        int32_t hashCodeValue;
        RuleDefsClosed::Closed closed;
        const std::vector<MapCore::Tag>* tags;
        uint8_t zoomLevel;
        uint64_t tagsHash;
    };

    // Orders keys by hash code, closed-ness, zoom level, number of tags, a digest of the
    // tags' texts and finally the tags themselves, so that two keys are equivalent
    // exactly when they are equal. The hash code covers only the number of tags; the
    // digest spares string comparisons on the way down the tree.
    struct Comparator {
        using is_transparent = void;
        bool operator()(const MatchingCacheKey& a, const MatchingCacheKey& b) const;
        bool operator()(const MatchingCacheKey& a, const Probe& b) const { return compareCheap(a, b) < 0; }
        bool operator()(const Probe& a, const MatchingCacheKey& b) const { return compareCheap(b, a) > 0; }
    };

    static const Comparator s_MatchingCacheKeyComparator;

    static int32_t hashCode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel, RuleDefsClosed::Closed closed);
    static uint64_t hashTags(const std::vector<MapCore::Tag>& tags);

    int32_t hashCodeValue;
    RuleDefsClosed::Closed closed;
    std::vector<MapCore::Tag> tags;
    uint8_t zoomLevel;
    // Secondary order only; see Comparator.
    uint64_t tagsHash;

private:
    // <0, 0, >0 over everything but the tag texts.
    static int compareCheap(const MatchingCacheKey& a, const Probe& b)
    {
        if (a.hashCodeValue != b.hashCodeValue)
            return a.hashCodeValue < b.hashCodeValue ? -1 : 1;
        if (a.closed != b.closed)
            return a.closed < b.closed ? -1 : 1;
        if (a.zoomLevel != b.zoomLevel)
            return a.zoomLevel < b.zoomLevel ? -1 : 1;
        if (a.tags.size() != b.tags->size())
            return a.tags.size() < b.tags->size() ? -1 : 1;
        if (a.tagsHash != b.tagsHash)
            return a.tagsHash < b.tagsHash ? -1 : 1;
        return 0;
    }
};

} // namespace MapRenderTheme
