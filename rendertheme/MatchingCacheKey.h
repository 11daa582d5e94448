#pragma once

#include "core/Tag.h"
#include "rendertheme/RuleDefsClosed.h"

#include <cstdint>
#include <vector>

namespace MapRenderTheme {

// Key of the way-matching cache: a way's tags in their order, the zoom level and the
// closed-ness. Keys are compared in full; the hash only orders them.
class MatchingCacheKey {
public:
    MatchingCacheKey(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel, RuleDefsClosed::Closed closed);

    int32_t hashCode() const;
    bool operator==(const MatchingCacheKey& other) const;
    bool operator!=(const MatchingCacheKey& other) const { return !(*this == other); }

    // The same key over the caller's tag list, without copying it: what a lookup uses.
    struct Probe {
        Probe(const std::vector<MapCore::Tag>& tagList, uint8_t zoom, RuleDefsClosed::Closed closedness);

        int32_t hashCodeValue;
        RuleDefsClosed::Closed closed;
        const std::vector<MapCore::Tag>* tags;
        uint8_t zoomLevel;
        uint64_t tagsHash;
    };

    // Orders by hash code, then closed-ness, zoom level, number of tags, a hash of the
    // tags' texts and finally the tags themselves, so that two keys are equivalent
    // exactly when they are equal. The hash code covers only the number of tags, so
    // without the text hash a lookup would compare strings at every step. Works on keys
    // and probes alike.
    struct Comparator {
        using is_transparent = void;
        bool operator()(const MatchingCacheKey& a, const MatchingCacheKey& b) const;
        bool operator()(const MatchingCacheKey& a, const Probe& b) const;
        bool operator()(const Probe& a, const MatchingCacheKey& b) const;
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
};

} // namespace MapRenderTheme
