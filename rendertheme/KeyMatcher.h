#pragma once

#include "rendertheme/AttributeMatcher.h"

#include <string>
#include <vector>

namespace MapRenderTheme {

// Holds when some tag's key is one of the listed keys.
class KeyMatcher : public AttributeMatcher {
public:
    explicit KeyMatcher(const std::vector<std::string>& keys);

    // Covered when `other` accepts every one of this matcher's keys on its own: an
    // element that passes this condition then always passes `other`. A matcher that
    // merely shares one key with this one is not enough, since an element may carry
    // only one of the other keys.
    bool isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const override;
    bool matches(const std::vector<MapCore::Tag>& tags) const override;

    std::vector<std::string> keyList;
};

} // namespace MapRenderTheme
