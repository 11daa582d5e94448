#include "rendertheme/RuleOptimizer.h"

#include "rendertheme/AnyMatcher.h"
#include "rendertheme/PositiveRule.h"

namespace MapRenderTheme {

namespace {

constexpr int32_t ANY_MATCHER = 1;
constexpr int32_t KEY_MATCHER = 2;
constexpr int32_t VALUE_MATCHER = 3;
constexpr int32_t POSITIVE_RULE = 0;

} // namespace

std::shared_ptr<AttributeMatcher> RuleOptimizer::optimize(const std::shared_ptr<AttributeMatcher>& attributeMatcher,
                                                          const std::vector<std::shared_ptr<Rule>>& ruleStack)
{
    if (!attributeMatcher)
        return attributeMatcher;
    const int32_t type = attributeMatcher->matcherType;
    if (type != KEY_MATCHER && type != VALUE_MATCHER)
        return attributeMatcher;
    for (const auto& rule : ruleStack) {
        if (!rule || rule->ruleType != POSITIVE_RULE)
            continue;
        const auto* positive = static_cast<const PositiveRule*>(rule.get());
        const auto& ancestorMatcher = type == KEY_MATCHER ? positive->keyMatcher : positive->valueMatcher;
        if (ancestorMatcher && ancestorMatcher->isCoveredBy(attributeMatcher))
            return AnyMatcher::INSTANCE;
    }
    return attributeMatcher;
}

std::shared_ptr<ClosedMatcher> RuleOptimizer::optimize(const std::shared_ptr<ClosedMatcher>& closedMatcher,
                                                       const std::vector<std::shared_ptr<Rule>>& ruleStack)
{
    if (!closedMatcher || closedMatcher->matcherType == ANY_MATCHER)
        return closedMatcher;
    for (const auto& rule : ruleStack) {
        if (rule && rule->closedMatcher && rule->closedMatcher->isCoveredBy(closedMatcher))
            return AnyMatcher::INSTANCE;
    }
    return closedMatcher;
}

std::shared_ptr<ElementMatcher> RuleOptimizer::optimize(const std::shared_ptr<ElementMatcher>& elementMatcher,
                                                        const std::vector<std::shared_ptr<Rule>>& ruleStack)
{
    if (!elementMatcher || elementMatcher->matcherType == ANY_MATCHER)
        return elementMatcher;
    for (const auto& rule : ruleStack) {
        if (rule && rule->elementMatcher && rule->elementMatcher->isCoveredBy(elementMatcher))
            return AnyMatcher::INSTANCE;
    }
    return elementMatcher;
}

} // namespace MapRenderTheme
