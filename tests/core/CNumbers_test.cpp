/*
 * Checks that CNumbers reads and writes numbers with a full stop as the decimal mark even when the
 * C locale uses a comma, and that its formatting does not cut long output short. The fixture
 * switches the whole process locale in SetUp and restores the saved one in TearDown, so the change
 * cannot leak into later tests.
 */
#include "core/CNumbers.h"
#include "core/CoordinatesUtil.h"

#include <gtest/gtest.h>

#include <clocale>

using MapCore::CNumbers;

namespace {
// Runs the test body under a locale whose decimal mark is a comma, where one exists.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Passing nullptr only queries the locale; the name is copied because a later setlocale
        // call may overwrite the string it returned.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_active = true;
                break;
            }
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, m_previous.c_str()); }
    std::string m_previous;
    bool m_active = false;
};
} // namespace

TEST_F(DecimalCommaLocale, ParsesAndPrintsWithAFullStop)
{
    if (!m_active) {
        GTEST_SKIP() << "no decimal-comma locale installed (locales-all)";
    }
    // Without a comma here the test would pass under any locale and prove nothing.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    char* end = nullptr;
    const char* text = "  -12.5e1xyz";
    EXPECT_DOUBLE_EQ(CNumbers::strtod(text, &end), -125.0);
    EXPECT_STREQ(end, "xyz");
    EXPECT_FLOAT_EQ(CNumbers::strtof("0.25"), 0.25f);
    // The comma ends the number, so only the 5 is read.
    EXPECT_EQ(CNumbers::toDouble("5, 3"), 5.0);
    EXPECT_EQ(CNumbers::toInt(" +42abc"), 42);
    EXPECT_EQ(CNumbers::strtoll("-9000000000"), -9000000000LL);
    EXPECT_EQ(CNumbers::format("%.3f|%g", 1.5, 0.25), "1.500|0.25");
    std::vector<double> values;
    EXPECT_TRUE(MapCore::CoordinatesUtil::parseCoordinateString("47.5,8.25", 2, values));
    EXPECT_EQ(values, (std::vector<double>{47.5, 8.25}));
}

TEST(CNumbers, LongFormattedTexts)
{
    const std::string long_text(1000, 'x');
    EXPECT_EQ(CNumbers::format("%s%d", long_text.c_str(), 7), long_text + "7");
}
