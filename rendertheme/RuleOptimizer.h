#pragma once

#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/ClosedMatcher.h"
#include "rendertheme/ElementMatcher.h"
#include "rendertheme/Rule.h"

#include <memory>
#include <vector>

namespace MapRenderTheme {

// Replaces a new rule's condition by the one that always holds when an ancestor rule
// already guarantees it, so that nested rules test only what is left.
class RuleOptimizer {
public:
    // ruleStack: the ancestors, outermost first. Negative ancestors guarantee no tag
    // condition.
    static std::shared_ptr<AttributeMatcher> optimize(const std::shared_ptr<AttributeMatcher>& attributeMatcher,
                                                      const std::vector<std::shared_ptr<Rule>>& ruleStack);
    static std::shared_ptr<ClosedMatcher> optimize(const std::shared_ptr<ClosedMatcher>& closedMatcher,
                                                   const std::vector<std::shared_ptr<Rule>>& ruleStack);
    static std::shared_ptr<ElementMatcher> optimize(const std::shared_ptr<ElementMatcher>& elementMatcher,
                                                    const std::vector<std::shared_ptr<Rule>>& ruleStack);
};

} // namespace MapRenderTheme
