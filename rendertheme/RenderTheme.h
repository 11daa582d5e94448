#pragma once

#include "core/LRUCache.h"
#include "core/Tag.h"
#include "rendertheme/AttributeMatcher.h"
#include "rendertheme/MatchingCacheKey.h"
#include "rendertheme/RenderCallback.h"
#include "rendertheme/RenderInstruction.h"
#include "rendertheme/Rule.h"
#include "rendertheme/RuleDefsClosed.h"
#include "rendertheme/TestedTagIds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

class RenderThemeBuilder;

// A loaded theme: its top-level rules, drawing level count, map background and base
// sizes, and a cache of the instructions that applied to recently matched ways.
class RenderTheme {
public:
    using MatchingCache = MapCore::LRUCache<MatchingCacheKey, Rule::InstructionList, MatchingCacheKey::Comparator>;
    static constexpr int MATCHING_CACHE_SIZE = 512;
    // The instructions one point or way is drawn with. Each one drawn is a shape or label
    // the tile keeps and paints, and the matching caches keep the list. Real themes give
    // one element at most 9; past this bound the rest are not drawn.
    static constexpr size_t MAX_INSTRUCTIONS_PER_ELEMENT = 64;

    explicit RenderTheme(const RenderThemeBuilder& builder);
    ~RenderTheme();
    RenderTheme(const RenderTheme&) = delete;
    RenderTheme& operator=(const RenderTheme&) = delete;

    void matchNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel);
    // The renderer passes YES or NO.
    void matchWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                  RuleDefsClosed::Closed closed);
    void scaleStrokeWidth(float scaleFactor);
    void scaleTextSize(float scaleFactor);
    int getLevelCount() const { return levels; }
    int getMapBackground() const { return mapBackground; }
    // Destroys every instruction and drops rules and cache; later calls do nothing.
    void destroy();
    void addRule(const std::shared_ptr<Rule>& rule);
    void setLevels(int levelCount) { levels = levelCount; }

    // What of a way's tags the rules can test, as the key of the matching cache: for
    // each tag whose key or value some rule names (value conditions look at every tag),
    // the number of that key and of that value, 0 for a text no rule names. A rule tells
    // tags apart only by such names, so ways with the same numbers match alike and share
    // a cache entry: named ways too, where some rule asks whether a name is there but
    // none what it says. Appends to `tested`.
    void testedTags(const std::vector<MapCore::Tag>& tags, std::vector<MapCore::Tag>& tested);
    // Whether a way can give a label at this zoom level in a tile that none of its shapes
    // and line symbols reach. Only captions and path texts make labels there, and only
    // with their text key among the tags, and area symbols; each of them also only with
    // one of the keys that its nearest enclosing rule asks for. False means that matching
    // the way would add nothing to such a tile.
    bool mayLabelWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel);

    float baseStrokeWidth;
    float baseTextSize;
    int32_t levels = 0;
    int32_t mapBackground;
    std::shared_ptr<MatchingCache> matchingCache;
    // The same for points of interest, whose rules are told apart by the same tags.
    std::shared_ptr<MatchingCache> nodeMatchingCache;
    std::vector<std::shared_ptr<Rule>> rulesList;

private:
    void collectTestedTags();
    void collectTestedTags(const Rule& rule);
    void collectTestedTags(const AttributeMatcher* matcher);
    void collectLabelNeeds(uint8_t zoomLevel);
    // `anyOf`: the keys of which the nearest enclosing rule asks for one, if any.
    void collectLabelNeeds(const Rule& rule, uint8_t zoomLevel, const std::vector<std::string>* anyOf);
    // The bit of a key among those the label instructions need; 0 when there are too many.
    uint64_t labelKeyBit(const std::string& key);
    static std::string idText(uint32_t id);
    // Draws with the instructions the cache holds for the probe's key; false when it holds
    // none.
    static bool renderCached(MatchingCache& cache, const MatchingCacheKey::Probe& probe, RenderCallback& callback,
                             const std::vector<MapCore::Tag>& tags, bool way);
    // Names the bound once for the theme when an element passed it.
    void noteMatched(bool complete);

    bool m_toldInstructionBound = false;
    bool m_testedTagsKnown = false;
    // A condition of a kind not known here: every tag counts.
    bool m_allTagsTested = false;
    TestedTagIds m_tagIds;
    // What one label instruction needs of a way's keys, as bits of m_labelKeys: all of
    // `all` and, unless it is 0, one of `anyOf`.
    struct LabelNeed {
        uint64_t all;
        uint64_t anyOf;
        bool operator<(const LabelNeed& other) const
        {
            return all != other.all ? all < other.all : anyOf < other.anyOf;
        }
        bool operator==(const LabelNeed& other) const { return all == other.all && anyOf == other.anyOf; }
    };
    // For the zoom level last asked about; -1 for none.
    int m_labelNeedsZoom = -1;
    TestedTagIds m_labelKeys;
    std::vector<LabelNeed> m_labelNeeds;
    // The text keys and the keys that symbols ask for: every need wants one of them, and
    // they are few, so a way with none of them is told apart quickly.
    TestedTagIds m_triggerKeys;
    // A label instruction under no rule that asks for a key, of a kind not known here,
    // or too many keys: every way may give a label.
    bool m_everyWayMayLabel = true;
    std::vector<MapCore::Tag> m_keyTags;
};

} // namespace MapRenderTheme
