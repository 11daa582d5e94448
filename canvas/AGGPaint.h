#pragma once

#include "canvas/AGGMutex.h"
#include "canvas/Agg2D.h"
#include "canvas/FontProviderInterface.h"
#include "rendertheme/Bitmap.h"
#include "rendertheme/Paint.h"
#include "rendertheme/RenderDefs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapGenerator {

// A drawing style and the tool that draws with it: every paint owns a drawing surface
// whose state follows the style. Attach it to a bitmap with setCanvasShader, then draw
// through m_agg2d.
//
// Font faces are shared by the whole process, the character size included, so text work
// follows one protocol under the font lock: lockFont, updateFont, measure or draw,
// unlockFont (and choosing a typeface happens under the lock as well). The paint's own
// operations never take the lock.
class AGGPaint : public MapRenderTheme::Paint {
public:
    static const int BLACK; // 0x000000FF
    static const int WHITE; // 0xFFFFFFFF

    AGGPaint();
    ~AGGPaint() override;
    AGGPaint(const AGGPaint&) = delete;
    AGGPaint& operator=(const AGGPaint&) = delete;

    int getColor() const override;
    // The current font height: the same for every text.
    float getTextHeight(const std::string& text) override;
    // Width of the text's valid UTF-8 prefix in the paint's font and size.
    float getTextWidth(const std::string& text) override;
    float getStrokeWidth() const override;
    void setBitmapShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap) override;
    const std::shared_ptr<MapRenderTheme::Bitmap>& getBitmapShader() const override;
    // The packed 0xRRGGBBAA colour that getColor returns and that setStyle applies.
    void setColor(int color) override;
    // The same from channels, each clamped to 0..255.
    void setColor(int red, int green, int blue, int alpha);
    // Pairs of dash and gap lengths. An empty or odd-length list, or one that cannot
    // advance along a line (a negative or non-finite value, or a total under 0.01 pixel),
    // switches dashing off.
    void setDashPathEffect(const std::vector<float>& intervals) override;
    void setStrokeCap(MapRenderTheme::RenderDefs::Cap cap) override;
    void setStrokeWidth(float width) override;
    void setStyle(MapRenderTheme::RenderDefs::Style style) override;
    // Horizontal alignment; text is always centred vertically.
    void setTextAlign(MapRenderTheme::RenderDefs::Align align) override;
    void setTextSize(float size) override;
    // Chooses the font file through the installed font provider (nothing happens without
    // one). Unless keepFamilyFont is set, the map settings' Unifont choice wins.
    void setTypeface(MapRenderTheme::RenderDefs::FontFamily family,
                     MapRenderTheme::RenderDefs::FontStyle style, bool keepFamilyFont) override;
    void destroy() override;
    // Puts this paint's text size back onto the shared font face.
    void updateFont() override;
    void lockFont() override;
    void unlockFont() override;

    // Points the surface at the bitmap's pixels and clips to it, keeping every drawing
    // setting. Only 4-byte-per-pixel bitmaps with pixels are taken; anything else (or an
    // empty pointer) leaves the surface on its previous target.
    void setCanvasShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap);
    const std::shared_ptr<MapRenderTheme::Bitmap>& getCanvasShader() const { return m_canvasShader; }

    float getTextSize() const { return m_textSize; }
    const std::string& getFontPath() const { return m_fontPath; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }

    Agg2D m_agg2d;
    // How shapes drawn with this paint are painted; passed to Agg2D::drawPath.
    Agg2D::DrawPathFlag m_drawMode;

    static AGGMutex m_fontMutex;
    static std::shared_ptr<FontProviderInterface> m_fontProvider;

private:
    float m_strokeWidth;
    std::shared_ptr<MapRenderTheme::Bitmap> m_canvasShader;
    std::shared_ptr<MapRenderTheme::Bitmap> m_bitmapShader;
    int m_color;
    std::string m_fontPath;
    bool m_bold;
    bool m_italic;
    float m_textSize;
    // Scratch for measuring, kept so that every label does not allocate; measuring runs
    // under the font lock.
    std::vector<uint32_t> m_codePoints;
};

} // namespace MapGenerator
