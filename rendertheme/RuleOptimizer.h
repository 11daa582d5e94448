#pragma once

#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/ClosedMatcher.h"
#include "rendertheme/ElementMatcher.h"
#include "rendertheme/Rule.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace MapRenderTheme {

// Replaces a new rule's condition by the one that always holds when an ancestor rule
// already guarantees it, so that nested rules test only what is left.
class RuleOptimizer {
public:
    // Whether a key or value condition is guaranteed is found by looking up each entry of
    // an ancestor's list among the new list's entries. Every nested rule looks up the lists
    // of all its ancestors, so a file can repeat long lists through deep or wide nesting:
    // the lookups of one theme's load are bounded. Real themes need at most some 830; this
    // is over a thousand times that, some 25 ms of lookups. Past it conditions are kept as
    // they are, which only costs their test when elements are matched.
    static constexpr size_t MAX_COVERAGE_LOOKUPS = size_t{1} << 20;

    // ruleStack: the ancestors, outermost first. Negative ancestors guarantee no tag
    // condition. lookupsLeft: what is left of the load's coverage lookups; reduced by
    // those made.
    static std::shared_ptr<AttributeMatcher> optimize(const std::shared_ptr<AttributeMatcher>& attributeMatcher,
                                                      const std::vector<std::shared_ptr<Rule>>& ruleStack,
                                                      size_t& lookupsLeft);
    static std::shared_ptr<ClosedMatcher> optimize(const std::shared_ptr<ClosedMatcher>& closedMatcher,
                                                   const std::vector<std::shared_ptr<Rule>>& ruleStack);
    static std::shared_ptr<ElementMatcher> optimize(const std::shared_ptr<ElementMatcher>& elementMatcher,
                                                    const std::vector<std::shared_ptr<Rule>>& ruleStack);
};

} // namespace MapRenderTheme
