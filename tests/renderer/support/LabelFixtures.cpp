/*
 * Test doubles for label placement. LockCheckingPaint is a fake paint that enforces a font
 * protocol. lockFont sets locked and clears updated, updateFont then sets updated only while
 * locked, and unlockFont clears both. Any text measurement made without a lock followed by an
 * update since then is counted in unlockedMeasurements. LabelFactory builds point labels, symbols
 * and way names whose sizes follow exactly from their arguments, using these paints and fake
 * bitmaps.
 */
#include "renderer/support/LabelFixtures.h"

#include <cmath>

namespace MapGeneratorTest {

float LockCheckingPaint::getTextHeight(const std::string& text)
{
    // Lock then measure without updateFont is counted, and so is measuring after unlockFont. Only
    // lock, update, measure is clean.
    if (!locked || !updated) {
        ++unlockedMeasurements;
    }
    return FakePaint::getTextHeight(text);
}

float LockCheckingPaint::getTextWidth(const std::string& text)
{
    if (!locked || !updated) {
        ++unlockedMeasurements;
    }
    return FakePaint::getTextWidth(text);
}

void LockCheckingPaint::lockFont()
{
    locked = true;
    // Clearing updated means every new lock needs its own updateFont before measuring.
    updated = false;
    ++lockCount;
}

void LockCheckingPaint::unlockFont()
{
    locked = false;
    updated = false;
}

std::shared_ptr<LockCheckingPaint> LabelFactory::paint(float charWidth, float height)
{
    auto p = std::make_shared<LockCheckingPaint>();
    p->charWidth = charWidth;
    p->textHeight = height;
    return p;
}

std::shared_ptr<MapRenderThemeTest::FakeBitmap> LabelFactory::bitmap(int width, int height)
{
    return std::make_shared<MapRenderThemeTest::FakeBitmap>(width, height);
}

std::shared_ptr<MapGenerator::PointTextContainer> LabelFactory::label(
    const std::string& text, double x, double y, float w, float h,
    const std::shared_ptr<MapGenerator::SymbolContainer>& symbol, int priority)
{
    // The per-byte width is chosen so that the text measures exactly w: "Alley" with w = 30 gets 6
    // per byte. Empty text gets 0, which avoids a division by zero. Size counts bytes, so a
    // multi-byte UTF-8 character counts more than once.
    const float charWidth = text.empty() ? 0.0f : w / static_cast<float>(text.size());
    return std::make_shared<MapGenerator::PointTextContainer>(text, x, y, paint(charWidth, h), nullptr, symbol,
                                                              false, priority);
}

std::shared_ptr<MapGenerator::SymbolContainer> LabelFactory::symbol(double x, double y, int w, int h,
                                                                     bool forceDraw, int priority)
{
    // Same as the bitmap overload, with a new fake bitmap of w x h.
    return symbol(x, y, bitmap(w, h), forceDraw, priority);
}

std::shared_ptr<MapGenerator::SymbolContainer> LabelFactory::symbol(
    double x, double y, const std::shared_ptr<MapRenderTheme::Bitmap>& b, bool forceDraw, int priority)
{
    auto s = std::make_shared<MapGenerator::SymbolContainer>();
    s->init(b, MapCore::Point(x, y), false, 0.0f, forceDraw, priority);
    return s;
}

std::shared_ptr<MapGenerator::WayTextContainer> LabelFactory::wayName(const std::string& text, double x1,
                                                                       double y1, double x2, double y2)
{
    // A single two-point segment: the angle comes from atan2 and the length from hypot. For
    // example, (0, 0) to (30, 40) gives length 50 and angle atan2(40, 30), about 0.927 radians.
    return std::make_shared<MapGenerator::WayTextContainer>(std::vector<double>{x1, y1, x2, y2}, text, nullptr,
                                                            nullptr, std::atan2(y2 - y1, x2 - x1),
                                                            std::hypot(x2 - x1, y2 - y1));
}

} // namespace MapGeneratorTest
