/*
 * Walks a tree of rules. A rule whose own conditions hold, as tested by the subclass's matchesNode
 * or matchesWay, applies its instructions in order and then tries its sub-rules in the order they
 * were added. Drawing order is therefore depth-first, parent before children. Scaling, completion
 * and destruction recurse through the tree the same way.
 */
#include "rendertheme/Rule.h"

#include "rendertheme/RenderTheme.h"
#include "rendertheme/RuleBuilder.h"

namespace MapRenderTheme {

Rule::MatcherCache Rule::MATCHERS_CACHE_KEY;
Rule::MatcherCache Rule::MATCHERS_CACHE_VALUE;

Rule::Rule(const RuleBuilder& builder, int32_t type)
    : ruleType(type), closedMatcher(builder.closedMatcher), elementMatcher(builder.elementMatcher),
      zoomMax(builder.zoomMax), zoomMin(builder.zoomMin)
{
}

void Rule::matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel)
{
    if (!matchesNode(tags, zoomLevel))
        return;
    for (const auto& instruction : renderInstructions)
        instruction->renderNode(callback, tags);
    for (const auto& rule : subRules)
        rule->matchNode(callback, tags, zoomLevel);
}

bool Rule::matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                     InstructionList& matchingList)
{
    // A rule that does not match returns true, so the caller goes on to its siblings. False passes
    // up every level and ends the whole walk.
    if (!matchesNode(tags, zoomLevel))
        return true;
    for (const auto& instruction : renderInstructions) {
        // The limit is tested before drawing. With the list full, the next instruction that
        // applies is neither drawn nor listed, and false is returned.
        if (matchingList.size() >= RenderTheme::MAX_INSTRUCTIONS_PER_ELEMENT)
            return false;
        instruction->renderNode(callback, tags);
        matchingList.push_back(instruction);
    }
    for (const auto& rule : subRules) {
        if (!rule->matchNode(callback, tags, zoomLevel, matchingList))
            return false;
    }
    return true;
}

bool Rule::matchWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                    RuleDefsClosed::Closed closed, InstructionList& matchingList)
{
    if (!matchesWay(tags, zoomLevel, closed))
        return true;
    for (const auto& instruction : renderInstructions) {
        if (matchingList.size() >= RenderTheme::MAX_INSTRUCTIONS_PER_ELEMENT)
            return false;
        instruction->renderWay(callback, tags);
        matchingList.push_back(instruction);
    }
    for (const auto& rule : subRules) {
        if (!rule->matchWay(callback, tags, zoomLevel, closed, matchingList))
            return false;
    }
    return true;
}

void Rule::scaleStrokeWidth(float scaleFactor)
{
    for (const auto& instruction : renderInstructions)
        instruction->scaleStrokeWidth(scaleFactor);
    for (const auto& rule : subRules)
        rule->scaleStrokeWidth(scaleFactor);
}

void Rule::scaleTextSize(float scaleFactor)
{
    for (const auto& instruction : renderInstructions)
        instruction->scaleTextSize(scaleFactor);
    for (const auto& rule : subRules)
        rule->scaleTextSize(scaleFactor);
}

void Rule::onComplete()
{
    // Each rule of the tree clears the caches; after the first rule, the rest find them already
    // empty.
    MATCHERS_CACHE_KEY.clear();
    MATCHERS_CACHE_VALUE.clear();
    for (const auto& rule : subRules)
        rule->onComplete();
}

void Rule::onDestroy()
{
    // Each instruction is destroyed before its pointer is reset; the vectors are emptied
    // afterwards.
    for (auto& instruction : renderInstructions) {
        instruction->destroy();
        instruction.reset();
    }
    for (auto& rule : subRules) {
        rule->onDestroy();
        rule.reset();
    }
    renderInstructions.clear();
    subRules.clear();
    // The matchers are dropped too, so a destroyed rule holds nothing from the load.
    closedMatcher.reset();
    elementMatcher.reset();
}

void Rule::addRenderingInstruction(const std::shared_ptr<RenderInstruction>& instruction)
{
    renderInstructions.push_back(instruction);
}

void Rule::addSubRule(const std::shared_ptr<Rule>& rule)
{
    subRules.push_back(rule);
}

} // namespace MapRenderTheme
