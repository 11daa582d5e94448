/*
 * Runs the theme files from the test data folder, skipping when that folder is absent. Each
 * parameterised case must pass checkThemeFile, load with the expected background, and, where
 * counts are given, have the expected total rules, top-level rules and levels with no trace
 * messages. It then matches sample tags at zooms 0 to 22 twice and requires identical calls.
 * Further tests check that one theme's symbols resolve to existing files beside it, and that
 * truncated and byte-damaged copies either load or fail without crashing.
 */
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::ScopedMapSettings;
using MapRenderThemeTest::TemporaryThemeFile;

namespace {

const std::string THEMES = std::string(TESSELIN_TESTDATA_DIR) + "/themes/";

// True only for an existing directory; the tests skip rather than fail otherwise.
bool themesPresent()
{
    struct stat status {};
    return ::stat(THEMES.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Counts rules at every depth, e.g. two top-level rules, one with three sub-rules, give 2 + 3 = 5.
size_t countRules(const std::vector<std::shared_ptr<Rule>>& rules)
{
    size_t count = rules.size();
    for (const auto& rule : rules)
        count += countRules(rule->subRules);
    return count;
}

struct ThemeCase {
    const char* file;
    size_t rules;     // 0: not checked (newer format)
    size_t topLevel;
    int levels;
    int background;   // packed 0xRRGGBBAA
};

class RealThemes : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(RealThemes, LoadWithTheExpectedShape)
{
    if (!themesPresent())
        GTEST_SKIP() << "test data folder " << THEMES << " is absent";
    const ThemeCase& c = GetParam();
    ScopedMapSettings settings;
    std::vector<std::string> traces;
    // The sink collects load messages into a local vector. It is reset once loading ends so that
    // no later trace writes through the captured reference.
    RenderThemeHandler::setTraceSink([&traces](const std::string& message) { traces.push_back(message); });
    const std::string path = THEMES + c.file;
    // Keeps everything up to and including the last slash as the directory that relative resources
    // are taken from.
    const std::string prefix = path.substr(0, path.rfind('/') + 1);
    // An empty string means the check passed.
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(path), "") << "a real theme passes the check before it is taken";
    auto adapter = std::make_shared<FakeGraphicAdapter>();
    const auto theme = RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(path, prefix));
    RenderThemeHandler::setTraceSink({});
    ASSERT_NE(theme, nullptr) << c.file;
    EXPECT_EQ(theme->getMapBackground(), c.background);
    if (c.rules != 0) {
        EXPECT_EQ(countRules(theme->rulesList), c.rules);
        EXPECT_EQ(theme->rulesList.size(), c.topLevel);
        EXPECT_EQ(theme->getLevelCount(), c.levels);
        // The streamed message is evaluated only when the assertion fails, so front() runs only on
        // a non-empty vector.
        EXPECT_TRUE(traces.empty()) << traces.front();
    } else {
        EXPECT_GT(countRules(theme->rulesList), 0u);
    }
    // The static matcher cache key must be left empty once loading ends.
    EXPECT_TRUE(Rule::MATCHERS_CACHE_KEY.empty());

    // Matching real tags at every zoom level neither crashes nor differs through the cache.
    theme->scaleStrokeWidth(1.0f);
    theme->scaleTextSize(1.0f);
    // The last sample is an empty tag list, which only rules without key conditions can match.
    const std::vector<std::vector<MapCore::Tag>> samples = {
        {{"highway", "primary"}, {"name", "Main Street"}, {"ref", "B 1"}},
        {{"natural", "water"}},
        {{"building", "yes"}, {"addr:housenumber", "12"}},
        {{"amenity", "restaurant"}, {"name", "Zur Post"}},
        {{"place", "town"}, {"name", "Bratislava"}},
        {{"natural", "peak"}, {"ele", "2655"}, {"name", "Gerlach"}},
        {},
    };
    for (int zoom = 0; zoom <= 22; ++zoom) {
        for (const auto& tags : samples) {
            for (const auto closed : {RuleDefsClosed::NO, RuleDefsClosed::YES}) {
                RecordingRenderCallback first;
                RecordingRenderCallback again;
                theme->matchWay(first, tags, static_cast<uint8_t>(zoom), closed);
                // The second match finds the key stored by the first, so this compares a replay
                // with the match that filled the cache.
                theme->matchWay(again, tags, static_cast<uint8_t>(zoom), closed);
                EXPECT_EQ(first.summary(), again.summary()) << c.file << " zoom " << zoom;
            }
            RecordingRenderCallback node;
            // Node results are not compared; the call must only run through.
            theme->matchNode(node, tags, static_cast<uint8_t>(zoom));
        }
    }
    theme->destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealThemes,
    ::testing::Values(ThemeCase{"senc-sencday-v1.xml", 10, 2, 3, static_cast<int>(0xC9B97AFFu)},
                      ThemeCase{"senc-S57Day-v1.xml", 1265, 2, 7, static_cast<int>(0xD4EAEEFFu)},
                      ThemeCase{"sellrik-hikingmap-v1/HikingMap.xml", 464, 459, 153, static_cast<int>(0xF8F8F8FFu)},
                      ThemeCase{"openmaps-LE-v1.xml", 837, 43, 538, static_cast<int>(0xFFFFEAFFu)},
                      ThemeCase{"freemap-slovakia-v4.xml", 0, 0, 0, static_cast<int>(0xFBFBF9FFu)}),
    [](const ::testing::TestParamInfo<ThemeCase>& testInfo) {
        // Test names may hold only letters, digits and underscores, so "a-b/c.xml" becomes
        // "a_b_c_xml".
        std::string name = testInfo.param.file;
        for (char& ch : name) {
            // The cast avoids the undefined behaviour of passing a negative char to isalnum.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(RealThemes, HikingMapResolvesItsSymbolsBesideTheTheme)
{
    if (!themesPresent())
        GTEST_SKIP() << "test data folder " << THEMES << " is absent";
    ScopedMapSettings settings;
    const std::string prefix = THEMES + "sellrik-hikingmap-v1/";
    auto adapter = std::make_shared<FakeGraphicAdapter>();
    const auto theme = RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(prefix + "HikingMap.xml", prefix));
    ASSERT_NE(theme, nullptr);
    ASSERT_FALSE(adapter->decodedSources.empty());
    for (const std::string& source : adapter->decodedSources) {
        // rfind with position 0 is a starts-with test: each symbol must sit in the symbol folder
        // beside the theme.
        EXPECT_EQ(source.rfind(prefix + "symbol/", 0), 0u) << source;
        struct stat status {};
        EXPECT_EQ(::stat(source.c_str(), &status), 0) << "resolved to an existing file: " << source;
    }
}

TEST(RealThemes, CutAndDamagedCopiesLoadWithoutCrashing)
{
    if (!themesPresent())
        GTEST_SKIP() << "test data folder " << THEMES << " is absent";
    ScopedMapSettings settings;
    RenderThemeHandler::setTraceSink([](const std::string&) {});
    // A fixed seed makes the damaged copies the same on every run.
    std::mt19937 random(20240611u);
    for (const char* name : {"openmaps-LE-v1.xml", "freemap-slovakia-v4.xml", "senc-sencday-v1.xml"}) {
        std::ifstream in(THEMES + name, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(original.empty()) << name;
        std::vector<std::string> variants;
        // The step is at least 1, so the loop ends even for tiny files. A 1000-byte file gives
        // step 26 and cuts 0, 26, ..., 988, which is 39 prefixes including the empty one.
        for (size_t cut = 0; cut < original.size(); cut += original.size() / 40 + 1)
            variants.push_back(original.substr(0, cut));
        for (int i = 0; i < 20; ++i) {
            std::string damaged = original;
            for (int j = 0; j < 30; ++j)
                damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
            variants.push_back(damaged);
        }
        for (const std::string& variant : variants) {
            TemporaryThemeFile file(variant);
            const auto theme = RenderThemeHandler::getRenderTheme(std::make_shared<FakeGraphicAdapter>(),
                                                                  XmlRenderTheme(file.path(), file.directory()));
            // A failed load may return null; only a loaded theme is scaled and matched.
            if (theme) {
                theme->scaleStrokeWidth(1.0f);
                RecordingRenderCallback callback;
                theme->matchWay(callback, {{"highway", "primary"}, {"name", "x"}}, 15, RuleDefsClosed::NO);
                theme->matchNode(callback, {{"amenity", "pub"}, {"name", "x"}}, 17);
            }
            // The static key must be empty again even after a failed load.
            EXPECT_TRUE(Rule::MATCHERS_CACHE_KEY.empty());
        }
    }
    RenderThemeHandler::setTraceSink({});
}

} // namespace
