#pragma once

#include "rendertheme/RuleDefsClosed.h"

#include <cstdint>
#include <memory>

namespace MapRenderTheme {

// A rule's condition on whether a way is closed.
class ClosedMatcher {
public:
    explicit ClosedMatcher(int32_t type) : matcherType(type) {}
    virtual ~ClosedMatcher() = default;

    // True when this condition holding guarantees that `other` holds too.
    virtual bool isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const = 0;
    virtual bool matches(RuleDefsClosed::Closed closed) const = 0;

    // 1 any, 5 linear, 8 closed.
    int32_t matcherType;
};

} // namespace MapRenderTheme
