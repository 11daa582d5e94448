/*
 * Implements a theme paint that holds both the style values the theme reads back and an Agg2D
 * surface kept in step with them. Setters store the packed colour, width and text size in fields
 * and also push them onto m_agg2d; setStyle reapplies the stored colour to whichever side it
 * enables. setCanvasShader must point the surface at a bitmap before drawing. Text measurement
 * first calls updateFont, which writes this paint's size back onto the font engine. The font mutex
 * and font provider are statics shared by every paint.
 */
#include "canvas/AGGPaint.h"

#include "canvas/ImageLimits.h"
#include "core/MapSettings.h"
#include "core/StringHelpers.h"

#include <cmath>
#include <cstdint>

namespace MapGenerator {

const int AGGPaint::BLACK = 0x000000FF;
const int AGGPaint::WHITE = static_cast<int>(0xFFFFFFFFu);

// One lock and one provider for every paint. The provider stays empty until something assigns it,
// and setTypeface does nothing until then.
AGGMutex AGGPaint::m_fontMutex;
std::shared_ptr<FontProviderInterface> AGGPaint::m_fontProvider;

namespace {

// Dash lengths whose total is below this would make the dash generator step along a
// line in steps too small to ever reach its end.
constexpr float MIN_DASH_PATTERN_LENGTH = 0.01f;

unsigned int channel(int packed, int shift)
{
    // The cast to uint32_t keeps the shift from sign-filling a negative int. Shift 24 gives red,
    // 16 green, 8 blue and 0 alpha.
    return (static_cast<uint32_t>(packed) >> shift) & 0xFFu;
}

unsigned int clampChannel(int value)
{
    // Out-of-range channels saturate, so 300 becomes 255 and -5 becomes 0, instead of spilling
    // into the neighbouring channel when packed.
    return static_cast<unsigned int>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

} // namespace

AGGPaint::AGGPaint()
    : m_drawMode(Agg2D::StrokeOnly)
    , m_strokeWidth(0.0f)
    , m_color(BLACK)
    , m_bold(false)
    , m_italic(false)
    , m_textSize(0.0f)
{
    float side = MapCore::MapSettings::getTileSizeScaled();
    // The surface's initial clip box comes from the scaled tile size, held to 1..65536. NaN,
    // infinity, zero or a huge setting therefore still gives a usable unsigned size; 512.7
    // truncates to 512.
    if (!std::isfinite(side) || side < 1.0f) {
        side = 1.0f;
    } else if (side > 65536.0f) {
        side = 65536.0f;
    }
    const unsigned int size = static_cast<unsigned int>(side);
    m_agg2d.initialize(size, size);
    // While flipping is on, Agg2D::text also negates its vertical alignment offset.
    m_agg2d.flipText(true);
    m_drawMode = Agg2D::StrokeOnly;
    // Gamma 1, together with the default master alpha of 1, selects the rasteriser's plain
    // coverage table.
    m_agg2d.antiAliasGamma(1.0);
    m_textSize = 0.0f;
}

AGGPaint::~AGGPaint()
{
    destroy();
}

int AGGPaint::getColor() const
{
    return m_color;
}

float AGGPaint::getTextHeight(const std::string&)
{
    // The text argument is ignored. The result is the surface's font height, as last set by
    // setTextSize or setTypeface.
    return static_cast<float>(m_agg2d.fontHeight());
}

float AGGPaint::getTextWidth(const std::string& text)
{
    // Cleared first so that nothing from the previous text remains in the reused scratch vector.
    m_codePoints.clear();
    MapCore::StringHelpers::convertTextToUTF32(text, m_codePoints);
    // Another paint may have left its own size on the shared face, so this paint's size is
    // restored before measuring.
    updateFont();
    return static_cast<float>(m_agg2d.textWidth(m_codePoints));
}

float AGGPaint::getStrokeWidth() const
{
    return m_strokeWidth;
}

void AGGPaint::setBitmapShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    m_bitmapShader = bitmap;
}

const std::shared_ptr<MapRenderTheme::Bitmap>& AGGPaint::getBitmapShader() const
{
    return m_bitmapShader;
}

void AGGPaint::setColor(int color)
{
    // Unpacks 0xRRGGBBAA into its four channels. For example, 0x336699FF gives 0x33, 0x66, 0x99
    // and 0xFF, so a value from AGGGraphics::parseColor can be passed straight in.
    setColor(static_cast<int>(channel(color, 24)), static_cast<int>(channel(color, 16)),
             static_cast<int>(channel(color, 8)), static_cast<int>(channel(color, 0)));
}

void AGGPaint::setColor(int red, int green, int blue, int alpha)
{
    const unsigned int r = clampChannel(red);
    const unsigned int g = clampChannel(green);
    const unsigned int b = clampChannel(blue);
    const unsigned int a = clampChannel(alpha);
    // Kept packed as well, since setStyle applies the colour again from it.
    m_color = static_cast<int>((r << 24) | (g << 16) | (b << 8) | a);
    // Both sides take the colour, including one the current style switched off. The draw flag, not
    // the colour, keeps that side from being drawn.
    m_agg2d.lineColor(r, g, b, a);
    m_agg2d.fillColor(r, g, b, a);
}

void AGGPaint::setDashPathEffect(const std::vector<float>& intervals)
{
    // Intervals come in dash and gap pairs. {4, 2, 1} is odd-length and turns dashing off, rather
    // than pairing the last value with nothing.
    if (intervals.empty() || intervals.size() % 2 != 0) {
        m_agg2d.m_dashEnabled = false;
        return;
    }
    double total = 0.0;
    for (const float value : intervals) {
        if (!std::isfinite(value) || value < 0.0f) {
            m_agg2d.m_dashEnabled = false;
            return;
        }
        total += value;
    }
    // Example: {0.004, 0.004} totals 0.008 and is refused, while {1, 0} totals 1 and is accepted
    // even though it has no gap.
    if (total < MIN_DASH_PATTERN_LENGTH) {
        m_agg2d.m_dashEnabled = false;
        return;
    }
    // Dashing is switched on only here; setDashes keeps at most 16 pairs.
    m_agg2d.setDashes(intervals);
}

void AGGPaint::setStrokeCap(MapRenderTheme::RenderDefs::Cap cap)
{
    switch (cap) {
    case MapRenderTheme::RenderDefs::Cap::BUTT:
        m_agg2d.lineCap(Agg2D::CapButt);
        break;
    case MapRenderTheme::RenderDefs::Cap::ROUND:
        m_agg2d.lineCap(Agg2D::CapRound);
        break;
    // Any cap other than butt or round, square included, becomes a square cap.
    default:
        m_agg2d.lineCap(Agg2D::CapSquare);
        break;
    }
}

void AGGPaint::setStrokeWidth(float width)
{
    // Zero or negative widths are stored as given; drawPath then draws no stroke for them.
    m_strokeWidth = width;
    m_agg2d.lineWidth(static_cast<double>(width));
}

void AGGPaint::setStyle(MapRenderTheme::RenderDefs::Style style)
{
    // FILL and STROKE reapply the packed colour to the side they enable. This brings back a colour
    // that an earlier noFill or noLine made transparent.
    switch (style) {
    case MapRenderTheme::RenderDefs::Style::FILL:
        m_agg2d.noLine();
        m_agg2d.fillColor(channel(m_color, 24), channel(m_color, 16), channel(m_color, 8),
                          channel(m_color, 0));
        m_drawMode = Agg2D::FillOnly;
        // Both flags are set: m_drawMode is for callers of drawPath, while the surface's own flag
        // is read by its shape methods such as rectangle and ellipse.
        m_agg2d.m_drawPathFlag = Agg2D::FillOnly;
        break;
    case MapRenderTheme::RenderDefs::Style::STROKE:
        m_agg2d.noFill();
        m_agg2d.lineColor(channel(m_color, 24), channel(m_color, 16), channel(m_color, 8),
                          channel(m_color, 0));
        m_drawMode = Agg2D::StrokeOnly;
        m_agg2d.m_drawPathFlag = Agg2D::StrokeOnly;
        break;
    // Any other style leaves both colours as they are, so a side cleared by an earlier FILL or
    // STROKE stays transparent until setColor.
    default:
        m_drawMode = Agg2D::FillAndStroke;
        m_agg2d.m_drawPathFlag = Agg2D::FillAndStroke;
        break;
    }
}

void AGGPaint::setTextAlign(MapRenderTheme::RenderDefs::Align align)
{
    switch (align) {
    case MapRenderTheme::RenderDefs::Align::CENTER:
        m_agg2d.textAlignment(Agg2D::AlignCenter, Agg2D::AlignCenter);
        break;
    case MapRenderTheme::RenderDefs::Align::LEFT:
        m_agg2d.textAlignment(Agg2D::AlignLeft, Agg2D::AlignCenter);
        break;
    case MapRenderTheme::RenderDefs::Align::RIGHT:
        m_agg2d.textAlignment(Agg2D::AlignRight, Agg2D::AlignCenter);
        break;
    // Any other alignment leaves the previous one in place.
    default:
        break;
    }
}

void AGGPaint::setTextSize(float size)
{
    // Stored so that updateFont can put it back onto the shared font engine later.
    m_textSize = size;
    m_agg2d.setFontHeight(size);
}

void AGGPaint::setTypeface(MapRenderTheme::RenderDefs::FontFamily family,
                           MapRenderTheme::RenderDefs::FontStyle style, bool keepFamilyFont)
{
    // A local copy keeps the provider alive for the whole call even if the static is replaced.
    const std::shared_ptr<FontProviderInterface> provider = m_fontProvider;
    if (!provider) {
        return;
    }
    // Both flags are reset first, so a regular or unlisted style leaves them off.
    m_bold = false;
    m_italic = false;
    switch (style) {
    case MapRenderTheme::RenderDefs::FontStyle::BOLD:
        m_bold = true;
        break;
    case MapRenderTheme::RenderDefs::FontStyle::BOLD_ITALIC:
        m_bold = true;
        m_italic = true;
        break;
    case MapRenderTheme::RenderDefs::FontStyle::ITALIC:
        m_italic = true;
        break;
    default:
        break;
    }
    const bool useUnifont = !keepFamilyFont && MapCore::MapSettings::getInstance()->USE_UNIFONT;
    m_fontPath = provider->getPathToFontFile(family, style, useUnifont);
    // The current font height is kept. Agg2D::font ignores the bold and italic arguments, so the
    // style reaches the face only through the chosen file.
    m_agg2d.font(m_fontPath.c_str(), m_agg2d.fontHeight(), m_bold, m_italic, Agg2D::VectorFontCache, 0.0);
}

void AGGPaint::destroy()
{
}

void AGGPaint::updateFont()
{
    // Goes through setTextSize so that the stored size and the font engine's height are written
    // together.
    setTextSize(m_textSize);
}

void AGGPaint::lockFont()
{
    // AGGMutex ignores the file and line arguments, so none are passed.
    m_fontMutex.lock(nullptr, 0);
}

void AGGPaint::unlockFont()
{
    m_fontMutex.unlock(nullptr, 0);
}

void AGGPaint::setCanvasShader(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    // All checks run before anything is kept: the bitmap must be 4 bytes per pixel, have pixels,
    // and pass the image size limit.
    if (!bitmap || bitmap->getBpp() != 4 || bitmap->getPixels() == nullptr
        || !ImageLimits::sizeAllowed(bitmap->getWidth(), bitmap->getHeight())) {
        // No target rather than the last one: what the caller meant for the refused
        // bitmap must not land in a bitmap it may already have handed on. An empty
        // buffer clips every drawing away.
        m_canvasShader.reset();
        m_agg2d.attach(nullptr, 0, 0, 0);
        return;
    }
    // Holding the bitmap keeps it alive for as long as the surface is attached to it.
    m_canvasShader = bitmap;
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    // Rows are packed with no padding, so the stride is width times 4, for example 1024 bytes for
    // a bitmap 256 pixels wide.
    m_agg2d.attach(bitmap->getPixels(), static_cast<unsigned int>(width),
                   static_cast<unsigned int>(height), width * bitmap->getBpp());
    // attach resets the renderers' clipping to the whole buffer. clipBox then also sets the stored
    // box and the rasteriser's box to the bitmap.
    m_agg2d.clipBox(0, 0, width, height);
}

} // namespace MapGenerator
