#pragma once

#include "rendertheme/Paint.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderThemeTest {

// A paint that remembers every setting and measures text with fixed metrics:
// each byte is charWidth pixels wide, every text textHeight pixels high.
class FakePaint : public MapRenderTheme::Paint {
public:
    int getColor() const override { return color; }
    float getTextHeight(const std::string& text) override;
    float getTextWidth(const std::string& text) override;
    float getStrokeWidth() const override { return strokeWidth; }
    void setBitmapShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap) override;
    const std::shared_ptr<MapRenderTheme::Bitmap>& getBitmapShader() const override { return shader; }
    void setColor(int value) override;
    void setDashPathEffect(const std::vector<float>& intervals) override;
    void setStrokeCap(MapRenderTheme::RenderDefs::Cap value) override;
    void setStrokeWidth(float width) override;
    void setStyle(MapRenderTheme::RenderDefs::Style value) override;
    void setTextAlign(MapRenderTheme::RenderDefs::Align value) override;
    void setTextSize(float size) override;
    void setTypeface(MapRenderTheme::RenderDefs::FontFamily family, MapRenderTheme::RenderDefs::FontStyle style,
                     bool keepFamilyFont) override;
    void destroy() override { ++destroyCount; log.push_back("destroy"); }
    // The font lock is process-wide, so one depth counter stands for it across paints.
    void lockFont() override { ++s_fontLockDepth; }
    void unlockFont() override { --s_fontLockDepth; }
    static int s_fontLockDepth;

    // Fixed text metrics.
    float charWidth = 6.0f;
    float textHeight = 10.0f;

    // Last values set; the flags tell whether a setter ran at all.
    int color = 0;
    MapRenderTheme::RenderDefs::Style style = MapRenderTheme::RenderDefs::Style::FILL;
    MapRenderTheme::RenderDefs::Cap cap = MapRenderTheme::RenderDefs::Cap::BUTT;
    bool capSet = false;
    MapRenderTheme::RenderDefs::Align align = MapRenderTheme::RenderDefs::Align::LEFT;
    bool alignSet = false;
    float strokeWidth = 0.0f;
    float textSize = 0.0f;
    MapRenderTheme::RenderDefs::FontFamily family = MapRenderTheme::RenderDefs::FontFamily::DEFAULT;
    MapRenderTheme::RenderDefs::FontStyle fontStyle = MapRenderTheme::RenderDefs::FontStyle::NORMAL;
    bool keepFamily = false;
    bool typefaceSet = false;
    bool typefaceSetUnderFontLock = false;
    std::vector<float> dashes;
    bool dashesSet = false;
    std::shared_ptr<MapRenderTheme::Bitmap> shader;
    int destroyCount = 0;
    // Names of the setters in call order ("setColor", "setStyle", ...).
    std::vector<std::string> log;
};

} // namespace MapRenderThemeTest
