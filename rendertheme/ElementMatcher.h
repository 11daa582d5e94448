#pragma once

#include "rendertheme/RuleDefsElement.h"

#include <cstdint>
#include <memory>

namespace MapRenderTheme {

// A rule's condition on the kind of element (point of interest or way).
class ElementMatcher {
public:
    explicit ElementMatcher(int32_t type) : matcherType(type) {}
    virtual ~ElementMatcher() = default;

    // True when this condition holding guarantees that `other` holds too.
    virtual bool isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const = 0;
    virtual bool matches(RuleDefsElement::Element element) const = 0;

    // 1 any, 6 way, 7 node.
    int32_t matcherType;
};

} // namespace MapRenderTheme
