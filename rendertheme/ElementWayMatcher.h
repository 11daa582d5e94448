#pragma once

#include "rendertheme/ElementMatcher.h"

#include <memory>

namespace MapRenderTheme {

// Holds for ways only. One instance for the whole process.
class ElementWayMatcher : public ElementMatcher {
public:
    ElementWayMatcher() : ElementMatcher(6) {}

    bool isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const override;
    bool matches(RuleDefsElement::Element element) const override;

    static const std::shared_ptr<ElementWayMatcher> INSTANCE;
};

} // namespace MapRenderTheme
