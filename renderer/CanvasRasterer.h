#pragma once

#include "core/LruCacheTemplate.h"
#include "canvas/Agg2D.h"
#include "core/Point.h"
#include "core/Tile.h"
#include "rendertheme/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace MapGenerator {

class AGGBitmap;
class AGGPaint;
class PointTextContainer;
class ShapePaintContainer;
class SymbolContainer;
class WayContainer;
class WayTextContainer;

// Draws one tile job's containers onto the tile bitmap: background, shapes by layer and
// level, symbols, way names, point labels and the debug frame and coordinates.
//
// Shapes and texts are drawn with the theme's own paints, attached to the tile bitmap
// just before; the background, symbols and debug output use the rasterer's own paints.
// One rasterer per render theme, used by the rendering thread only.
class CanvasRasterer {
public:
    // Layers, each a list of drawing levels, each a list of shapes in theme order.
    using LayerLists = std::vector<std::vector<std::vector<std::shared_ptr<ShapePaintContainer>>>>;

    CanvasRasterer();
    ~CanvasRasterer();
    CanvasRasterer(const CanvasRasterer&) = delete;
    CanvasRasterer& operator=(const CanvasRasterer&) = delete;

    void configurePaints();
    // The bitmap of the next drawing. One without 4-byte pixels makes every drawing
    // operation do nothing until a usable bitmap is set.
    void setCanvasBitmap(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap);
    // Every pixel becomes the packed 0xRRGGBBAA colour.
    void fill(int color);
    // Layer by layer from the bottom, level by level, and within a level in theme order,
    // so that an area's outline lies over its fill.
    void drawWays(const LayerLists& wayLists);
    // Lists sorted by descending priority are drawn from the back, so the most important
    // item ends on top.
    void drawSymbols(const std::vector<std::shared_ptr<SymbolContainer>>& symbols);
    // Each label inside its box: (x, y) is the box's bottom-left corner, the background
    // fills the box and the text stands centred in it, behind a margin of bgBorder.
    void drawNodes(const std::vector<std::shared_ptr<PointTextContainer>>& labels);
    void drawWayNames(const std::vector<std::shared_ptr<WayTextContainer>>& wayNames);
    // Outlines the tile with the tile size of the map settings at the time of drawing.
    void drawTileFrame();
    void drawTileCoordinates(const MapCore::Tile& tile);
    void drawTileCoordinate(const std::string& text, int y);

    // Off: every shape is drawn in full, even what cannot reach the canvas; for tests.
    void setBoundedDrawing(bool bounded) { m_bounded = bounded; }

    // Pattern strokes kept prepared and their bytes, and how many were made, for tests.
    std::size_t cachedBitmapCount() const { return m_patterns.size(); }
    std::size_t cachedBitmapBytes() const { return m_patternBytes; }
    std::size_t patternsMade() const { return m_patternsMade; }
    // Dash work (see Agg2D::dashAllowance) the shapes of the last drawWays spent, for
    // tests.
    double dashWorkSpent() const { return m_dashWorkSpent; }

    std::shared_ptr<MapRenderTheme::Bitmap> canvasBitmap;

    std::shared_ptr<AGGPaint> PAINT_BITMAP_FILTER;
    std::shared_ptr<AGGPaint> PAINT_TILE_COORDINATES;
    std::shared_ptr<AGGPaint> PAINT_TILE_COORDINATES_STROKE;
    std::shared_ptr<AGGPaint> PAINT_TILE_FRAME;

private:
    // A pattern picture scaled for a stroke width and prepared for strokes; it keeps the
    // theme's picture alive, whose address is part of the key.
    struct Prepared {
        std::shared_ptr<MapRenderTheme::Bitmap> source;
        std::shared_ptr<Agg2D::LinePattern> pattern;
    };
    using Key = std::tuple<const void*, int, int>;
    using Cache = MapCore::LruCacheTemplate<Key, Prepared>;

    bool canDraw() const { return m_canDraw; }
    bool attach(AGGPaint& paint) const;
    // attach for the shapes of drawWays, once per paint and call; the paint is noted as
    // drawing.
    bool attachForWays(AGGPaint& paint);
    // attach for a label of drawNodes or drawWayNames; the paint is noted as drawing.
    bool attachForLabels(AGGPaint& paint);
    // The theme's paints keep no rasteriser memory once their level of shapes, or their
    // label, is drawn: each instruction of a theme has paints of its own, and what each
    // kept of its largest drawing (at least 64 KiB) would add up over thousands of them.
    // A level holds the shapes of one instruction (an area's fill and outline by turns),
    // so a paint gives its memory back a few times a tile, once for each layer it draws
    // in.
    void noteDrawing(AGGPaint& paint);
    void releaseDrawn();
    // Puts the pattern into the cache within its entry and byte bounds, forgetting the
    // eldest ones; one larger than the byte bound alone is drawn but not kept.
    void keep(const Key& key, const Prepared& value);
    std::shared_ptr<Agg2D::LinePattern> strokePattern(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap,
                                                      float width);
    // Draws the picture turned clockwise by the angle about its centre at the point.
    void drawTurned(MapRenderTheme::Bitmap& bitmap, const MapCore::Point& point, float degrees);
    void drawShape(const ShapePaintContainer& container);
    // Whether any pixel of the way can fall on the canvas, filled or stroked with the
    // surface's line width.
    bool mayShowOnCanvas(const WayContainer& way, const Agg2D& g, bool stroked) const;
    // Drawing without a turn, scale or shift.
    static bool isPlain(const Agg2D& g);
    // How far a stroke of the surface's line width can reach from its line.
    static double strokeReach(const Agg2D& g);
    void drawText(AGGPaint& paint, double x, double y, const std::vector<unsigned int>& codePoints, double dx,
                  bool noLine);

    bool m_canDraw = false;
    bool m_bounded = true;
    // The paints attached by drawWays in its current call.
    std::unordered_set<AGGPaint*> m_attachedForWays;
    // The theme's paints that drew since the last releaseDrawn, which may hold
    // rasteriser memory.
    std::vector<AGGPaint*> m_drawn;
    // Dash work the shapes of the current drawWays may still spend, and what they spent.
    double m_dashWorkLeft = 0.0;
    double m_dashWorkSpent = 0.0;
    // The points of a polyline kept for drawing, reused from shape to shape.
    std::vector<MapCore::Point> m_kept;
    Cache m_patterns;
    std::size_t m_patternBytes = 0;
    std::size_t m_patternsMade = 0;
};

} // namespace MapGenerator
