#pragma once

#include "rendertheme/ElementMatcher.h"

#include <memory>

namespace MapRenderTheme {

// Holds for points of interest only. One instance for the whole process.
class ElementNodeMatcher : public ElementMatcher {
public:
    ElementNodeMatcher() : ElementMatcher(7) {}

    bool isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const override;
    bool matches(RuleDefsElement::Element element) const override;

    static const std::shared_ptr<ElementNodeMatcher> INSTANCE;
};

} // namespace MapRenderTheme
