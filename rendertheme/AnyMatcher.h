#pragma once

#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/ClosedMatcher.h"
#include "rendertheme/ElementMatcher.h"

#include <memory>

namespace MapRenderTheme {

// The condition that always holds, as element, attribute and closed matcher at once.
// One instance for the whole process.
class AnyMatcher : public ElementMatcher, public AttributeMatcher, public ClosedMatcher {
public:
    AnyMatcher();

    bool isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const override;
    bool matches(RuleDefsElement::Element element) const override;
    bool isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const override;
    bool isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const override;
    bool matches(RuleDefsClosed::Closed closed) const override;
    bool matches(const std::vector<MapCore::Tag>& tags) const override;

    static const std::shared_ptr<AnyMatcher> INSTANCE;

    int32_t matcherType = 1;
};

} // namespace MapRenderTheme
