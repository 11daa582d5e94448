#include "rendertheme/RenderTheme.h"

#include "rendertheme/RenderThemeBuilder.h"

namespace MapRenderTheme {

RenderTheme::RenderTheme(const RenderThemeBuilder& builder)
    : baseStrokeWidth(builder.baseStrokeWidth), baseTextSize(builder.baseTextSize),
      mapBackground(builder.mapBackground), matchingCache(std::make_shared<MatchingCache>(MATCHING_CACHE_SIZE))
{
}

RenderTheme::~RenderTheme()
{
    destroy();
}

void RenderTheme::matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel)
{
    for (const auto& rule : rulesList)
        rule->matchNode(callback, tags, zoomLevel);
}

void RenderTheme::matchWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                           RuleDefsClosed::Closed closed)
{
    if (!matchingCache)
        return; // destroyed
    // The lookup goes over the caller's tags; they are copied only when a new entry is
    // stored. Keys that agree on everything but the tag texts are adjacent in the map.
    const MatchingCacheKey::Probe probe(tags, zoomLevel, closed);
    auto& entries = matchingCache->entries;
    for (auto it = entries.lower_bound(probe); it != entries.end() && !entries.key_comp()(probe, it->first); ++it) {
        if (probe.sameKey(it->first)) {
            for (const auto& instruction : it->second)
                instruction->renderWay(callback, tags);
            return;
        }
    }
    Rule::InstructionList matchingList;
    for (const auto& rule : rulesList)
        rule->matchWay(callback, tags, zoomLevel, closed, matchingList);
    matchingCache->put(MatchingCacheKey(tags, zoomLevel, closed), matchingList);
}

void RenderTheme::scaleStrokeWidth(float scaleFactor)
{
    for (const auto& rule : rulesList)
        rule->scaleStrokeWidth(scaleFactor * baseStrokeWidth);
}

void RenderTheme::scaleTextSize(float scaleFactor)
{
    for (const auto& rule : rulesList)
        rule->scaleTextSize(scaleFactor * baseTextSize);
}

void RenderTheme::destroy()
{
    if (!matchingCache)
        return;
    matchingCache->clear();
    for (const auto& rule : rulesList)
        rule->onDestroy();
    rulesList.clear();
    matchingCache.reset();
}

void RenderTheme::addRule(const std::shared_ptr<Rule>& rule)
{
    rulesList.push_back(rule);
}

} // namespace MapRenderTheme
