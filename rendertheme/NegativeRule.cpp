/*
 * Matches a negative rule by testing zoom range and element kind (and, for ways, closed-ness)
 * before the single tag condition.
 */
#include "rendertheme/NegativeRule.h"

namespace MapRenderTheme {

NegativeRule::NegativeRule(const RuleBuilder& builder, const std::shared_ptr<AttributeMatcher>& matcher)
    : Rule(builder, 1), attributeMatcher(matcher)
{
}

bool NegativeRule::matchesNode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel) const
{
    // Both zoom bounds are inclusive: with zoomMin 12 and zoomMax 14, levels 12 to 14 pass. The &&
    // chain short-circuits, so the tag condition runs only for elements that pass the cheaper
    // tests.
    return zoomMin <= zoomLevel && zoomLevel <= zoomMax && elementMatcher->matches(RuleDefsElement::NODE) &&
           attributeMatcher->matches(tags);
}

bool NegativeRule::matchesWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                              RuleDefsClosed::Closed closed) const
{
    return zoomMin <= zoomLevel && zoomLevel <= zoomMax && elementMatcher->matches(RuleDefsElement::WAY) &&
           closedMatcher->matches(closed) && attributeMatcher->matches(tags);
}

} // namespace MapRenderTheme
