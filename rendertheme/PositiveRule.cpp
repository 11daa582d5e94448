/*
 * Matches a positive rule: zoom range, element kind and, for ways, closed-ness must hold, and then
 * both the key condition and the value condition on the same tag list.
 */
#include "rendertheme/PositiveRule.h"

namespace MapRenderTheme {

PositiveRule::PositiveRule(const RuleBuilder& builder, const std::shared_ptr<AttributeMatcher>& keys,
                           const std::shared_ptr<AttributeMatcher>& values)
    : Rule(builder, 0), keyMatcher(keys), valueMatcher(values)
{
}

bool PositiveRule::matchesNode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel) const
{
    // Each matcher gets the whole tag list on its own, so nothing here ties the tag that supplied
    // the key to the one that supplied the value.
    return zoomMin <= zoomLevel && zoomLevel <= zoomMax && elementMatcher->matches(RuleDefsElement::NODE) &&
           keyMatcher->matches(tags) && valueMatcher->matches(tags);
}

bool PositiveRule::matchesWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                              RuleDefsClosed::Closed closed) const
{
    return zoomMin <= zoomLevel && zoomLevel <= zoomMax && elementMatcher->matches(RuleDefsElement::WAY) &&
           closedMatcher->matches(closed) && keyMatcher->matches(tags) && valueMatcher->matches(tags);
}

} // namespace MapRenderTheme
