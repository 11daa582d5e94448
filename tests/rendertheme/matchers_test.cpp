/*
 * Tests the tag, element and closed-way matchers and how RuleBuilder turns a rule's attributes
 * into them. Each matcher answers matches for one element, and isCoveredBy tells whether every
 * element it accepts is also accepted by another matcher. RuleBuilder builds a rule from an
 * attribute list and a stack of ancestor rules. It drops any condition an ancestor already
 * guarantees by putting the shared AnyMatcher instance in its place, and it reuses equal matchers
 * through static caches on Rule until onComplete empties them. Tests that build rules clear those
 * caches, directly or through onComplete, before the next case.
 */
#include "rendertheme/AnyMatcher.h"
#include "rendertheme/ClosedWayMatcher.h"
#include "rendertheme/ElementNodeMatcher.h"
#include "rendertheme/ElementWayMatcher.h"
#include "rendertheme/KeyMatcher.h"
#include "rendertheme/LinearWayMatcher.h"
#include "rendertheme/NegativeMatcher.h"
#include "rendertheme/NegativeRule.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/RuleBuilder.h"
#include "rendertheme/RuleOptimizer.h"
#include "rendertheme/ValueMatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace MapRenderTheme;

namespace {

using Tags = std::vector<MapCore::Tag>;
using Strings = std::vector<std::string>;

// Returns the shared AnyMatcher singleton as an AttributeMatcher, so tests can compare a rule's
// matcher with it by pointer.
std::shared_ptr<AttributeMatcher> any()
{
    return AnyMatcher::INSTANCE;
}

TEST(AttributeMatchers, Matches)
{
    struct Case {
        std::shared_ptr<AttributeMatcher> matcher;
        Tags tags;
        bool expected;
    };
    const auto key = std::make_shared<KeyMatcher>(Strings{"foo"});
    const auto value = std::make_shared<ValueMatcher>(Strings{"foo"});
    const auto negative = std::make_shared<NegativeMatcher>(Strings{"a"}, Strings{"x"});
    // Per these cases, a value matcher looks only at values and a key matcher only at keys, both
    // compare case-sensitively, and any one tag in the list can satisfy them; an empty list or no
    // tags never matches. The negative matcher passes when no tag has a listed key or when any tag
    // carries a listed value: a=y alone fails, but adding c=x passes.
    const Case cases[] = {
        {value, {{"", "foo"}}, true},
        {value, {{"", "bar"}}, false},
        {value, {{"foo", "bar"}}, false},
        {key, {{"foo", ""}}, true},
        {key, {{"bar", ""}}, false},
        {key, {{"a", "b"}, {"foo", "x"}}, true},
        {std::make_shared<KeyMatcher>(Strings{"Highway"}), {{"highway", "primary"}}, false},
        {key, {}, false},
        {value, {}, false},
        {std::make_shared<KeyMatcher>(Strings{}), {{"foo", "foo"}}, false},
        {std::make_shared<ValueMatcher>(Strings{}), {{"foo", "foo"}}, false},
        {negative, {}, true},
        {negative, {{"b", "y"}}, true},
        {negative, {{"a", "x"}}, true},
        {negative, {{"a", "y"}}, false},
        {negative, {{"a", "y"}, {"c", "x"}}, true},
        {any(), {}, true},
        {any(), {{"k", "v"}}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].matcher->matches(cases[i].tags), cases[i].expected) << i;
}

TEST(AttributeMatchers, CoverageMeansTheAncestorGuaranteesTheCondition)
{
    // isCoveredBy(other): an element that passes this matcher always passes other.
    struct Case {
        std::shared_ptr<AttributeMatcher> matcher;
        std::shared_ptr<AttributeMatcher> other;
        bool expected;
    };
    const auto highway = std::make_shared<KeyMatcher>(Strings{"highway"});
    const auto highwayRailway = std::make_shared<KeyMatcher>(Strings{"highway", "railway"});
    const auto primary = std::make_shared<ValueMatcher>(Strings{"primary"});
    const auto primarySecondary = std::make_shared<ValueMatcher>(Strings{"primary", "secondary"});
    const auto emptyKeys = std::make_shared<KeyMatcher>(Strings{});
    // Coverage follows inclusion of what each matcher accepts: highway is covered by
    // highway|railway because every element with a highway key passes both, while highway|railway
    // is not covered by highway. AnyMatcher is covered only by itself here, and the key and value
    // matchers listed are covered by AnyMatcher, but the negative matcher with empty lists is not.
    const Case cases[] = {
        {highway, highway, true},
        {highway, std::make_shared<KeyMatcher>(Strings{"highway"}), true},
        {highway, highwayRailway, true},          // the child accepts the ancestor's only key
        {highwayRailway, highway, false},         // an element may carry only railway
        {highwayRailway, highwayRailway, true},
        {highway, any(), true},
        {any(), highway, false},
        {any(), primary, false},
        {any(), any(), true},
        {primary, primarySecondary, true},
        {primarySecondary, primary, false},
        {primary, any(), true},
        {highway, std::make_shared<ValueMatcher>(Strings{""}), true},
        {emptyKeys, emptyKeys, true},
        {emptyKeys, any(), true},
        {emptyKeys, std::make_shared<NegativeMatcher>(Strings{"a"}, Strings{}), true},
        {emptyKeys, highway, false},
        {std::make_shared<NegativeMatcher>(Strings{}, Strings{}), any(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].matcher->isCoveredBy(cases[i].other), cases[i].expected) << i;
}

TEST(ElementAndClosedMatchers, MatchAndCoverage)
{
    const std::shared_ptr<ElementMatcher> node = ElementNodeMatcher::INSTANCE;
    const std::shared_ptr<ElementMatcher> way = ElementWayMatcher::INSTANCE;
    const std::shared_ptr<ElementMatcher> anyElement = AnyMatcher::INSTANCE;
    // Node and way matchers accept only their own element kind and reject the ANY value;
    // AnyMatcher covers the node matcher, but the node matcher does not cover AnyMatcher.
    EXPECT_TRUE(node->matches(RuleDefsElement::NODE));
    EXPECT_FALSE(node->matches(RuleDefsElement::WAY));
    EXPECT_FALSE(node->matches(RuleDefsElement::ANY));
    EXPECT_TRUE(way->matches(RuleDefsElement::WAY));
    EXPECT_FALSE(way->matches(RuleDefsElement::ANY));
    EXPECT_TRUE(node->isCoveredBy(node));
    EXPECT_TRUE(node->isCoveredBy(anyElement));
    EXPECT_FALSE(node->isCoveredBy(way));
    EXPECT_FALSE(anyElement->isCoveredBy(node));
    EXPECT_TRUE(anyElement->isCoveredBy(anyElement));

    const std::shared_ptr<ClosedMatcher> closed = ClosedWayMatcher::INSTANCE;
    const std::shared_ptr<ClosedMatcher> linear = LinearWayMatcher::INSTANCE;
    const std::shared_ptr<ClosedMatcher> anyClosed = AnyMatcher::INSTANCE;
    // The closed and linear way matchers do the same for YES and NO, and each rejects the ANY
    // value.
    EXPECT_TRUE(closed->matches(RuleDefsClosed::YES));
    EXPECT_FALSE(closed->matches(RuleDefsClosed::NO));
    EXPECT_FALSE(closed->matches(RuleDefsClosed::ANY));
    EXPECT_TRUE(linear->matches(RuleDefsClosed::NO));
    EXPECT_FALSE(linear->matches(RuleDefsClosed::ANY));
    EXPECT_TRUE(closed->isCoveredBy(closed));
    EXPECT_TRUE(closed->isCoveredBy(anyClosed));
    EXPECT_FALSE(closed->isCoveredBy(linear));
    EXPECT_FALSE(anyClosed->isCoveredBy(closed));
}

TEST(AnyMatcher, OneObjectBehindAllThreeInterfaces)
{
    const std::shared_ptr<AttributeMatcher> attribute = AnyMatcher::INSTANCE;
    const std::shared_ptr<ClosedMatcher> closed = AnyMatcher::INSTANCE;
    const std::shared_ptr<ElementMatcher> element = AnyMatcher::INSTANCE;
    // AnyMatcher reports matcherType 1 through each of its three interfaces; later tests use that
    // value to recognise it behind ElementMatcher and ClosedMatcher pointers.
    EXPECT_EQ(attribute->matcherType, 1);
    EXPECT_EQ(closed->matcherType, 1);
    EXPECT_EQ(element->matcherType, 1);
    EXPECT_TRUE(closed->matches(RuleDefsClosed::ANY));
    EXPECT_TRUE(element->matches(RuleDefsElement::ANY));
    // Equal use counts show that the converted pointer shares the singleton's control block rather
    // than owning a separate object.
    EXPECT_EQ(attribute.use_count(), AnyMatcher::INSTANCE.use_count()) << "ownership is shared";
}

// --- Rule builder -----------------------------------------------------------------

std::shared_ptr<Rule> buildRule(const AttributeList& attributes, const std::vector<std::shared_ptr<Rule>>& stack = {})
{
    // Builds a rule named "rule" from the given attributes; stack lists the ancestor rules,
    // outermost first, that the builder consults when dropping conditions.
    return RuleBuilder("rule", attributes, stack).build();
}

// One test element: kind picks node or way matching, and closed is read only for ways.
struct Element {
    RuleDefsElement::Element kind; // NODE or WAY
    Tags tags;
    uint8_t zoom;
    RuleDefsClosed::Closed closed;
};

bool applies(const Rule& rule, const Element& element)
{
    return element.kind == RuleDefsElement::NODE ? rule.matchesNode(element.tags, element.zoom)
                                                 : rule.matchesWay(element.tags, element.zoom, element.closed);
}

TEST(RuleBuilder, ConditionsFromAttributes)
{
    struct Case {
        AttributeList attributes;
        Element element;
        bool expected;
    };
    const auto N = RuleDefsElement::NODE;
    const auto W = RuleDefsElement::WAY;
    const auto Y = RuleDefsClosed::YES;
    const auto O = RuleDefsClosed::NO;
    // Per these cases, "e" ignores case and an unknown value matches both kinds. A "*" entry is a
    // wildcard only in first place and is a literal key elsewhere. An empty attribute acts as
    // absent, and an empty entry between separators is kept while a trailing one is dropped.
    // zoom-min "12abc" reads as 12. A "~" value makes the rule negative, passing elements without
    // a listed key or with a remaining listed value, where "~|*" leaves "*" as a literal.
    const Case cases[] = {
        // k and v alone: every element kind, closed-ness and zoom level.
        {{{"k", "highway"}, {"v", "primary"}}, {N, {{"highway", "primary"}}, 0, O}, true},
        {{{"k", "highway"}, {"v", "primary"}}, {W, {{"highway", "primary"}}, 255, Y}, true},
        {{{"k", "highway"}, {"v", "primary"}}, {W, {{"highway", "secondary"}}, 10, Y}, false},
        {{{"k", "highway"}, {"v", "primary|secondary"}}, {W, {{"highway", "secondary"}}, 10, Y}, true},
        // element kind, any case
        {{{"e", "way"}, {"k", "*"}, {"v", "*"}}, {N, {}, 10, O}, false},
        {{{"e", "Way"}, {"k", "*"}, {"v", "*"}}, {W, {}, 10, O}, true},
        {{{"e", "NODE"}, {"k", "*"}, {"v", "*"}}, {W, {}, 10, O}, false},
        {{{"e", "nonsense"}, {"k", "*"}, {"v", "*"}}, {W, {}, 10, O}, true},
        // closed-ness; node matching ignores it
        {{{"closed", "yes"}}, {W, {}, 10, O}, false},
        {{{"closed", "yes"}}, {W, {}, 10, Y}, true},
        {{{"closed", "No"}}, {W, {}, 10, O}, true},
        {{{"closed", "yes"}}, {N, {}, 10, O}, true},
        // wildcards and missing lists
        {{{"k", "*"}, {"v", "x"}}, {W, {{"any", "x"}}, 10, O}, true},
        {{{"k", "*|highway"}}, {W, {{"other", "x"}}, 10, O}, true},
        {{{"k", "highway|*"}}, {W, {{"*", "x"}}, 10, O}, true},
        {{{"k", "highway|*"}}, {W, {{"other", "x"}}, 10, O}, false},
        {{}, {N, {}, 3, O}, true},
        {{{"k", ""}, {"v", ""}}, {N, {{"a", "b"}}, 3, O}, true},
        {{{"k", "a||b"}}, {N, {{"", "z"}}, 3, O}, true},
        {{{"k", "a|"}}, {N, {{"", "z"}}, 3, O}, false},
        // zoom range
        {{{"zoom-min", "12abc"}}, {N, {}, 11, O}, false},
        {{{"zoom-min", "12abc"}}, {N, {}, 12, O}, true},
        {{{"zoom-max", "256"}}, {N, {}, 0, O}, true},
        {{{"zoom-max", "256"}}, {N, {}, 1, O}, false},
        {{{"zoom-max", "-1"}}, {N, {}, 255, O}, true},
        {{{"zoom-min", ""}}, {N, {}, 0, O}, true},
        {{{"zoom-min", "14"}, {"zoom-max", "12"}}, {N, {}, 13, O}, false},
        // negative rules
        {{{"k", "highway"}, {"v", "~"}}, {W, {{"railway", "rail"}}, 10, O}, true},
        {{{"k", "highway"}, {"v", "~"}}, {W, {{"highway", "primary"}}, 10, O}, false},
        {{{"v", "~"}}, {W, {{"highway", "primary"}}, 10, O}, true},
        {{{"k", "highway"}, {"v", "~|track"}}, {W, {{"highway", "track"}}, 10, O}, true},
        {{{"k", "highway"}, {"v", "~|track"}}, {W, {{"highway", "path"}}, 10, O}, false},
        {{{"k", "highway"}, {"v", "~|~"}}, {W, {{"highway", "~"}}, 10, O}, true},
        {{{"k", "highway"}, {"v", "~|*"}}, {W, {{"highway", "path"}}, 10, O}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto rule = buildRule(cases[i].attributes);
        EXPECT_EQ(applies(*rule, cases[i].element), cases[i].expected) << i;
        // Rules built in one pass share matchers through these static caches; emptying them makes
        // each case build its own matchers, as onComplete does in the later tests.
        Rule::MATCHERS_CACHE_KEY.clear();
        Rule::MATCHERS_CACHE_VALUE.clear();
    }
}

TEST(RuleBuilder, RuleKindAndSplitting)
{
    // A "~" in the value list yields ruleType 1 and a plain list yields ruleType 0. The negative
    // matcher keeps its key list whole and its value list minus the first "~", so "x|~|~" leaves x
    // and one ~.
    EXPECT_EQ(buildRule({{"k", "a"}, {"v", "~"}})->ruleType, 1);
    const auto negative = std::static_pointer_cast<NegativeRule>(buildRule({{"k", "a|b"}, {"v", "x|~|~"}}));
    const auto* matcher = static_cast<const NegativeMatcher*>(negative->attributeMatcher.get());
    EXPECT_EQ(matcher->keyList, (Strings{"a", "b"}));
    EXPECT_EQ(matcher->valueList, (Strings{"x", "~"}));
    EXPECT_EQ(buildRule({{"k", "a"}})->ruleType, 0);
    // split keeps empty pieces between or before separators but drops one trailing empty piece, so
    // "|" gives a single empty string and "" gives none.
    const std::pair<const char*, Strings> splits[] = {
        {"", {}}, {"a", {"a"}}, {"a|b", {"a", "b"}}, {"a||b", {"a", "", "b"}},
        {"|a", {"", "a"}}, {"a|", {"a"}}, {"|", {""}},
    };
    for (const auto& [text, pieces] : splits)
        EXPECT_EQ(RuleBuilder::split(text), pieces) << text;
    Rule::MATCHERS_CACHE_KEY.clear();
    Rule::MATCHERS_CACHE_VALUE.clear();
}

TEST(RuleBuilder, SharesMatchersWithinOneLoad)
{
    const auto a = std::static_pointer_cast<PositiveRule>(buildRule({{"k", "highway"}, {"v", "primary"}}));
    const auto b = std::static_pointer_cast<PositiveRule>(buildRule({{"k", "highway"}, {"v", "secondary"}}));
    // The same key list within one load returns the cached key matcher object, while a different
    // value list gets a new value matcher.
    EXPECT_EQ(a->keyMatcher, b->keyMatcher);
    EXPECT_NE(a->valueMatcher, b->valueMatcher);
    // onComplete empties both caches, so the next build starts fresh.
    a->onComplete();
    EXPECT_TRUE(Rule::MATCHERS_CACHE_KEY.empty());
    EXPECT_TRUE(Rule::MATCHERS_CACHE_VALUE.empty());
    const auto c = std::static_pointer_cast<PositiveRule>(buildRule({{"k", "highway"}}));
    EXPECT_NE(c->keyMatcher, a->keyMatcher) << "a later load makes new matchers";
    c->onComplete();
}

TEST(RuleBuilder, DropsOnlyConditionsAnAncestorGuarantees)
{
    // Which of the child's four matchers end up as the one that always holds. A child
    // without "e", "closed", "k" or "v" has that matcher anyway.
    struct Case {
        AttributeList parent;
        AttributeList child;
        bool keyAny, valueAny, elementAny, closedAny;
    };
    const Case cases[] = {
        {{{"e", "way"}}, {{"e", "way"}}, true, true, true, true},
        {{}, {{"e", "way"}}, true, true, false, true},
        {{{"e", "node"}}, {{"e", "way"}}, true, true, false, true},
        {{{"closed", "yes"}}, {{"closed", "yes"}}, true, true, true, true},
        {{{"closed", "no"}}, {{"closed", "yes"}}, true, true, true, false},
        {{{"k", "highway"}}, {{"k", "highway"}}, true, true, true, true},
        {{{"k", "highway"}}, {{"k", "highway|railway"}}, true, true, true, true},
        // The parent admits railway elements: the child's highway condition must stay.
        {{{"k", "highway|railway"}}, {{"k", "highway"}}, false, true, true, true},
        {{{"v", "primary"}}, {{"v", "primary|secondary"}}, true, true, true, true},
        {{{"v", "primary|secondary"}}, {{"v", "primary"}}, true, false, true, true},
        {{{"k", "*"}}, {{"k", "highway"}}, false, true, true, true},
        {{{"k", "highway"}}, {{"k", "railway"}, {"v", "rail"}}, false, false, true, true},
        // A negative ancestor guarantees no tag condition, but its element and closed
        // conditions count.
        {{{"e", "way"}, {"closed", "yes"}, {"k", "highway"}, {"v", "~"}},
         {{"e", "way"}, {"closed", "yes"}, {"k", "highway"}},
         false, true, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto parent = buildRule(cases[i].parent);
        const auto child = std::static_pointer_cast<PositiveRule>(buildRule(cases[i].child, {parent}));
        // Key and value matchers are compared by pointer with the AnyMatcher singleton. Element
        // and closed matchers are checked by matcherType 1, since a pointer to another base of the
        // singleton need not have the same address.
        EXPECT_EQ(child->keyMatcher == any(), cases[i].keyAny) << i;
        EXPECT_EQ(child->valueMatcher == any(), cases[i].valueAny) << i;
        EXPECT_EQ(child->elementMatcher->matcherType == 1, cases[i].elementAny) << i;
        EXPECT_EQ(child->closedMatcher->matcherType == 1, cases[i].closedAny) << i;
        // Empties the matcher caches before the next case builds its parent.
        parent->onComplete();
    }
}

// A key or value matcher that counts how often it is asked about tags.
template <class Matcher>
class Counting : public Matcher {
public:
    using Matcher::Matcher;
    // Counts each call before forwarding it; the counter is mutable because matches is const.
    bool matches(const Tags& tags) const override
    {
        ++asked;
        return Matcher::matches(tags);
    }
    mutable size_t asked = 0;
};

// The optimizer drops a nested rule's key or value condition exactly when the matchers'
// own coverage check says the ancestor guarantees it, and finds out in one pass over each
// list: it does not ask the new matcher once per ancestor entry, each a walk of its list.
TEST(RuleOptimizer, DropsAConditionExactlyWhenTheAncestorCoversItInOnePass)
{
    struct Case {
        std::string parent;
        std::string child;
        bool dropped;
    };
    // Each case gives the parent's list and the child's as "|"-separated text. dropped is true
    // when every entry the parent admits appears in the child list, so order and duplicates do not
    // matter. "|a" needs an empty entry in the child, and entries match whole and
    // case-sensitively.
    std::vector<Case> cases = {
        {"a|b|c", "c|b|a", true},
        {"a|b", "x|b|y|a", true},
        {"a|a|b", "b|a", true},
        {"a|b|c", "a|b", false},
        {"a|b", "c|d", false},
        {"|a", "a", false},
        {"|a", "a|", false},
        {"|a", "a||x", true},
        {"A", "a", false},
        {"ab", "a|b", false},
    };
    // Long lists: the same values reversed, and all but one of them.
    const int count = 100000;
    std::string values;
    std::string reversed;
    for (int i = 0; i < count; ++i) {
        values += std::to_string(i) + "|";
        reversed += std::to_string(count - 1 - i) + "|";
    }
    cases.push_back({values, reversed, true});
    // Removing the trailing "0|" from the reversed list and appending x leaves 99999 down to 1
    // plus x, which lacks the parent's 0.
    cases.push_back({values, reversed.substr(0, reversed.size() - 2) + "x", false}); // without "0"

    for (const Case& c : cases) {
        const std::string name = c.parent.substr(0, 20) + " / " + c.child.substr(0, 20);
        // Each case runs once as a key condition and once as a value condition.
        for (const std::string attribute : {"k", "v"}) {
            const auto parent = std::static_pointer_cast<PositiveRule>(buildRule({{attribute, c.parent}}));
            const Strings list = RuleBuilder::split(c.child);
            const bool keys = attribute == "k";
            const auto ancestor = keys ? parent->keyMatcher : parent->valueMatcher;
            std::shared_ptr<AttributeMatcher> child;
            const size_t* asked = nullptr;
            if (keys) {
                const auto counting = std::make_shared<Counting<KeyMatcher>>(list);
                asked = &counting->asked;
                child = counting;
            } else {
                const auto counting = std::make_shared<Counting<ValueMatcher>>(list);
                asked = &counting->asked;
                child = counting;
            }
            // The lookup budget is passed by reference and starts at the optimizer's own maximum.
            size_t lookupsLeft = RuleOptimizer::MAX_COVERAGE_LOOKUPS;
            EXPECT_EQ(RuleOptimizer::optimize(child, {parent}, lookupsLeft) == any(), c.dropped)
                << attribute << " " << name;
            // Zero calls to matches show that optimize decides coverage from the lists without
            // testing the child against tags.
            EXPECT_EQ(*asked, 0u) << attribute << " " << name;
            // The matchers' own isCoveredBy is cross-checked only for short lists, so the
            // 100000-entry cases are judged by optimize alone.
            if (list.size() < 100) {
                // The direction is reversed on purpose: the ancestor's matcher is checked against
                // the child's, since the child's condition is redundant when everything the
                // ancestor admits already passes it.
                EXPECT_EQ(ancestor->isCoveredBy(child), c.dropped) << attribute << " " << name;
            }
            parent->onComplete();
        }
    }
}

TEST(RuleBuilder, GrandparentsCountToo)
{
    // The middle rule has only a zoom condition, so the guarantee for the inner rule's e and k
    // conditions must come from the outer rule rather than its direct parent.
    const auto outer = buildRule({{"e", "way"}, {"k", "highway"}});
    const auto middle = buildRule({{"zoom-min", "10"}}, {outer});
    const auto inner = std::static_pointer_cast<PositiveRule>(buildRule({{"e", "way"}, {"k", "highway"}}, {outer, middle}));
    EXPECT_EQ(inner->keyMatcher, any());
    // The singleton is cast to ElementMatcher first, so the comparison uses the address of that
    // base.
    EXPECT_EQ(inner->elementMatcher.get(), static_cast<ElementMatcher*>(AnyMatcher::INSTANCE.get()));
    // Empties the caches that the three builds filled.
    outer->onComplete();
}

} // namespace
