/*
 * Element condition that accepts ways only; it is covered by another condition exactly when that
 * condition accepts a way.
 */
#include "rendertheme/ElementWayMatcher.h"

namespace MapRenderTheme {

const std::shared_ptr<ElementWayMatcher> ElementWayMatcher::INSTANCE = std::make_shared<ElementWayMatcher>();

bool ElementWayMatcher::isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const
{
    return other->matches(RuleDefsElement::WAY);
}

bool ElementWayMatcher::matches(RuleDefsElement::Element element) const
{
    return element == RuleDefsElement::WAY;
}

} // namespace MapRenderTheme
