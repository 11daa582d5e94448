/*
 * Closed-ness condition that accepts closed ways only; it is covered by another condition exactly
 * when that condition accepts a closed way.
 */
#include "rendertheme/ClosedWayMatcher.h"

namespace MapRenderTheme {

const std::shared_ptr<ClosedWayMatcher> ClosedWayMatcher::INSTANCE = std::make_shared<ClosedWayMatcher>();

bool ClosedWayMatcher::isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const
{
    return other->matches(RuleDefsClosed::YES);
}

bool ClosedWayMatcher::matches(RuleDefsClosed::Closed closed) const
{
    return closed == RuleDefsClosed::YES;
}

} // namespace MapRenderTheme
