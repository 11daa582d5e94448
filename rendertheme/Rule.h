#pragma once

#include "core/Tag.h"
#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/ClosedMatcher.h"
#include "rendertheme/ElementMatcher.h"
#include "rendertheme/RenderCallback.h"
#include "rendertheme/RenderInstruction.h"
#include "rendertheme/RuleDefsClosed.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

class RuleBuilder;

// One rule of a theme: conditions on zoom level, element kind, closed-ness and tags,
// the drawing instructions that apply when they hold, and nested rules that are tried
// only then.
class Rule {
public:
    using MatcherCache = std::map<std::vector<std::string>, std::shared_ptr<AttributeMatcher>>;
    using InstructionList = std::vector<std::shared_ptr<RenderInstruction>>;

    Rule(const RuleBuilder& builder, int32_t type);
    virtual ~Rule() = default;
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    virtual bool matchesNode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel) const = 0;
    virtual bool matchesWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                            RuleDefsClosed::Closed closed) const = 0;

    // Draws a point of interest: this rule's instructions, then the sub-rules', when
    // this rule's conditions hold.
    void matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel);
    // The same, appending every instruction applied, in drawing order, until the list
    // holds as many as one element may get (RenderTheme::MAX_INSTRUCTIONS_PER_ELEMENT).
    // False when an instruction that applies was left out for that.
    bool matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                   InstructionList& matchingList);
    // Draws a way likewise and appends the instructions applied, in drawing order.
    bool matchWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                  RuleDefsClosed::Closed closed, InstructionList& matchingList);
    void scaleStrokeWidth(float scaleFactor);
    void scaleTextSize(float scaleFactor);
    // Ends the loading of a tree; forgets the matchers shared during the load.
    void onComplete();
    // Destroys the instructions and drops the sub-rules.
    void onDestroy();
    void addRenderingInstruction(const std::shared_ptr<RenderInstruction>& instruction);
    void addSubRule(const std::shared_ptr<Rule>& rule);

    // Key and value matchers shared by the rules of the theme being loaded.
    static MatcherCache MATCHERS_CACHE_KEY;
    static MatcherCache MATCHERS_CACHE_VALUE;

    // 0 positive, 1 negative.
    int32_t ruleType;
    InstructionList renderInstructions;
    std::vector<std::shared_ptr<Rule>> subRules;
    std::shared_ptr<ClosedMatcher> closedMatcher;
    std::shared_ptr<ElementMatcher> elementMatcher;
    uint8_t zoomMax;
    uint8_t zoomMin;
};

} // namespace MapRenderTheme
