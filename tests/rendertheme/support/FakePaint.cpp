/*
 * Records what render code asks of a paint so tests can check it afterwards. Each setter stores
 * its value, raises a matching "set" flag where the default could not tell a call apart, and
 * appends its own name to the log. Text is measured with fixed metrics instead of a font. One
 * static depth counter, changed by lockFont and unlockFont, is shared by all paints; setTypeface
 * notes whether it was above zero at the time of the call.
 */
#include "rendertheme/support/FakePaint.h"

namespace MapRenderThemeTest {

// Starts at zero; each lockFont must be matched by an unlockFont, or later paints will see the
// lock as still held.
int FakePaint::s_fontLockDepth = 0;

float FakePaint::getTextHeight(const std::string& text)
{
    // Empty text has no height; any other text has the fixed textHeight, whatever it contains.
    return text.empty() ? 0.0f : textHeight;
}

float FakePaint::getTextWidth(const std::string& text)
{
    // Counts bytes, not characters: "abc" with the default charWidth of 6 measures 18, and a
    // two-byte UTF-8 letter counts as 12.
    return static_cast<float>(text.size()) * charWidth;
}

void FakePaint::setBitmapShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    shader = bitmap;
    log.push_back("setBitmapShader");
}

void FakePaint::setColor(int value)
{
    color = value;
    log.push_back("setColor");
}

void FakePaint::setDashPathEffect(const std::vector<float>& intervals)
{
    dashes = intervals;
    // The flag separates a call with an empty interval list from no call at all.
    dashesSet = true;
    log.push_back("setDashPathEffect");
}

void FakePaint::setStrokeCap(MapRenderTheme::RenderDefs::Cap value)
{
    cap = value;
    capSet = true;
    log.push_back("setStrokeCap");
}

void FakePaint::setStrokeWidth(float width)
{
    strokeWidth = width;
    log.push_back("setStrokeWidth");
}

void FakePaint::setStyle(MapRenderTheme::RenderDefs::Style value)
{
    style = value;
    log.push_back("setStyle");
}

void FakePaint::setTextAlign(MapRenderTheme::RenderDefs::Align value)
{
    align = value;
    alignSet = true;
    log.push_back("setTextAlign");
}

void FakePaint::setTextSize(float size)
{
    textSize = size;
    log.push_back("setTextSize");
}

void FakePaint::setTypeface(MapRenderTheme::RenderDefs::FontFamily familyValue,
                            MapRenderTheme::RenderDefs::FontStyle styleValue, bool keepFamilyFont)
{
    family = familyValue;
    fontStyle = styleValue;
    keepFamily = keepFamilyFont;
    typefaceSet = true;
    // Captures the lock state at the time of the call, so a test can check that a typeface was set
    // inside a lockFont/unlockFont pair.
    typefaceSetUnderFontLock = s_fontLockDepth > 0;
    log.push_back("setTypeface");
}

} // namespace MapRenderThemeTest
