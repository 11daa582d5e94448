/*
 * Element condition that accepts points of interest only; it is covered by another condition
 * exactly when that condition accepts a point of interest.
 */
#include "rendertheme/ElementNodeMatcher.h"

namespace MapRenderTheme {

const std::shared_ptr<ElementNodeMatcher> ElementNodeMatcher::INSTANCE = std::make_shared<ElementNodeMatcher>();

bool ElementNodeMatcher::isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const
{
    return other->matches(RuleDefsElement::NODE);
}

bool ElementNodeMatcher::matches(RuleDefsElement::Element element) const
{
    return element == RuleDefsElement::NODE;
}

} // namespace MapRenderTheme
