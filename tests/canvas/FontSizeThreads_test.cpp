// Text drawn from one shared font face on two threads at two sizes, the way the tile
// worker and the overlay thread draw: each thread's pixels must be those it draws alone.

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/StandardFontProvider.h"
#include "core/StringHelpers.h"
#include "support/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::AGGPaint;
using MapRenderTheme::RenderDefs;

namespace {

const int kWidth = 240;
const int kHeight = 48;
// Many different letters, so that every fresh paint prepares many glyphs from the face.
const char* const kText = "Zwölf Boxkämpfer jagen Viktor quer über den Sylter Deich";

int envInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

class SharedFaceThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SurfaceTest::fileExists(SurfaceTest::fontPath("DejaVuSans.ttf"))) {
            GTEST_SKIP() << "fonts directory not provided: " << SurfaceTest::fontPath("");
        }
        m_savedProvider = AGGPaint::m_fontProvider;
        AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(SurfaceTest::fontPath("").c_str());
    }

    void TearDown() override { AGGPaint::m_fontProvider = m_savedProvider; }

    // A paint of the sans-serif face, chosen under the font lock as every caller does.
    static std::shared_ptr<AGGPaint> makePaint(float size)
    {
        auto paint = std::make_shared<AGGPaint>();
        paint->lockFont();
        paint->setTypeface(RenderDefs::FontFamily::SANS_SERIF, RenderDefs::FontStyle::NORMAL, true);
        paint->setTextSize(size);
        paint->unlockFont();
        paint->setColor(AGGPaint::BLACK);
        paint->setStyle(RenderDefs::Style::FILL);
        return paint;
    }

    // The text drawn with the paint into a new transparent bitmap, under the font lock.
    static std::vector<unsigned char> draw(AGGPaint& paint)
    {
        auto bitmap = std::make_shared<AGGBitmap>(kWidth, kHeight, 4);
        std::memset(bitmap->getPixels(), 0, std::size_t(kWidth) * kHeight * 4);
        paint.setCanvasShader(bitmap);
        std::vector<unsigned int> text;
        MapCore::StringHelpers::convertTextToUTF32(kText, text);
        paint.lockFont();
        paint.updateFont();
        paint.m_agg2d.text(2, kHeight - 8, text);
        paint.unlockFont();
        const unsigned char* pixels = bitmap->getPixels();
        return std::vector<unsigned char>(pixels, pixels + std::size_t(kWidth) * kHeight * 4);
    }

private:
    std::shared_ptr<FontProviderInterface> m_savedProvider;
};

} // namespace

TEST_F(SharedFaceThreads, RescalingOnOneThreadLeavesTheOthersTextAlone)
{
    const float smallSize = 13.0f;
    const float largeSizes[2] = {29.0f, 31.0f};
    const std::vector<unsigned char> smallAlone = draw(*makePaint(smallSize));
    std::vector<unsigned char> largeAlone[2];
    for (int i = 0; i < 2; ++i) {
        largeAlone[i] = draw(*makePaint(largeSizes[i]));
    }
    ASSERT_NE(std::count(smallAlone.begin(), smallAlone.end(), 0), long(smallAlone.size())) << "no text drawn";
    ASSERT_NE(largeAlone[0], largeAlone[1]);

    // Long enough for the two threads to overlap many times even on a loaded machine.
    const auto lasting = std::chrono::milliseconds(envInt("TESSELIN_FONT_RACE_MS", 400));
    const int leastRounds = 50;
    std::atomic<bool> done{false};
    std::atomic<int> smallWrong{0};
    std::atomic<int> largeWrong{0};

    // The overlay thread: a fresh paint each time, so that every glyph is prepared anew
    // from the shared face.
    int rounds = 0;
    std::thread overlay([&] {
        const auto end = std::chrono::steady_clock::now() + lasting;
        for (; rounds < leastRounds || std::chrono::steady_clock::now() < end; ++rounds) {
            if (draw(*makePaint(smallSize)) != smallAlone) {
                ++smallWrong;
            }
        }
        done = true;
    });
    // The tile worker: rescales its paint's text outside the font lock, as a theme does
    // for a new text scale, and draws under it now and then.
    std::thread worker([&] {
        const std::shared_ptr<AGGPaint> paint = makePaint(largeSizes[0]);
        for (unsigned i = 0; !done; ++i) {
            paint->setTextSize(largeSizes[i & 1u]);
            if (i % 4096 == 0 && draw(*paint) != largeAlone[i & 1u]) {
                ++largeWrong;
            }
        }
    });
    overlay.join();
    worker.join();
    EXPECT_EQ(smallWrong.load(), 0) << "of " << rounds << " texts drawn beside a rescaling thread";
    EXPECT_EQ(largeWrong.load(), 0);
}
