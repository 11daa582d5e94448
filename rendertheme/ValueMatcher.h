#pragma once

#include "rendertheme/AttributeMatcher.h"

#include <string>
#include <vector>

namespace MapRenderTheme {

// Holds when some tag's value is one of the listed values, whatever its key.
class ValueMatcher : public AttributeMatcher {
public:
    explicit ValueMatcher(const std::vector<std::string>& values);

    // Covered when `other` accepts every one of this matcher's values on its own (see
    // KeyMatcher).
    bool isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const override;
    bool matches(const std::vector<MapCore::Tag>& tags) const override;

    std::vector<std::string> valueList;
};

} // namespace MapRenderTheme
