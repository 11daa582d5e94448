#include "rendertheme/RuleOptimizer.h"

#include "rendertheme/AnyMatcher.h"
#include "rendertheme/KeyMatcher.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/ValueMatcher.h"

#include <string_view>
#include <unordered_set>

namespace MapRenderTheme {

namespace {

constexpr int32_t ANY_MATCHER = 1;
constexpr int32_t KEY_MATCHER = 2;
constexpr int32_t VALUE_MATCHER = 3;
constexpr int32_t POSITIVE_RULE = 0;

// The list of a key or value matcher, when `other` is a matcher of the same class.
const std::vector<std::string>* listWithSameKind(const AttributeMatcher* matcher, const AttributeMatcher* other)
{
    if (const auto* keys = dynamic_cast<const KeyMatcher*>(matcher))
        return dynamic_cast<const KeyMatcher*>(other) != nullptr ? &keys->keyList : nullptr;
    if (const auto* values = dynamic_cast<const ValueMatcher*>(matcher))
        return dynamic_cast<const ValueMatcher*>(other) != nullptr ? &values->valueList : nullptr;
    return nullptr;
}

// Whether the ancestor's condition guarantees the new one. The matchers' own check asks the
// new matcher about the ancestor's entries one by one, each a walk of the new list: as
// long as the product of both lists. Looked up in a set of the new list's entries (made
// on first need) it is as long as the lists, with the same answers while lookups are left.
bool coveredBy(const std::shared_ptr<AttributeMatcher>& ancestor, const std::shared_ptr<AttributeMatcher>& matcher,
               std::unordered_set<std::string_view>& entries, size_t& lookupsLeft)
{
    const std::vector<std::string>* const ancestorList = listWithSameKind(ancestor.get(), matcher.get());
    if (ancestorList == nullptr || ancestorList->empty() || ancestor == matcher)
        return ancestor->isCoveredBy(matcher);
    if (entries.empty()) {
        const std::vector<std::string>& list = *listWithSameKind(matcher.get(), ancestor.get());
        entries.reserve(list.size());
        entries.insert(list.begin(), list.end());
    }
    for (const std::string& entry : *ancestorList) {
        if (lookupsLeft == 0)
            return false;
        --lookupsLeft;
        if (entries.count(entry) == 0)
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<AttributeMatcher> RuleOptimizer::optimize(const std::shared_ptr<AttributeMatcher>& attributeMatcher,
                                                          const std::vector<std::shared_ptr<Rule>>& ruleStack,
                                                          size_t& lookupsLeft)
{
    if (!attributeMatcher)
        return attributeMatcher;
    const int32_t type = attributeMatcher->matcherType;
    if (type != KEY_MATCHER && type != VALUE_MATCHER)
        return attributeMatcher;
    std::unordered_set<std::string_view> entries;
    for (const auto& rule : ruleStack) {
        if (!rule || rule->ruleType != POSITIVE_RULE)
            continue;
        const auto* positive = static_cast<const PositiveRule*>(rule.get());
        const auto& ancestorMatcher = type == KEY_MATCHER ? positive->keyMatcher : positive->valueMatcher;
        if (ancestorMatcher && coveredBy(ancestorMatcher, attributeMatcher, entries, lookupsLeft))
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
