/*
 * Tests TripComputerControl: how it turns speed, distance, altitude and elapsed time into text,
 * how its scale and bitmap follow changeSize, and where its drawing lands on the panel bitmap. The
 * fixture swaps AGGPaint's process-wide font provider for one reading the program's fonts when
 * they are found, and restores the previous provider afterwards. Pixels are read as 4 bytes each
 * in blue, green, red, alpha order, so index 2 is red and index 3 is alpha.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/StandardFontProvider.h"
#include "core/StringHelpers.h"
#include "mapview/TripComputerControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using MapControls::TripComputerControl;

namespace {

// Converts text to code points so that expectations compare directly with the control's text
// vectors.
std::vector<uint32_t> utf32(const std::string& text)
{
    std::vector<uint32_t> codePoints;
    MapCore::StringHelpers::convertTextToUTF32(text, codePoints);
    return codePoints;
}

// Start of pixel (x, y) in rows of width × 4 bytes with no padding; there is no bounds check.
const unsigned char* tripPixel(MapGenerator::AGGBitmap& bitmap, int x, int y)
{
    return bitmap.getPixels() + (static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4;
}

// Text needs the program's fonts; the panel's shapes do not.
class TripComputerControlTest : public ::testing::Test {
protected:
    // The previous provider is saved before anything else, so TearDown restores it even when no
    // fonts are loaded; without the fonts directory or its font file, fontsPresent stays false and
    // only shapes are checked.
    void SetUp() override
    {
        m_previous = MapGenerator::AGGPaint::m_fontProvider;
#ifdef TESSELIN_FONTS_DIR
        fontsPresent = std::ifstream(std::string(TESSELIN_FONTS_DIR) + "DejaVuSans.ttf").good();
        if (fontsPresent) {
            MapGenerator::AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(TESSELIN_FONTS_DIR);
        }
#endif
    }
    void TearDown() override { MapGenerator::AGGPaint::m_fontProvider = m_previous; }

    bool fontsPresent = false;

private:
    std::shared_ptr<FontProviderInterface> m_previous;
};

// Readings show two decimals, and a speed this close to 0 or a negative distance shows "--", while
// a small altitude still shows "0.00". 3055333 ms is 3055 s, which is 50 min 55 s, giving "00:50"
// and "55"; 0 ms shows "--:--". A speed of 3.4e38 prints as 39 integer digits, a point and two
// decimals, 42 characters in all.
TEST_F(TripComputerControlTest, FormatsValuesAndTimes)
{
    TripComputerControl control(240, 60, TripComputerControl::ALIGN_TWO_COLUMNS);
    EXPECT_EQ(control.speedText, utf32("--"));
    EXPECT_EQ(control.timeText, utf32("--:--"));
    EXPECT_EQ(control.speedUnit, utf32("km/h"));
    EXPECT_EQ(control.distanceUnit, utf32("km"));
    EXPECT_EQ(control.altitudeUnit, utf32("m"));

    control.setValues(123.99f, 100.2f, 1999.55f, 3055333, false);
    EXPECT_EQ(control.speedText, utf32("123.99"));
    EXPECT_EQ(control.distanceText, utf32("100.20"));
    EXPECT_EQ(control.altitudeText, utf32("1999.55"));
    EXPECT_EQ(control.timeText, utf32("00:50"));
    EXPECT_EQ(control.secondsText, utf32("55"));

    control.setValues(0.0005f, -3.0f, 0.002f, 0, false);
    EXPECT_EQ(control.speedText, utf32("--"));
    EXPECT_EQ(control.distanceText, utf32("--"));
    EXPECT_EQ(control.altitudeText, utf32("0.00"));
    EXPECT_EQ(control.timeText, utf32("--:--"));
    EXPECT_EQ(control.secondsText, utf32("--"));

    control.setTime(3600000, false);
    EXPECT_EQ(control.timeText, utf32("01:00"));
    EXPECT_EQ(control.secondsText, utf32("00"));
    // Beyond 99 hours the hours just grow; the text never overruns its buffer.
    control.setTime(INT64_MAX, false);
    EXPECT_EQ(control.secondsText, utf32("55"));

    control.setUnits("mph", "mi", "ft");
    EXPECT_EQ(control.speedUnit, utf32("mph"));
    control.setValues(3.4e38f, 0, 0, 1, false);
    EXPECT_EQ(control.speedText.size(), 42u);
}

// At 480 × 120 in two columns the control scales by 2 and the border stroke doubles from 2 to 4.
// Changing only the alignment keeps the same bitmap object. A new size gives a new bitmap, and a
// width of 0 leaves none, which drawControl must tolerate.
TEST_F(TripComputerControlTest, ScalesToItsSizeAndKeepsTheBitmapForTheSameSize)
{
    TripComputerControl control(480, 120, TripComputerControl::ALIGN_TWO_COLUMNS);
    EXPECT_FLOAT_EQ(control.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(control.scaleY, 2.0f);
    EXPECT_FLOAT_EQ(control.borderPaint->getStrokeWidth(), 4.0f);
    const auto bitmap = control.bitmap;

    control.changeSize(480, 120, TripComputerControl::ALIGN_ONE_ROW);
    EXPECT_EQ(control.bitmap, bitmap);
    EXPECT_FLOAT_EQ(control.scaleX, 2.0f);
    EXPECT_EQ(control.align, TripComputerControl::ALIGN_ONE_ROW);

    control.changeSize(480, 30, TripComputerControl::ALIGN_ONE_ROW);
    EXPECT_NE(control.bitmap, bitmap);
    EXPECT_FLOAT_EQ(control.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(control.scaleY, 1.0f);

    control.changeSize(0, 30, TripComputerControl::ALIGN_ONE_ROW);
    EXPECT_FALSE(control.bitmap);
    control.drawControl(); // nothing to draw into
}

// The panel's background, its dashed dividers and its red texts land where the layout
// puts them.
TEST_F(TripComputerControlTest, DrawsPanelDividersAndTexts)
{
    struct Case {
        int width;
        int height;
        TripComputerControl::Align align;
        std::vector<int> dividers;
    };
    // The one divider of two columns on 240 pixels lies at 119; one row of 480 pixels has three,
    // at 119, 239 and 359.
    const Case cases[] = {
        {240, 60, TripComputerControl::ALIGN_TWO_COLUMNS, {119}},
        {480, 30, TripComputerControl::ALIGN_ONE_ROW, {119, 239, 359}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TripComputerControl control(c.width, c.height, c.align);
        EXPECT_FLOAT_EQ(control.scaleX, 1.0f);
        EXPECT_FLOAT_EQ(control.scaleY, 1.0f);
        EXPECT_FLOAT_EQ(control.borderPaint->getStrokeWidth(), 2.0f);
        control.setValues(12.5f, 3.25f, 480.0f, 754000, true);
        MapGenerator::AGGBitmap& panel = *control.bitmap;

        // Transparent outside the rounded panel, dark translucent inside.
        EXPECT_EQ(tripPixel(panel, 0, 0)[3], 0);
        // Sampled 6 pixels right of the first divider and 6 down, inside the panel and clear of
        // its text.
        const unsigned char* background = tripPixel(panel, c.dividers[0] + 6, 6);
        EXPECT_LT(background[2], 30);
        EXPECT_EQ(background[3], 180);
        // Two pixels wide about the divider's x, grey, dashed 4 on and 4 off from 5 pixels
        // below the top.
        for (const int x : c.dividers) {
            for (const int column : {x - 1, x}) {
                EXPECT_GT(tripPixel(panel, column, 6)[2], 60) << "divider at " << column;
            }
            // The dashes run 4 on and 4 off from y = 5, so y = 6 is on a dash and y = 10 falls in
            // a gap.
            EXPECT_LT(tripPixel(panel, x, 10)[2], 30) << "gap in the dashes at " << x;
            // Columns x + 2 and x - 3 lie just outside the two-pixel line and must show
            // background.
            EXPECT_LT(tripPixel(panel, x + 2, 6)[2], 30);
            EXPECT_LT(tripPixel(panel, x - 3, 6)[2], 30);
        }

        // Continues rather than returning, so that the shape checks still run for every case.
        if (!fontsPresent) {
            continue;
        }
        int redPixels = 0;
        for (int y = 0; y < panel.getHeight(); ++y) {
            for (int x = 0; x < panel.getWidth(); ++x) {
                const unsigned char* p = tripPixel(panel, x, y);
                // Red means a high red byte with low green and blue, in the blue, green, red byte
                // order.
                if (p[2] > 150 && p[1] < 90 && p[0] < 90) {
                    ++redPixels;
                }
            }
        }
        EXPECT_GT(redPixels, 40) << "red readings";
    }
    // The test is marked skipped only after all shape checks have run.
    if (!fontsPresent) {
        GTEST_SKIP() << "the program's fonts are not in the build tree; texts not checked";
    }
}

} // namespace
