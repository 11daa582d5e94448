#pragma once

#include "core/Tag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MapRenderTheme {

// A rule's condition on an element's tags.
class AttributeMatcher {
public:
    explicit AttributeMatcher(int32_t type) : matcherType(type) {}
    virtual ~AttributeMatcher() = default;

    // True when this condition holding guarantees that `other` holds too, so that a rule
    // nested under one with this condition need not test `other` again.
    virtual bool isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const = 0;
    virtual bool matches(const std::vector<MapCore::Tag>& tags) const = 0;

    // 1 any, 2 key, 3 value, 4 negative.
    int32_t matcherType;
};

} // namespace MapRenderTheme
