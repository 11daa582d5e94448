#include "rendertheme/RenderTheme.h"

#include "rendertheme/AnyMatcher.h"
#include "rendertheme/KeyMatcher.h"
#include "rendertheme/NegativeMatcher.h"
#include "rendertheme/NegativeRule.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/RenderThemeBuilder.h"
#include "rendertheme/ValueMatcher.h"

namespace MapRenderTheme {

RenderTheme::RenderTheme(const RenderThemeBuilder& builder)
    : baseStrokeWidth(builder.baseStrokeWidth), baseTextSize(builder.baseTextSize),
      mapBackground(builder.mapBackground), matchingCache(std::make_shared<MatchingCache>(MATCHING_CACHE_SIZE)),
      nodeMatchingCache(std::make_shared<MatchingCache>(MATCHING_CACHE_SIZE))
{
}

RenderTheme::~RenderTheme()
{
    destroy();
}

void RenderTheme::matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel)
{
    if (!nodeMatchingCache)
        return; // destroyed
    m_keyTags.clear();
    testedTags(tags, m_keyTags);
    // Points have no closed-ness; the value only fills the key.
    const MatchingCacheKey::Probe probe(m_keyTags, zoomLevel, RuleDefsClosed::ANY);
    if (renderCached(*nodeMatchingCache, probe, callback, tags, false))
        return;
    Rule::InstructionList matchingList;
    for (const auto& rule : rulesList)
        rule->matchNode(callback, tags, zoomLevel, matchingList);
    nodeMatchingCache->put(MatchingCacheKey(m_keyTags, zoomLevel, RuleDefsClosed::ANY), matchingList);
}

bool RenderTheme::renderCached(MatchingCache& cache, const MatchingCacheKey::Probe& probe, RenderCallback& callback,
                               const std::vector<MapCore::Tag>& tags, bool way)
{
    // The lookup goes over the tested tags; they are copied only when a new entry is
    // stored. Keys that agree on everything but the tag texts are adjacent in the map.
    auto& entries = cache.entries;
    for (auto it = entries.lower_bound(probe); it != entries.end() && !entries.key_comp()(probe, it->first); ++it) {
        if (probe.sameKey(it->first)) {
            for (const auto& instruction : it->second) {
                if (way)
                    instruction->renderWay(callback, tags);
                else
                    instruction->renderNode(callback, tags);
            }
            return true;
        }
    }
    return false;
}

void RenderTheme::matchWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                           RuleDefsClosed::Closed closed)
{
    if (!matchingCache)
        return; // destroyed
    m_keyTags.clear();
    testedTags(tags, m_keyTags);
    const MatchingCacheKey::Probe probe(m_keyTags, zoomLevel, closed);
    if (renderCached(*matchingCache, probe, callback, tags, true))
        return;
    Rule::InstructionList matchingList;
    for (const auto& rule : rulesList)
        rule->matchWay(callback, tags, zoomLevel, closed, matchingList);
    matchingCache->put(MatchingCacheKey(m_keyTags, zoomLevel, closed), matchingList);
}

void RenderTheme::testedTags(const std::vector<MapCore::Tag>& tags, std::vector<MapCore::Tag>& tested)
{
    if (!m_testedTagsKnown)
        collectTestedTags();
    if (m_allTagsTested) {
        tested.insert(tested.end(), tags.begin(), tags.end());
        return;
    }
    for (const MapCore::Tag& tag : tags) {
        const uint32_t key = m_tagIds.keyId(tag.key);
        const uint32_t value = m_tagIds.valueId(tag.value);
        if (key != 0 || value != 0)
            tested.emplace_back(idText(key), idText(value));
    }
}

std::string RenderTheme::idText(uint32_t id)
{
    // Four bytes: short enough to live inside the string object.
    return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}

void RenderTheme::collectTestedTags()
{
    m_testedTagsKnown = true;
    m_allTagsTested = false;
    m_tagIds.clear();
    for (const auto& rule : rulesList) {
        if (rule)
            collectTestedTags(*rule);
    }
}

void RenderTheme::collectTestedTags(const Rule& rule)
{
    if (const auto* positive = dynamic_cast<const PositiveRule*>(&rule)) {
        collectTestedTags(positive->keyMatcher.get());
        collectTestedTags(positive->valueMatcher.get());
    } else if (const auto* negative = dynamic_cast<const NegativeRule*>(&rule)) {
        collectTestedTags(negative->attributeMatcher.get());
    } else {
        m_allTagsTested = true;
    }
    for (const auto& sub : rule.subRules) {
        if (sub)
            collectTestedTags(*sub);
    }
}

void RenderTheme::collectTestedTags(const AttributeMatcher* matcher)
{
    if (matcher == nullptr || dynamic_cast<const AnyMatcher*>(matcher) != nullptr)
        return;
    if (const auto* keys = dynamic_cast<const KeyMatcher*>(matcher)) {
        for (const std::string& key : keys->keyList)
            m_tagIds.addKey(key);
    } else if (const auto* values = dynamic_cast<const ValueMatcher*>(matcher)) {
        for (const std::string& value : values->valueList)
            m_tagIds.addValue(value);
    } else if (const auto* negative = dynamic_cast<const NegativeMatcher*>(matcher)) {
        for (const std::string& key : negative->keyList)
            m_tagIds.addKey(key);
        for (const std::string& value : negative->valueList)
            m_tagIds.addValue(value);
    } else {
        m_allTagsTested = true;
    }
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
    nodeMatchingCache->clear();
    for (const auto& rule : rulesList)
        rule->onDestroy();
    rulesList.clear();
    matchingCache.reset();
    nodeMatchingCache.reset();
}

void RenderTheme::addRule(const std::shared_ptr<Rule>& rule)
{
    m_testedTagsKnown = false;
    rulesList.push_back(rule);
}

} // namespace MapRenderTheme
