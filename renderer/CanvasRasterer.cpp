#include "renderer/CanvasRasterer.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CNumbers.h"
#include "core/MapSettings.h"
#include "core/StringHelpers.h"
#include "renderer/CircleContainer.h"
#include "renderer/PaintFontLock.h"
#include "renderer/PointTextContainer.h"
#include "renderer/ShapePaintContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayContainer.h"
#include "renderer/WayTextContainer.h"
#include "rendertheme/DrawingLimits.h"
#include "rendertheme/XmlUtils.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace MapGenerator {

namespace {

// Prepared pattern strokes kept per theme: enough for the patterns of a busy tile at
// the widths of a few zoom levels. Each holds at most a symbol's pixels at the bound
// (some 70 KB at 256-pixel tiles); the bytes bound what a theme of thousands of patterns
// may keep: past them a pattern is made anew for the way that needs it.
const int kPatternCacheSize = 256;
const std::size_t kPatternCacheBytes = std::size_t{16} << 20;
const double kPi = 3.14159265358979323846;
// Way points closer than this many pixels to the previous one drawn are left out.
const double kNegligibleStep = 0.05;
// How far a stroke can reach from its line, in half stroke widths: the stroker's miter
// limit of 4, and one more for good measure.
const double kJoinReach = 5.0;
const double kAntiAliasingReach = 2.0;

bool hasPixels(MapRenderTheme::Bitmap& bitmap)
{
    return bitmap.getBpp() == 4 && bitmap.getWidth() > 0 && bitmap.getHeight() > 0 && bitmap.getPixels() != nullptr;
}

Agg2D::Image imageOf(MapRenderTheme::Bitmap& bitmap)
{
    return Agg2D::Image(bitmap.getPixels(), static_cast<unsigned>(bitmap.getWidth()),
                        static_cast<unsigned>(bitmap.getHeight()), bitmap.getWidth() * bitmap.getBpp());
}

// uint32_t is unsigned int on every platform the program is built for, so the decoded
// code points go to the surface without another copy.
static_assert(std::is_same<uint32_t, unsigned int>::value, "code points are unsigned int");

std::vector<unsigned int> codePointsOf(const std::string& text)
{
    std::vector<unsigned int> codePoints;
    MapCore::StringHelpers::convertTextToUTF32(text, codePoints);
    return codePoints;
}

// The theme's path of a picture, for messages; a picture made otherwise is named by its
// size.
std::string nameOf(MapRenderTheme::Bitmap& bitmap)
{
    if (auto* own = dynamic_cast<AGGBitmap*>(&bitmap)) {
        if (own->getProperties() && !own->getProperties()->src.empty()) {
            return own->getProperties()->src;
        }
    }
    if (!bitmap.bitmapProperties.src.empty()) {
        return bitmap.bitmapProperties.src;
    }
    return "a picture of " + std::to_string(bitmap.getWidth()) + " x " + std::to_string(bitmap.getHeight())
        + " pixels";
}

// x mod m in [0, m), computed as the image rotation does.
float reducedAngle(float x, float m)
{
    return static_cast<float>(static_cast<double>(x) - m * std::floor(static_cast<double>(x) / m));
}

// The theme's image as a bitmap the canvas can resize.
std::shared_ptr<AGGBitmap> canvasBitmapOf(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    if (auto own = std::dynamic_pointer_cast<AGGBitmap>(bitmap)) {
        return own;
    }
    return AGGBitmap::getBitmapFromData(bitmap->getPixels(), bitmap->getWidth(), bitmap->getHeight(),
                                        bitmap->getBpp());
}

} // namespace

CanvasRasterer::CanvasRasterer() : m_patterns(kPatternCacheSize)
{
    configurePaints();
}

CanvasRasterer::~CanvasRasterer() = default;

void CanvasRasterer::configurePaints()
{
    if (!PAINT_BITMAP_FILTER) {
        PAINT_BITMAP_FILTER = std::make_shared<AGGPaint>();
        PAINT_TILE_COORDINATES = std::make_shared<AGGPaint>();
        PAINT_TILE_COORDINATES_STROKE = std::make_shared<AGGPaint>();
        PAINT_TILE_FRAME = std::make_shared<AGGPaint>();
    }
    using MapRenderTheme::RenderDefs;
    {
        AGGPaint& p = *PAINT_TILE_COORDINATES;
        p.lockFont();
        p.setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::BOLD, false);
        p.setTextSize(20.0f);
        p.setStyle(RenderDefs::Style::FILL);
        p.unlockFont();
    }
    {
        AGGPaint& p = *PAINT_TILE_COORDINATES_STROKE;
        p.lockFont();
        p.setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::BOLD, false);
        p.setStrokeWidth(5.0f);
        p.setTextSize(20.0f);
        p.setColor(AGGPaint::WHITE);
        p.unlockFont();
    }
}

void CanvasRasterer::setCanvasBitmap(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    canvasBitmap = bitmap;
    // Paints keep their last target when given an unusable one; drawing then would land
    // on an earlier tile.
    m_canDraw = bitmap && hasPixels(*bitmap);
    if (!m_canDraw) {
        return;
    }
    for (const auto& paint : {PAINT_BITMAP_FILTER, PAINT_TILE_COORDINATES, PAINT_TILE_COORDINATES_STROKE,
                              PAINT_TILE_FRAME}) {
        attach(*paint);
    }
}

bool CanvasRasterer::attach(AGGPaint& paint) const
{
    if (!m_canDraw) {
        return false;
    }
    paint.setCanvasShader(canvasBitmap);
    return paint.getCanvasShader() == canvasBitmap;
}

bool CanvasRasterer::attachForWays(AGGPaint& paint)
{
    // Drawing a shape leaves its paint's target and clip box as they were, and nothing
    // else draws with the theme's paints while the shapes are drawn, so a paint that
    // drew a shape before stays attached to the tile.
    if (m_attachedForWays.count(&paint) == 0) {
        if (!attach(paint)) {
            return false;
        }
        m_attachedForWays.insert(&paint);
    }
    noteDrawing(paint);
    return true;
}

bool CanvasRasterer::attachForLabels(AGGPaint& paint)
{
    if (!attach(paint)) {
        return false;
    }
    noteDrawing(paint);
    return true;
}

void CanvasRasterer::noteDrawing(AGGPaint& paint)
{
    // A paint noted twice is given back once; giving back one that holds nothing is
    // free.
    if (m_drawn.empty() || m_drawn.back() != &paint) {
        m_drawn.push_back(&paint);
    }
}

void CanvasRasterer::releaseDrawn()
{
    for (AGGPaint* paint : m_drawn) {
        paint->m_agg2d.releaseScratch();
    }
    m_drawn.clear();
}

void CanvasRasterer::fill(int color)
{
    if (!canDraw()) {
        return;
    }
    const uint32_t c = static_cast<uint32_t>(color);
    PAINT_BITMAP_FILTER->m_agg2d.clearAll((c >> 24) & 0xFFu, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu);
}

void CanvasRasterer::drawWays(const LayerLists& wayLists)
{
    if (!canDraw()) {
        return;
    }
    m_attachedForWays.clear();
    // A call that ended early (an allocation failed) gave nothing back; its paints may be
    // gone by now.
    m_drawn.clear();
    const double dashWork = MapRenderTheme::DrawingLimits::maxDashWork();
    m_dashWorkLeft = dashWork;
    for (const auto& layer : wayLists) {
        for (const auto& level : layer) {
            for (const auto& container : level) {
                if (container) {
                    drawShape(*container);
                }
            }
            releaseDrawn();
        }
    }
    m_dashWorkSpent = dashWork - m_dashWorkLeft;
    for (AGGPaint* paint : m_attachedForWays) {
        paint->m_agg2d.dashAllowance(HUGE_VAL);
    }
}

void CanvasRasterer::drawShape(const ShapePaintContainer& container)
{
    auto* paint = dynamic_cast<AGGPaint*>(container.paint);
    if (paint == nullptr || !container.shapeContainer) {
        return;
    }
    Agg2D& g = paint->m_agg2d;
    if (container.shapeContainer->getShapeType() == ShapeContainer::CIRCLE) {
        const auto& circle = static_cast<const CircleContainer&>(*container.shapeContainer);
        if (circle.point && attachForWays(*paint)) {
            g.dashAllowance(m_dashWorkLeft);
            g.ellipse(circle.point->x, circle.point->y, circle.radius, circle.radius);
            m_dashWorkLeft = g.dashAllowance();
        }
        return;
    }
    const auto& way = static_cast<const WayContainer&>(*container.shapeContainer);
    // The bounds depend on the paint's width and transformation only, not on its target,
    // so most shapes of a dense tile are dropped before the paint is attached.
    if (m_bounded && !mayShowOnCanvas(way, g, paint->m_drawMode != Agg2D::FillOnly)) {
        return;
    }
    if (!attachForWays(*paint)) {
        return;
    }
    const std::shared_ptr<MapRenderTheme::Bitmap>& shader = paint->getBitmapShader();
    // A plain solid line is stroked only where it can reach the canvas: a run of
    // segments that all lie beyond the stroke's reach is left out, its ends becoming
    // caps out there. Dashes and patterns depend on the length drawn before, fills on
    // the whole outline.
    const bool clipRuns = m_bounded && paint->m_drawMode == Agg2D::StrokeOnly && !g.dashed() && !shader && isPlain(g);
    const double reach = clipRuns ? strokeReach(g) : 0.0;
    const double minX = -reach;
    const double minY = -reach;
    const double maxX = canvasBitmap->getWidth() + reach;
    const double maxY = canvasBitmap->getHeight() + reach;
    g.resetPath();
    for (const auto& polyline : way.coordinates) {
        if (polyline.size() < 2) {
            continue;
        }
        // Points that lie a fraction of a pixel from the last one kept change no pixel
        // beyond anti-aliasing, yet each costs the stroker a join. The last point stays,
        // so that a ring stays closed.
        m_kept.clear();
        const std::size_t last = polyline.size() - 1;
        m_kept.push_back(polyline.front());
        for (std::size_t i = 1; i < last; ++i) {
            const MapCore::Point& p = polyline[i];
            const double dx = p.x - m_kept.back().x;
            const double dy = p.y - m_kept.back().y;
            if (dx * dx + dy * dy >= kNegligibleStep * kNegligibleStep) {
                m_kept.push_back(p);
            }
        }
        m_kept.push_back(polyline[last]);
        if (!clipRuns) {
            g.moveTo(m_kept.front().x, m_kept.front().y);
            for (std::size_t i = 1; i < m_kept.size(); ++i) {
                g.lineTo(m_kept[i].x, m_kept[i].y);
            }
            continue;
        }
        bool inRun = false;
        for (std::size_t i = 0; i + 1 < m_kept.size(); ++i) {
            const MapCore::Point& a = m_kept[i];
            const MapCore::Point& b = m_kept[i + 1];
            const bool away = std::max(a.x, b.x) < minX || std::min(a.x, b.x) > maxX || std::max(a.y, b.y) < minY
                || std::min(a.y, b.y) > maxY;
            if (away) {
                inRun = false;
                continue;
            }
            if (!inRun) {
                g.moveTo(a.x, a.y);
                inRun = true;
            }
            g.lineTo(b.x, b.y);
        }
    }
    if (!shader || !hasPixels(*shader)) {
        g.dashAllowance(m_dashWorkLeft);
        g.drawPath(paint->m_drawMode);
        m_dashWorkLeft = g.dashAllowance();
        return;
    }
    if (paint->m_drawMode == Agg2D::FillOnly) {
        Agg2D::Image image = imageOf(*shader);
        g.patternFill(image);
        return;
    }
    if (const auto pattern = strokePattern(shader, paint->getStrokeWidth())) {
        g.patternStroke(*pattern);
    }
}

bool CanvasRasterer::isPlain(const Agg2D& g)
{
    const Agg2D::Transformations t = g.transformations();
    return t.affineMatrix[0] == 1.0 && t.affineMatrix[1] == 0.0 && t.affineMatrix[2] == 0.0
        && t.affineMatrix[3] == 1.0 && t.affineMatrix[4] == 0.0 && t.affineMatrix[5] == 0.0;
}

double CanvasRasterer::strokeReach(const Agg2D& g)
{
    // A stroke's joins reach at most the miter limit (4) times half its width from the
    // line; anti-aliasing adds a pixel.
    const double width = std::fabs(g.lineWidth());
    return (std::isfinite(width) ? width * 0.5 * kJoinReach : HUGE_VAL) + kAntiAliasingReach;
}

bool CanvasRasterer::mayShowOnCanvas(const WayContainer& way, const Agg2D& g, bool stroked) const
{
    // Turned or scaled drawing is not bounded here.
    if (!isPlain(g)) {
        return true;
    }
    double left = HUGE_VAL;
    double top = HUGE_VAL;
    double right = -HUGE_VAL;
    double bottom = -HUGE_VAL;
    for (const auto& polyline : way.coordinates) {
        for (const MapCore::Point& p : polyline) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    if (!(left <= right && top <= bottom)) {
        return false;
    }
    const double reach = stroked ? strokeReach(g) : kAntiAliasingReach;
    return right >= -reach && bottom >= -reach && left <= canvasBitmap->getWidth() + reach
        && top <= canvasBitmap->getHeight() + reach;
}

std::shared_ptr<Agg2D::LinePattern> CanvasRasterer::strokePattern(
    const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap, float width)
{
    // The pattern's height is the line's thickness: keep the image's proportions and
    // make its height the stroke width, within the pixels of one symbol at its bound.
    const double sourceWidth = bitmap->getWidth();
    const double sourceHeight = bitmap->getHeight();
    auto widthFor = [&](int h) { return std::max(1, static_cast<int>(std::lround(sourceWidth * h / sourceHeight))); };
    int height = std::isfinite(width) ? static_cast<int>(std::min(std::max(width, 1.0f), 4096.0f)) : 1;
    int w = widthFor(height);
    const int askedWidth = w;
    const int askedHeight = height;
    const double maxPixels = MapRenderTheme::DrawingLimits::maxPatternPixels();
    if (static_cast<double>(w) * height > maxPixels) {
        height = std::max(1, static_cast<int>(std::sqrt(maxPixels * sourceHeight / sourceWidth)));
        w = widthFor(height);
        while (height > 1 && static_cast<double>(w) * height > maxPixels) {
            --height;
            w = widthFor(height);
        }
        if (static_cast<double>(w) * height > maxPixels) {
            w = std::max(1, static_cast<int>(maxPixels / height));
        }
    }
    const Key key(bitmap.get(), w, height);
    if (const Prepared* hit = m_patterns.get(key)) {
        return hit->pattern;
    }
    std::shared_ptr<AGGBitmap> scaled = canvasBitmapOf(bitmap);
    if (scaled && (scaled->getWidth() != w || scaled->getHeight() != height)) {
        scaled = AGGBitmap::scaleBitmap(scaled, w, height);
    }
    if (!scaled || !hasPixels(*scaled)) {
        return nullptr;
    }
    if (w != askedWidth || height != askedHeight) {
        MapRenderTheme::XmlUtils::reportImage(
            nameOf(*bitmap), "pattern stroke drawn thinner than asked (size bounded: asked for "
                                 + std::to_string(askedWidth) + " x " + std::to_string(askedHeight)
                                 + " pixels, drawn at " + std::to_string(w) + " x " + std::to_string(height) + "): ");
    }
    auto pattern = std::make_shared<Agg2D::LinePattern>(imageOf(*scaled));
    ++m_patternsMade;
    keep(key, Prepared{bitmap, pattern});
    return pattern;
}

void CanvasRasterer::keep(const Key& key, const Prepared& value)
{
    const std::size_t size = value.pattern->bytes();
    if (size > kPatternCacheBytes || m_patterns.get(key) != nullptr) {
        return;
    }
    // Eldest first, as the cache itself forgets, until both the entry and the byte bound
    // leave room.
    while (!m_patterns.insertionQueue.empty()
           && (static_cast<long long>(m_patterns.size()) >= m_patterns.capacity
               || m_patternBytes + size > kPatternCacheBytes)) {
        const auto eldest = m_patterns.entries.find(m_patterns.insertionQueue.front());
        if (eldest != m_patterns.entries.end()) {
            m_patternBytes -= eldest->second.pattern->bytes();
            m_patterns.entries.erase(eldest);
        }
        m_patterns.insertionQueue.pop_front();
    }
    m_patterns.put(key, value);
    m_patternBytes += size;
}

void CanvasRasterer::drawTurned(MapRenderTheme::Bitmap& bitmap, const MapCore::Point& point, float degrees)
{
    // Straight from the upright picture through a turn: no turned copy is made, so a
    // theme's many symbols at many angles cost what they cover.
    // The symbol stands centred in the box a turned copy of it would have, placed at the
    // point, so that its centre falls on the same pixel grid as a copy's did.
    int boxWidth = 0;
    int boxHeight = 0;
    AGGBitmap::getRotatedSize(bitmap.getWidth(), bitmap.getHeight(), degrees, boxWidth, boxHeight);
    const float left = static_cast<float>(point.x) - static_cast<float>(boxWidth) * 0.5f;
    const float top = static_cast<float>(point.y) - static_cast<float>(boxHeight) * 0.5f;
    const double centreX = std::floor(static_cast<double>(left)) + boxWidth * 0.5;
    const double centreY = std::floor(static_cast<double>(top)) + boxHeight * 0.5;
    agg::trans_affine turn = agg::trans_affine_translation(-0.5 * bitmap.getWidth(), -0.5 * bitmap.getHeight());
    turn *= agg::trans_affine_rotation(reducedAngle(degrees, 360.0f) * kPi / 180.0);
    turn *= agg::trans_affine_translation(centreX, centreY);
    Agg2D::Image view = imageOf(bitmap);
    PAINT_BITMAP_FILTER->m_agg2d.blendImageTransformed(view, turn);
}

void CanvasRasterer::drawSymbols(const std::vector<std::shared_ptr<SymbolContainer>>& symbols)
{
    if (!canDraw()) {
        return;
    }
    for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) {
        const SymbolContainer* symbol = it->get();
        if (symbol == nullptr || !symbol->bitmap || !hasPixels(*symbol->bitmap)) {
            continue;
        }
        MapRenderTheme::Bitmap& image = *symbol->bitmap;
        if (std::fabs(symbol->rotation) > 0.0001f && std::isfinite(symbol->rotation)) {
            drawTurned(image, symbol->point, symbol->rotation);
            continue;
        }
        float x = static_cast<float>(symbol->point.x);
        float y = static_cast<float>(symbol->point.y);
        if (symbol->alignCenter) {
            x -= static_cast<float>(image.getWidth()) * 0.5f;
            y -= static_cast<float>(image.getHeight()) * 0.5f;
        }
        Agg2D::Image view = imageOf(image);
        PAINT_BITMAP_FILTER->m_agg2d.blendImage(view, x, y, 255);
    }
}

void CanvasRasterer::drawText(AGGPaint& paint, double x, double y, const std::vector<unsigned int>& codePoints,
                              double dx, bool noLine)
{
    if (!attachForLabels(paint)) {
        return;
    }
    PaintFontLock lock(paint);
    if (noLine) {
        paint.m_agg2d.noLine();
    }
    paint.m_agg2d.text(x, y, codePoints, false, dx, 0.0);
}

void CanvasRasterer::drawNodes(const std::vector<std::shared_ptr<PointTextContainer>>& labels)
{
    if (!canDraw()) {
        return;
    }
    m_drawn.clear();
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        const PointTextContainer* label = it->get();
        if (label == nullptr) {
            continue;
        }
        const std::vector<unsigned int> codePoints = codePointsOf(label->text);
        const double width = label->width();
        const double height = label->height();
        if (label->hasBackground()) {
            const double x1 = label->x;
            const double y1 = label->y - height;
            const double x2 = label->x + width;
            const double y2 = label->y;
            for (const auto& background : {label->bgRectFill, label->bgRectStroke}) {
                auto* paint = dynamic_cast<AGGPaint*>(background.get());
                if (paint == nullptr || !attachForLabels(*paint)) {
                    continue;
                }
                if (label->bgRectRounded - 0.001f > 0.0f) {
                    paint->m_agg2d.roundedRect(x1, y1, x2, y2, label->bgRectRounded);
                } else {
                    paint->m_agg2d.rectangle(x1, y1, x2, y2);
                }
            }
        }
        // The text paints centre their letters vertically on the anchor.
        const double textX = label->x + label->bgBorder;
        const double textY = label->y - height * 0.5;
        if (auto* outline = dynamic_cast<AGGPaint*>(label->strokePaint.get())) {
            drawText(*outline, textX, textY, codePoints, 0.0, false);
        }
        if (auto* body = dynamic_cast<AGGPaint*>(label->fillPaint.get())) {
            drawText(*body, textX, textY, codePoints, 0.0, true);
        }
        releaseDrawn();
    }
}

void CanvasRasterer::drawWayNames(const std::vector<std::shared_ptr<WayTextContainer>>& wayNames)
{
    if (!canDraw()) {
        return;
    }
    m_drawn.clear();
    for (auto it = wayNames.rbegin(); it != wayNames.rend(); ++it) {
        const WayTextContainer* name = it->get();
        if (name == nullptr || name->coordinates.size() < 4 || (!name->fillPaint && !name->strokePaint)) {
            continue;
        }
        const std::vector<unsigned int> codePoints = codePointsOf(name->text);
        const double x = name->coordinates[0];
        const double y = name->coordinates[1];
        // Along the segment: the letters turn about the segment's first point.
        agg::trans_affine along = agg::trans_affine_translation(-x, -y);
        along *= agg::trans_affine_rotation(name->angle);
        along *= agg::trans_affine_translation(x, y);
        for (MapRenderTheme::Paint* p : {name->strokePaint, name->fillPaint}) {
            auto* paint = dynamic_cast<AGGPaint*>(p);
            if (paint == nullptr) {
                continue;
            }
            paint->m_agg2d.resetTransformations();
            paint->m_agg2d.affine(along);
            drawText(*paint, x, y, codePoints, name->length * 0.5, false);
            paint->m_agg2d.resetTransformations();
        }
        releaseDrawn();
    }
}

void CanvasRasterer::drawTileFrame()
{
    if (!canDraw()) {
        return;
    }
    const double s = MapCore::MapSettings::getTileSizeScaled();
    Agg2D& g = PAINT_TILE_FRAME->m_agg2d;
    g.resetPath();
    g.moveTo(0, 0);
    g.lineTo(0, s);
    g.lineTo(s, s);
    g.lineTo(s, 0);
    g.lineTo(0, 0);
    g.drawPath(Agg2D::StrokeOnly);
}

void CanvasRasterer::drawTileCoordinates(const MapCore::Tile& tile)
{
    drawTileCoordinate(MapCore::CNumbers::format("X: %lld", static_cast<long long>(tile.tileX)), 30);
    drawTileCoordinate(MapCore::CNumbers::format("Y: %lld", static_cast<long long>(tile.tileY)), 60);
    drawTileCoordinate(MapCore::CNumbers::format("Z: %d", static_cast<int>(tile.zoomLevel)), 90);
}

void CanvasRasterer::drawTileCoordinate(const std::string& text, int y)
{
    if (!canDraw()) {
        return;
    }
    m_drawn.clear();
    const std::vector<unsigned int> codePoints = codePointsOf(text);
    drawText(*PAINT_TILE_COORDINATES_STROKE, 20, y, codePoints, 0.0, false);
    drawText(*PAINT_TILE_COORDINATES, 20, y, codePoints, 0.0, false);
    releaseDrawn();
}

} // namespace MapGenerator
