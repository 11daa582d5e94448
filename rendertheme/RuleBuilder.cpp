/*
 * Turns the attributes of one rule element into a rule. The constructor reads the element kind,
 * closed-ness, key and value lists and zoom range. It splits the lists at '|' and reduces the
 * element and closed conditions against the enclosing rules in ruleStack. build then makes a
 * negative rule when a value is "~". Otherwise it makes a positive rule whose key and value
 * matchers come from shared caches and are reduced against the same stack, spending the lookup
 * budget passed in or a fresh one.
 */
#include "rendertheme/RuleBuilder.h"

#include "core/CNumbers.h"
#include "rendertheme/AnyMatcher.h"
#include "rendertheme/ClosedWayMatcher.h"
#include "rendertheme/ElementNodeMatcher.h"
#include "rendertheme/ElementWayMatcher.h"
#include "rendertheme/KeyMatcher.h"
#include "rendertheme/LinearWayMatcher.h"
#include "rendertheme/NegativeMatcher.h"
#include "rendertheme/NegativeRule.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/RuleOptimizer.h"
#include "rendertheme/ValueMatcher.h"

#include <algorithm>

namespace MapRenderTheme {

const std::string RuleBuilder::E = "e";
const std::string RuleBuilder::K = "k";
const std::string RuleBuilder::V = "v";
const std::string RuleBuilder::CLOSED = "closed";
const std::string RuleBuilder::ZOOM_MIN = "zoom-min";
const std::string RuleBuilder::ZOOM_MAX = "zoom-max";
const std::string RuleBuilder::STRING_NEGATION = "~";
const std::string RuleBuilder::STRING_WILDCARD = "*";

namespace {

// strtol in base 10; the zoom field keeps the low 8 bits.
uint8_t parseZoom(const std::string& value)
{
    return static_cast<uint8_t>(static_cast<unsigned long>(MapCore::CNumbers::strtol(value.c_str())));
}

} // namespace

RuleBuilder::RuleBuilder(const std::string& /*elementName*/, const AttributeList& attributes,
                         const std::vector<std::shared_ptr<Rule>>& stack, size_t* coverageLookupsLeft)
    : ruleStack(stack), m_coverageLookupsLeft(coverageLookupsLeft)
{
    // The name maps are filled lazily, so they must be ready before lookupName reads them in the
    // loop below.
    RuleDefsElement::initMaps();
    RuleDefsClosed::initMaps();

    // Attributes not named here are ignored; a repeated name keeps its last value.
    for (const auto& [name, value] : attributes) {
        if (name == E)
            XmlUtils::lookupName(RuleDefsElement::ElementMap, value, element);
        else if (name == K)
            keys = value;
        else if (name == V)
            values = value;
        else if (name == CLOSED)
            XmlUtils::lookupName(RuleDefsClosed::ClosedMap, value, closed);
        else if (name == ZOOM_MIN)
            zoomMin = parseZoom(value);
        else if (name == ZOOM_MAX)
            zoomMax = parseZoom(value);
    }

    keyList = split(keys);
    valueList = split(values);

    // Reduced here rather than in build, so both matchers are set before either branch of build
    // runs.
    elementMatcher = RuleOptimizer::optimize(getElementMatcher(element), ruleStack);
    closedMatcher = RuleOptimizer::optimize(getClosedMatcher(closed), ruleStack);
}

std::vector<std::string> RuleBuilder::split(const std::string& text)
{
    std::vector<std::string> pieces;
    // An absent or empty attribute gives an empty list, which getKeyMatcher and getValueMatcher
    // turn into the matcher that always holds.
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            // Example: "a||b|" gives "a", "", "b"; the text after the last bar is kept only when
            // it is not empty.
            if (start < text.size())
                pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return pieces;
}

std::shared_ptr<Rule> RuleBuilder::build()
{
    // Only the first "~" is removed; the remaining values and the keys form the negative matcher,
    // which is neither cached nor reduced. Example: v="~|no" leaves the value list as just "no".
    const auto negation = std::find(valueList.begin(), valueList.end(), STRING_NEGATION);
    if (negation != valueList.end()) {
        valueList.erase(negation);
        return std::make_shared<NegativeRule>(*this, std::make_shared<NegativeMatcher>(keyList, valueList));
    }
    size_t ownLookups = RuleOptimizer::MAX_COVERAGE_LOOKUPS;
    // Without a shared counter, this local budget serves only this rule, and the key and value
    // reductions draw on it in turn.
    size_t& lookupsLeft = m_coverageLookupsLeft != nullptr ? *m_coverageLookupsLeft : ownLookups;
    const auto keyMatcher = RuleOptimizer::optimize(getKeyMatcher(keyList), ruleStack, lookupsLeft);
    const auto valueMatcher = RuleOptimizer::optimize(getValueMatcher(valueList), ruleStack, lookupsLeft);
    return std::make_shared<PositiveRule>(*this, keyMatcher, valueMatcher);
}

std::shared_ptr<ElementMatcher> RuleBuilder::getElementMatcher(RuleDefsElement::Element kind)
{
    switch (kind) {
    case RuleDefsElement::NODE: return ElementNodeMatcher::INSTANCE;
    case RuleDefsElement::WAY: return ElementWayMatcher::INSTANCE;
    case RuleDefsElement::ANY: break;
    }
    // ANY, and any value outside the enum, falls through to the matcher that always holds.
    return AnyMatcher::INSTANCE;
}

std::shared_ptr<ClosedMatcher> RuleBuilder::getClosedMatcher(RuleDefsClosed::Closed closedness)
{
    switch (closedness) {
    case RuleDefsClosed::NO: return LinearWayMatcher::INSTANCE;
    case RuleDefsClosed::YES: return ClosedWayMatcher::INSTANCE;
    case RuleDefsClosed::ANY: break;
    }
    return AnyMatcher::INSTANCE;
}

std::shared_ptr<AttributeMatcher> RuleBuilder::getKeyMatcher(const std::vector<std::string>& list)
{
    if (list.empty() || list.front() == STRING_WILDCARD)
        return AnyMatcher::INSTANCE;
    // operator[] inserts an empty entry for a new list, which is filled just below; equal lists
    // therefore share one matcher object across all rules.
    auto& shared = Rule::MATCHERS_CACHE_KEY[list];
    if (!shared)
        shared = std::make_shared<KeyMatcher>(list);
    return shared;
}

std::shared_ptr<AttributeMatcher> RuleBuilder::getValueMatcher(const std::vector<std::string>& list)
{
    if (list.empty() || list.front() == STRING_WILDCARD)
        return AnyMatcher::INSTANCE;
    auto& shared = Rule::MATCHERS_CACHE_VALUE[list];
    if (!shared)
        shared = std::make_shared<ValueMatcher>(list);
    return shared;
}

} // namespace MapRenderTheme
