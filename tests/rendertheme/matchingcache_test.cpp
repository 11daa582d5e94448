/*
 * Tests for the way-matching cache. MatchingCacheKey's hash, equality, Comparator ordering and
 * Probe lookup must agree with each other case by case. A fixture theme holds one CountingRule
 * whose two lines report as "way:0" and "way:1", and it checks that a repeated matchWay replays
 * the stored calls without testing the rule again. It also checks that replay hands on the
 * caller's tags, that misses are stored empty, that the eldest entry is evicted at capacity, that
 * destroy runs once however often it is called, and how stroke scaling and zoom ranges behave.
 */
#include "rendertheme/LineBuilder.h"
#include "rendertheme/Line.h"
#include "rendertheme/MatchingCacheKey.h"
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeBuilder.h"
#include "rendertheme/Rule.h"
#include "rendertheme/RuleBuilder.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::ScopedMapSettings;

namespace {

using Tags = std::vector<MapCore::Tag>;
using Summary = std::vector<std::string>;

// A rule that applies to ways carrying the key "highway" and counts how often it is tested.
class CountingRule : public Rule {
public:
    explicit CountingRule(const RuleBuilder& builder) : Rule(builder, 0) {}
    // Always false, so node matching never reaches this rule's instructions.
    bool matchesNode(const Tags&, uint8_t) const override { return false; }
    bool matchesWay(const Tags& tags, uint8_t, RuleDefsClosed::Closed) const override
    {
        // Counted on every call, hit or miss, so tests equals the number of times the theme walked
        // this rule; a cache hit leaves it unchanged.
        ++tests;
        for (const auto& tag : tags) {
            if (tag.key == "highway")
                return true;
        }
        return false;
    }
    // Mutable because matchesWay is const yet must count.
    mutable int tests = 0;
};

// Each test gets an empty theme with the counting rule as its only rule, carrying two line
// instructions built with 0 and 1.
class MatchingCache : public ::testing::Test {
protected:
    MatchingCache()
    {
        theme = RenderThemeBuilder(adapter, "rendertheme", {}).build();
        rule = std::make_shared<CountingRule>(RuleBuilder("rule", {}, {}));
        rule->addRenderingInstruction(LineBuilder(adapter, "line", {}, 0, "/").build());
        rule->addRenderingInstruction(LineBuilder(adapter, "line", {}, 1, "/").build());
        theme->addRule(rule);
        rule->onComplete();
    }

    // A fresh callback per call makes the summary hold only this match's calls.
    Summary matchWay(const Tags& tags, uint8_t zoom, RuleDefsClosed::Closed closed = RuleDefsClosed::NO)
    {
        RecordingRenderCallback callback;
        theme->matchWay(callback, tags, zoom, closed);
        return callback.summary();
    }

    // Members are constructed in declaration order, so the settings exist before the adapter and
    // theme are built and are torn down after them.
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    std::shared_ptr<RenderTheme> theme;
    std::shared_ptr<CountingRule> rule;
};

TEST(MatchingCacheKey, HashAndEquality)
{
    const Tags two = {{"highway", "primary"}, {"name", "A"}};
    const MatchingCacheKey key(two, 14, RuleDefsClosed::YES);
    // The stored hashCodeValue and hashCode() must report the same number.
    EXPECT_EQ(key.hashCodeValue, 985459);
    EXPECT_EQ(key.hashCode(), 985459);

    struct Case {
        Tags tags;
        uint8_t zoom;
        RuleDefsClosed::Closed closed;
        bool equal;
    };
    const Case cases[] = {
        {two, 14, RuleDefsClosed::YES, true},
        {{{"highway", "primary"}, {"name", "B"}}, 14, RuleDefsClosed::YES, false},   // same hash
        {{{"name", "A"}, {"highway", "primary"}}, 14, RuleDefsClosed::YES, false},   // other order
        {two, 15, RuleDefsClosed::YES, false},
        {two, 14, RuleDefsClosed::NO, false},
        {{{"highway", "primary"}}, 14, RuleDefsClosed::YES, false},
        // Colliding hash code: one tag fewer and 31 zoom levels more.
        {{{"highway", "primary"}}, 14 + 31, RuleDefsClosed::YES, false},
    };
    // Confirms that this case really collides, so equality cannot rest on the hash alone.
    EXPECT_EQ(MatchingCacheKey({{"highway", "primary"}}, 45, RuleDefsClosed::YES).hashCodeValue, 985459);
    const MatchingCacheKey::Comparator less;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MatchingCacheKey other(cases[i].tags, cases[i].zoom, cases[i].closed);
        EXPECT_EQ(key == other, cases[i].equal) << i;
        // Equivalence under the Comparator must match operator==, or an ordered container could
        // merge two distinct keys into one entry or hold one key twice.
        const bool equivalent = !less(key, other) && !less(other, key);
        EXPECT_EQ(equivalent, cases[i].equal) << i;
        // A Probe built from the same inputs must find the stored key exactly when a full key
        // would equal it.
        const MatchingCacheKey::Probe probe(cases[i].tags, cases[i].zoom, cases[i].closed);
        EXPECT_EQ(probe.sameKey(key), cases[i].equal) << "probe, case " << i;
        // A probe sorts where its key would, up to keys that differ only in the tag texts.
        if (less(key, other)) {
            EXPECT_FALSE(less(probe, key)) << i;
        }
        if (less(other, key)) {
            EXPECT_FALSE(less(key, probe)) << i;
        }
    }
}

// The first match misses and walks the rule (tests 1) and the second is a hit (still 1). Each of
// the four variants below then misses once, so 1 + 4 = 5 tests and five stored entries.
TEST_F(MatchingCache, RepeatedWaysReplayWithoutWalkingTheRules)
{
    const Tags tags = {{"highway", "primary"}, {"name", "A"}};
    EXPECT_EQ(matchWay(tags, 14), (Summary{"way:0", "way:1"}));
    EXPECT_EQ(rule->tests, 1);
    EXPECT_EQ(matchWay(tags, 14), (Summary{"way:0", "way:1"}));
    EXPECT_EQ(rule->tests, 1) << "a hit walks no rule";

    // Another order, value, zoom level or closed-ness is another key.
    matchWay({{"name", "A"}, {"highway", "primary"}}, 14);
    matchWay({{"highway", "primary"}, {"name", "B"}}, 14);
    matchWay(tags, 15);
    matchWay(tags, 14, RuleDefsClosed::YES);
    EXPECT_EQ(rule->tests, 5);
    EXPECT_EQ(theme->matchingCache->size(), 5u);
}

TEST_F(MatchingCache, HitsPassTheCallersTags)
{
    // A caption would show the caller's name: replay hands on the caller's tags.
    class TagEcho : public RenderInstruction {
    public:
        void destroy() override {}
        void renderNode(RenderCallback&, const Tags&) override {}
        // Draws the first tag's value as text, so the summary shows which tag list reached the
        // instruction.
        void renderWay(RenderCallback& callback, const Tags& tags) override
        {
            callback.renderWayText(tags.at(0).value, nullptr);
        }
        void scaleStrokeWidth(float) override {}
        void scaleTextSize(float) override {}
    };
    rule->addRenderingInstruction(std::make_shared<TagEcho>());
    const Tags tags = {{"highway", "x"}};
    EXPECT_EQ(matchWay(tags, 10), (Summary{"way:0", "way:1", "wayText:x"}));
    // The second call is a hit and must yield the same calls, text included.
    EXPECT_EQ(matchWay(tags, 10), (Summary{"way:0", "way:1", "wayText:x"}));
}

TEST_F(MatchingCache, UnmatchedWaysAreRememberedEmpty)
{
    // No rule draws for this way; the second call is still a hit, so tests stays 1.
    EXPECT_TRUE(matchWay({{"waterway", "river"}}, 12).empty());
    EXPECT_TRUE(matchWay({{"waterway", "river"}}, 12).empty());
    EXPECT_EQ(rule->tests, 1);
    // A non-null but empty entry tells a stored miss apart from a key that was never stored.
    const auto* stored = theme->matchingCache->get(MatchingCacheKey({{"waterway", "river"}}, 12, RuleDefsClosed::NO));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->empty());
}

// One key plus MATCHING_CACHE_SIZE more gives one distinct key over capacity, and every one is a
// miss. With a capacity of 3, keys "0" to "3" cost 4 tests and leave "1", "2" and "3" stored. "1"
// is then a hit and "0" a miss again.
TEST_F(MatchingCache, EldestEntryGoesBeyondCapacity)
{
    const Tags first = {{"highway", "0"}};
    matchWay(first, 10);
    for (int i = 1; i <= RenderTheme::MATCHING_CACHE_SIZE; ++i)
        matchWay({{"highway", std::to_string(i)}}, 10);
    EXPECT_EQ(theme->matchingCache->size(), static_cast<size_t>(RenderTheme::MATCHING_CACHE_SIZE));
    EXPECT_EQ(rule->tests, RenderTheme::MATCHING_CACHE_SIZE + 1);
    matchWay({{"highway", "1"}}, 10);
    EXPECT_EQ(rule->tests, RenderTheme::MATCHING_CACHE_SIZE + 1) << "the second key is still there";
    EXPECT_EQ(matchWay(first, 10), (Summary{"way:0", "way:1"}));
    EXPECT_EQ(rule->tests, RenderTheme::MATCHING_CACHE_SIZE + 2) << "the first key was evicted";
}

// After two destroy calls the cache is gone, the rules are cleared and matching draws nothing.
// Once the theme is released, each paint the adapter made must have been destroyed exactly once.
TEST_F(MatchingCache, DestroyReleasesEverythingOnce)
{
    matchWay({{"highway", "x"}}, 10);
    theme->destroy();
    theme->destroy();
    EXPECT_EQ(theme->matchingCache, nullptr);
    EXPECT_TRUE(theme->rulesList.empty());
    EXPECT_TRUE(matchWay({{"highway", "x"}}, 10).empty()) << "a destroyed theme draws nothing";
    theme.reset();
    for (const auto& paint : adapter.paints)
        EXPECT_EQ(paint->destroyCount, 1);
}

// The sub-rule's line has width 3, so with base 2 and factor 1.5 it must end at 3 × 2 × 1.5 = 9,
// however deep it is nested.
TEST_F(MatchingCache, ScalingAppliesTheBaseFactorsOnce)
{
    theme->baseStrokeWidth = 2.0f;
    auto sub = std::make_shared<CountingRule>(RuleBuilder("rule", {}, {}));
    auto line = LineBuilder(adapter, "line", {{"stroke-width", "3"}}, 2, "/").build();
    sub->addRenderingInstruction(line);
    rule->addSubRule(sub);
    theme->scaleStrokeWidth(1.5f);
    EXPECT_FLOAT_EQ(FakeGraphicAdapter::fake(line->stroke)->strokeWidth, 9.0f) << "not compounded down the tree";
}

// The outer rule's zoom-min 14 lies above its zoom-max 12, so no zoom passes it and its inner line
// never draws. The ranged rule draws at 5, 6 and 7, both bounds included. The loop covers every
// uint8_t zoom, and the empty tag list shows that rules without key conditions match any tags.
TEST(RuleZoomRange, BoundsAreInclusiveAndAnEmptyRangeHidesSubRules)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    auto theme = RenderThemeBuilder(adapter, "rendertheme", {}).build();
    auto outer = RuleBuilder("rule", {{"zoom-min", "14"}, {"zoom-max", "12"}}, {}).build();
    auto inner = RuleBuilder("rule", {}, {outer}).build();
    inner->addRenderingInstruction(LineBuilder(adapter, "line", {}, 0, "/").build());
    outer->addSubRule(inner);
    auto ranged = RuleBuilder("rule", {{"zoom-min", "5"}, {"zoom-max", "7"}}, {}).build();
    ranged->addRenderingInstruction(LineBuilder(adapter, "line", {}, 1, "/").build());
    theme->addRule(outer);
    theme->addRule(ranged);
    outer->onComplete();
    for (int zoom = 0; zoom <= 255; ++zoom) {
        RecordingRenderCallback callback;
        theme->matchWay(callback, {}, static_cast<uint8_t>(zoom), RuleDefsClosed::NO);
        const Summary expected = zoom >= 5 && zoom <= 7 ? Summary{"way:1"} : Summary{};
        EXPECT_EQ(callback.summary(), expected) << zoom;
    }
}

} // namespace
