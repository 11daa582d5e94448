/*
 * Fills the closed-ness name table once; any later call sees the map is not empty and returns at
 * once.
 */
#include "rendertheme/RuleDefsClosed.h"

namespace MapRenderTheme {

std::map<std::string, RuleDefsClosed::Closed> RuleDefsClosed::ClosedMap;

void RuleDefsClosed::initMaps()
{
    if (!ClosedMap.empty())
        return;
    ClosedMap.emplace("ANY", ANY);
    ClosedMap.emplace("NO", NO);
    ClosedMap.emplace("YES", YES);
}

} // namespace MapRenderTheme
