/*
 * Closed-ness condition that accepts open ways only; it is covered by another condition exactly
 * when that condition accepts an open way.
 */
#include "rendertheme/LinearWayMatcher.h"

namespace MapRenderTheme {

const std::shared_ptr<LinearWayMatcher> LinearWayMatcher::INSTANCE = std::make_shared<LinearWayMatcher>();

bool LinearWayMatcher::isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const
{
    return other->matches(RuleDefsClosed::NO);
}

bool LinearWayMatcher::matches(RuleDefsClosed::Closed closed) const
{
    return closed == RuleDefsClosed::NO;
}

} // namespace MapRenderTheme
