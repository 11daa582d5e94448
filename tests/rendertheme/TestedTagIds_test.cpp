// Texts a theme tests get their numbers from 1 in the order first added; every other
// text, however close to one of them, gets 0.
#include "rendertheme/TestedTagIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MapRenderTheme::TestedTagIds;

namespace {

TEST(TestedTagIds, TestedTextsHaveTheirNumbersAndAllOthersNone)
{
    TestedTagIds ids;
    // The list mixes short texts, an empty one, a 300-byte one and non-ASCII bytes. Each value
    // takes the number of its place in the list, starting at 1.
    const std::vector<std::string> values = {"residential", "a", "ab", "abc", "abcd", "abcdefg", "abcdefgh",
                                             "", "primary_link", std::string(300, 'x') + "end", "Stra\xC3\x9F" "e"};
    for (const std::string& value : values)
        ids.addValue(value);
    // Adding a duplicate must neither give it a second number nor shift later ones, or the check
    // that values[i] has number i + 1 would fail.
    ids.addValue("residential"); // again: keeps its number
    // Keys are numbered apart from values, so the first key gets 1 even though eleven values
    // already hold numbers.
    ids.addKey("highway");

    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(ids.valueId(values[i]), i + 1) << values[i];
    EXPECT_EQ(ids.keyId("highway"), 1u);

    // Each of these texts is close to a tested text but must look up as 0. Only the entry whose
    // description says "as a key" is looked up with keyId; every other entry uses valueId.
    const struct {
        const char* what;
        std::string text;
    } others[] = {
        {"same length, first and last bytes", "rxxxxxxxxxl"},
        {"same first and last eight bytes, longer", "residentiaresidential"},
        {"a tested text's prefix", "residentia"},
        {"one byte more", "abcdefghi"},
        {"a long text differing in the middle", std::string(150, 'x') + "y" + std::string(149, 'x') + "end"},
        {"a tested value looked up as a key", "residential"},
        {"a tested key looked up as a value", "highway"},
    };
    for (const auto& other : others) {
        const bool asKey = std::string(other.what).find("as a key") != std::string::npos;
        EXPECT_EQ(asKey ? ids.keyId(other.text) : ids.valueId(other.text), 0u) << other.what;
    }

    // Thousands of texts: the table grows and keeps every number.
    for (int i = 0; i < 5000; ++i)
        ids.addKey("key" + std::to_string(i));
    // "highway" already holds key number 1, so key i gets i + 2: "key0" is 2 and "key4999" is
    // 5001.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(ids.keyId("key" + std::to_string(i)), static_cast<uint32_t>(i + 2));
    EXPECT_EQ(ids.keyId("key5000"), 0u);

    // clear empties both keys and values, and numbering starts again from 1.
    ids.clear();
    EXPECT_EQ(ids.valueId("residential"), 0u);
    EXPECT_EQ(ids.keyId("highway"), 0u);
    ids.addKey("natural");
    EXPECT_EQ(ids.keyId("natural"), 1u) << "numbered afresh";
}

} // namespace
