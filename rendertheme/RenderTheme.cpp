/*
 * Matches points and ways against the theme's rules and draws them through a RenderCallback,
 * keeping one LRU cache for ways and one for points from a reduced tag key to the instructions
 * found. Each match first reduces the tags to the numbers of the keys and values some rule names,
 * looks that key up, and on a miss walks the top-level rules and stores what they collected. The
 * tested names and the per-zoom label needs behind mayLabelWay are derived on first use from the
 * rules, and addRule marks both stale. destroy releases every rule and both caches; later match
 * calls return without drawing.
 */
#include "rendertheme/RenderTheme.h"

#include "rendertheme/AnyMatcher.h"
#include "rendertheme/Area.h"
#include "rendertheme/Caption.h"
#include "rendertheme/Circle.h"
#include "rendertheme/KeyMatcher.h"
#include "rendertheme/Line.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/NegativeMatcher.h"
#include "rendertheme/NegativeRule.h"
#include "rendertheme/PathText.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/RenderThemeBuilder.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/ValueMatcher.h"

#include <algorithm>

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
    // A null cache means destroy has run.
    if (!nodeMatchingCache)
        return; // destroyed
    // m_keyTags is reused between calls, and testedTags appends, so it has to be cleared first.
    m_keyTags.clear();
    testedTags(tags, m_keyTags);
    // Points have no closed-ness; the value only fills the key.
    const MatchingCacheKey::Probe probe(m_keyTags, zoomLevel, RuleDefsClosed::ANY);
    // On a hit the cached instructions draw directly; no rule is consulted.
    if (renderCached(*nodeMatchingCache, probe, callback, tags, false))
        return;
    Rule::InstructionList matchingList;
    bool complete = true;
    // The loop stops at the first rule that reports false, which noteMatched treats as the
    // instruction bound being passed.
    for (auto rule = rulesList.begin(); complete && rule != rulesList.end(); ++rule)
        complete = (*rule)->matchNode(callback, tags, zoomLevel, matchingList);
    noteMatched(complete);
    // The list is stored even when incomplete, so later elements with the same key get the same
    // shortened list.
    nodeMatchingCache->put(MatchingCacheKey(m_keyTags, zoomLevel, RuleDefsClosed::ANY), matchingList);
}

bool RenderTheme::renderCached(MatchingCache& cache, const MatchingCacheKey::Probe& probe, RenderCallback& callback,
                               const std::vector<MapCore::Tag>& tags, bool way)
{
    // The lookup goes over the tested tags; they are copied only when a new entry is
    // stored. Keys that agree on everything but the tag texts are adjacent in the map.
    auto& entries = cache.entries;
    // Scans from the first entry not less than the probe through every entry the comparator holds
    // equal to it; sameKey then picks the one whose tag texts agree too.
    for (auto it = entries.lower_bound(probe); it != entries.end() && !entries.key_comp()(probe, it->first); ++it) {
        if (probe.sameKey(it->first)) {
            for (const auto& instruction : it->second) {
                if (way)
                    instruction->renderWay(callback, tags);
                else
                    instruction->renderNode(callback, tags);
            }
            // Returns at the first agreeing entry, so at most one cached list is drawn.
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
    bool complete = true;
    for (auto rule = rulesList.begin(); complete && rule != rulesList.end(); ++rule)
        complete = (*rule)->matchWay(callback, tags, zoomLevel, closed, matchingList);
    noteMatched(complete);
    matchingCache->put(MatchingCacheKey(m_keyTags, zoomLevel, closed), matchingList);
}

void RenderTheme::noteMatched(bool complete)
{
    // m_toldInstructionBound is never reset, so the trace appears at most once per theme.
    if (complete || m_toldInstructionBound)
        return;
    m_toldInstructionBound = true;
    RenderThemeHandler::trace("an element that the theme draws with more than " +
                              std::to_string(MAX_INSTRUCTIONS_PER_ELEMENT) +
                              " instructions is drawn with the first of them only");
}

void RenderTheme::testedTags(const std::vector<MapCore::Tag>& tags, std::vector<MapCore::Tag>& tested)
{
    // Runs collectTestedTags on first use and again after any addRule, which clears
    // m_testedTagsKnown.
    if (!m_testedTagsKnown)
        collectTestedTags();
    // With a condition of an unknown kind somewhere, the key is the full tag list, texts and all.
    if (m_allTagsTested) {
        tested.insert(tested.end(), tags.begin(), tags.end());
        return;
    }
    for (const MapCore::Tag& tag : tags) {
        const uint32_t key = m_tagIds.keyId(tag.key);
        const uint32_t value = m_tagIds.valueId(tag.value);
        // A tag with both numbers 0 is left out. E.g. if the rules name key highway (number 3) but
        // never the value primary, highway=primary enters the key as the pair (3, 0).
        if (key != 0 || value != 0)
            tested.emplace_back(idText(key), idText(value));
    }
}

// The four raw bytes of the id, in machine order, form the text, so two texts are equal exactly
// when their ids are.
std::string RenderTheme::idText(uint32_t id)
{
    // Four bytes: short enough to live inside the string object.
    return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}

bool RenderTheme::mayLabelWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel)
{
    // Needs are rebuilt when the zoom differs from the last one; addRule stores -1, which no
    // uint8_t level equals.
    if (m_labelNeedsZoom != zoomLevel)
        collectLabelNeeds(zoomLevel);
    if (m_everyWayMayLabel)
        return true;
    // Every need wants a text key or a symbol's key, so a way with none of the trigger keys is
    // rejected here.
    if (std::none_of(tags.begin(), tags.end(),
                     [this](const MapCore::Tag& tag) { return m_triggerKeys.keyId(tag.key) != 0; }))
        return false;
    // Bit id-1 marks each present label key; an id above 64 cannot reach here, because labelKeyBit
    // then set m_everyWayMayLabel and the check above returned.
    uint64_t present = 0;
    for (const MapCore::Tag& tag : tags) {
        if (const uint32_t id = m_labelKeys.keyId(tag.key))
            present |= uint64_t{1} << (id - 1);
    }
    // E.g. need all 0b001, anyOf 0b110 holds for present 0b101 (bit 0 in all, bit 2 among anyOf)
    // but not for 0b001.
    for (const LabelNeed& need : m_labelNeeds) {
        if ((present & need.all) == need.all && (need.anyOf == 0 || (present & need.anyOf) != 0))
            return true;
    }
    return false;
}

void RenderTheme::collectTestedTags()
{
    // m_allTagsTested is reset here and set again only by a condition of an unknown kind.
    m_testedTagsKnown = true;
    m_allTagsTested = false;
    m_tagIds.clear();
    for (const auto& rule : rulesList) {
        if (rule)
            collectTestedTags(*rule);
    }
}

void RenderTheme::collectLabelNeeds(uint8_t zoomLevel)
{
    // The zoom is recorded first, so the needs count as current even for a theme with no rules.
    m_labelNeedsZoom = zoomLevel;
    m_everyWayMayLabel = false;
    m_labelKeys.clear();
    m_labelNeeds.clear();
    m_triggerKeys.clear();
    for (const auto& rule : rulesList) {
        if (rule)
            collectLabelNeeds(*rule, zoomLevel, nullptr);
    }
    // Sorting then removing adjacent duplicates leaves each distinct need once, so mayLabelWay
    // tests it once.
    std::sort(m_labelNeeds.begin(), m_labelNeeds.end());
    m_labelNeeds.erase(std::unique(m_labelNeeds.begin(), m_labelNeeds.end()), m_labelNeeds.end());
}

uint64_t RenderTheme::labelKeyBit(const std::string& key)
{
    m_labelKeys.addKey(key);
    const uint32_t id = m_labelKeys.keyId(key);
    // The 65th distinct key gets id 65, which no bit of the 64-bit masks can hold, so every way is
    // let through; the 0 returned adds no bit to the need.
    if (id > 64) {
        m_everyWayMayLabel = true;
        return 0;
    }
    return uint64_t{1} << (id - 1);
}

void RenderTheme::collectLabelNeeds(const Rule& rule, uint8_t zoomLevel, const std::vector<std::string>* anyOf)
{
    // Where the rule cannot hold for a way, neither can its sub-rules.
    if (zoomLevel < rule.zoomMin || zoomLevel > rule.zoomMax || !rule.elementMatcher
        || !rule.elementMatcher->matches(RuleDefsElement::WAY))
        return;
    // Only a positive rule with a KeyMatcher narrows anyOf; any other rule passes on what its
    // parent asked for.
    if (const auto* positive = dynamic_cast<const PositiveRule*>(&rule)) {
        if (const auto* keys = dynamic_cast<const KeyMatcher*>(positive->keyMatcher.get())) {
            if (keys->keyList.empty())
                return; // holds for no way
            anyOf = &keys->keyList;
        }
    }
    uint64_t anyOfBits = 0;
    if (anyOf != nullptr) {
        for (const std::string& key : *anyOf)
            anyOfBits |= labelKeyBit(key);
    }
    for (const auto& instruction : rule.renderInstructions) {
        const RenderInstruction* const item = instruction.get();
        if (item == nullptr || dynamic_cast<const Area*>(item) || dynamic_cast<const Line*>(item)
            || dynamic_cast<const LineSymbol*>(item) || dynamic_cast<const Circle*>(item))
            continue;
        if (dynamic_cast<const Symbol*>(item) != nullptr) {
            // A symbol under no key-asking rule may appear for any way.
            if (anyOf == nullptr) {
                m_everyWayMayLabel = true;
                continue;
            }
            for (const std::string& key : *anyOf)
                m_triggerKeys.addKey(key);
            // A symbol needs no text key, only one of its rule's keys, so its `all` is 0.
            m_labelNeeds.push_back(LabelNeed{0, anyOfBits});
            continue;
        }
        const TextKey* textKey = nullptr;
        if (const auto* caption = dynamic_cast<const Caption*>(item)) {
            textKey = caption->textKey.get();
        } else if (const auto* pathText = dynamic_cast<const PathText*>(item)) {
            textKey = pathText->textKey.get();
        } else {
            m_everyWayMayLabel = true; // a kind not known here
            continue;
        }
        if (textKey == nullptr)
            continue; // no text to show
        m_triggerKeys.addKey(textKey->key);
        // A text needs its own key present, plus one of the enclosing rule's keys when there is
        // such a rule.
        m_labelNeeds.push_back(LabelNeed{labelKeyBit(textKey->key), anyOfBits});
    }
    for (const auto& sub : rule.subRules) {
        if (sub)
            collectLabelNeeds(*sub, zoomLevel, anyOf);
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
        // A rule of neither known kind may test any tag, so all tags count.
        m_allTagsTested = true;
    }
    // Sub-rules are walked whatever kind the parent is, so their names are still collected.
    for (const auto& sub : rule.subRules) {
        if (sub)
            collectTestedTags(*sub);
    }
}

void RenderTheme::collectTestedTags(const AttributeMatcher* matcher)
{
    // An AnyMatcher names nothing, so it adds no ids.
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
    // Rules get the product of factor and theme base, e.g. factor 2 with base 1.5 passes 3.
    for (const auto& rule : rulesList)
        rule->scaleStrokeWidth(scaleFactor * baseStrokeWidth);
}

void RenderTheme::scaleTextSize(float scaleFactor)
{
    // As for stroke widths: factor 1.2 with base text size 1 passes 1.2.
    for (const auto& rule : rulesList)
        rule->scaleTextSize(scaleFactor * baseTextSize);
}

void RenderTheme::destroy()
{
    // matchingCache doubles as the destroyed flag, so a second call, including the destructor's,
    // does nothing.
    if (!matchingCache)
        return;
    matchingCache->clear();
    nodeMatchingCache->clear();
    // onDestroy runs while the list still holds the rules, before clear may release them.
    for (const auto& rule : rulesList)
        rule->onDestroy();
    rulesList.clear();
    matchingCache.reset();
    nodeMatchingCache.reset();
}

void RenderTheme::addRule(const std::shared_ptr<Rule>& rule)
{
    // The tested names and the label needs both depend on the rule set, so each addition marks
    // them stale for rebuilding on next use.
    m_testedTagsKnown = false;
    m_labelNeedsZoom = -1;
    rulesList.push_back(rule);
}

} // namespace MapRenderTheme
