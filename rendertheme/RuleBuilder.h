#pragma once

#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/ClosedMatcher.h"
#include "rendertheme/ElementMatcher.h"
#include "rendertheme/Rule.h"
#include "rendertheme/RuleDefsClosed.h"
#include "rendertheme/RuleDefsElement.h"
#include "rendertheme/XmlUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

// Turns one "rule" element into a rule, sharing key and value matchers among the rules
// of the theme being loaded and leaving out conditions that its ancestors guarantee.
class RuleBuilder {
public:
    static const std::string E;
    static const std::string K;
    static const std::string V;
    static const std::string CLOSED;
    static const std::string ZOOM_MIN;
    static const std::string ZOOM_MAX;
    static const std::string STRING_NEGATION;
    static const std::string STRING_WILDCARD;

    // ruleStack: the open rules around this one, outermost first. coverageLookupsLeft:
    // what is left of the theme's lookups for dropping guaranteed conditions
    // (RuleOptimizer); without it the rule has a whole budget of its own.
    RuleBuilder(const std::string& elementName, const AttributeList& attributes,
                const std::vector<std::shared_ptr<Rule>>& ruleStack, size_t* coverageLookupsLeft = nullptr);

    std::shared_ptr<Rule> build();

    static std::shared_ptr<ElementMatcher> getElementMatcher(RuleDefsElement::Element element);
    static std::shared_ptr<ClosedMatcher> getClosedMatcher(RuleDefsClosed::Closed closed);
    // An empty list, or one starting with "*", gives the matcher that always holds.
    static std::shared_ptr<AttributeMatcher> getKeyMatcher(const std::vector<std::string>& keyList);
    static std::shared_ptr<AttributeMatcher> getValueMatcher(const std::vector<std::string>& valueList);
    // Pieces between '|'; empty pieces stay except after a trailing '|'.
    static std::vector<std::string> split(const std::string& text);

    std::shared_ptr<ClosedMatcher> closedMatcher;
    std::shared_ptr<ElementMatcher> elementMatcher;
    uint8_t zoomMax = 255;
    uint8_t zoomMin = 0;
    RuleDefsClosed::Closed closed = RuleDefsClosed::ANY;
    RuleDefsElement::Element element = RuleDefsElement::ANY;
    std::vector<std::string> keyList;
    std::string keys;
    std::vector<std::shared_ptr<Rule>> ruleStack;
    std::vector<std::string> valueList;
    std::string values;

private:
    size_t* m_coverageLookupsLeft;
};

} // namespace MapRenderTheme
