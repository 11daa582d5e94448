#pragma once

#include "core/Point.h"
#include "core/Tag.h"
#include "core/Tile.h"
#include "renderer/CanvasRasterer.h"
#include "renderer/MapJobProcessor.h"
#include "core/BoundingBox.h"
#include "renderer/TextMeasureCache.h"
#include "renderer/TileProjection.h"
#include "renderer/WayContainer.h"
#include "rendertheme/RenderCallback.h"
#include "rendertheme/RenderTheme.h"
#include "rendertheme/XmlRenderTheme.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapReader {
class MapDatabase;
class MapReadResult;
class PointOfInterest;
class Way;
}

namespace MapGenerator {

class LabelPlacement;
class PointTextContainer;
class ShapeContainer;
class ShapePaintContainer;
class SymbolContainer;
class WayTextContainer;

// The tile source of offline vector maps. For each tile job it makes sure the job's
// theme is loaded and scaled, reads the tile from the map file, lets the theme match
// every point of interest and way (the theme calls back the drawing instructions that
// apply), places labels and symbols without overlap and across tile borders, and draws
// everything into the job's bitmap.
//
// Used by one thread at a time; nothing here locks.
class DatabaseRenderer : public MapRenderTheme::RenderCallback, public MapJobProcessor {
public:
    using Polyline = std::vector<MapCore::Point>;
    using Polylines = std::vector<Polyline>;
    using LevelList = std::vector<std::shared_ptr<ShapePaintContainer>>;
    using LayerLists = CanvasRasterer::LayerLists;

    // Ways and points of interest of higher layers are drawn with the top one.
    static constexpr int LAYERS = 11;
    // Strokes widen by this factor per zoom level above 12.
    static const double STROKE_INCREASE;
    static const MapCore::Tag TAG_NATURAL_WATER;

    // Processor time of the rendering thread spent in the phases of the last job, in
    // milliseconds.
    struct JobTimings {
        double read = 0.0;
        double match = 0.0;
        double place = 0.0;
        double rasterise = 0.0;
    };

    // A renderer without database draws the background only.
    explicit DatabaseRenderer(const std::shared_ptr<MapReader::MapDatabase>& mapDatabase);
    ~DatabaseRenderer() override;

    // False, with the bitmap untouched, when the job has no theme, the theme cannot be
    // built, or there is no bitmap with pixels to draw into.
    bool executeJob(const std::shared_ptr<MapGeneratorJob>& job, const std::shared_ptr<AGGBitmap>& bitmap) override;
    uint8_t getZoomLevelMax() override;
    // The map file's start position, or the centre of its area when it has none.
    MapCore::GeoPoint getStartPoint() override;
    uint8_t getStartZoomLevel() override;
    void destroy() override;

    void renderArea(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                    const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderAreaCaption(const std::string& caption, const MapRenderTheme::Caption* instruction) override;
    void renderAreaSymbol(const MapRenderTheme::Symbol* instruction) override;
    void renderPointOfInterestCaption(const std::string& caption, const MapRenderTheme::Caption* instruction) override;
    void renderPointOfInterestCircle(float radius, const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                     const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderPointOfInterestSymbol(const MapRenderTheme::Symbol* instruction) override;
    void renderWay(const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderWaySymbol(const MapRenderTheme::LineSymbol* instruction) override;
    void renderWayText(const std::string& text, const MapRenderTheme::PathText* instruction) override;

    // Loads a theme file with the canvas's graphic adapter; empty when it cannot be read.
    static std::shared_ptr<MapRenderTheme::RenderTheme> getRenderTheme(
        const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme);
    // Appends the outline of the whole tile, with the scaled tile size in force now.
    static void getTilePixelCoordinates(Polylines& coordinates);

    // The loaded theme; empty before the first job and after a failed build.
    const std::shared_ptr<MapRenderTheme::RenderTheme>& getLoadedRenderTheme() const { return renderTheme; }
    const std::shared_ptr<LabelPlacement>& getLabelPlacement() const { return labelPlacement; }
    const JobTimings& getLastJobTimings() const { return m_timings; }
    const std::shared_ptr<CanvasRasterer>& getCanvasRasterer() const { return canvasRasterer; }
    // Draws without the shortcuts that are meant not to change the picture, so that a
    // test can compare both pictures: the reader then hands over every element of the
    // tile's block part, not only those that can reach the tile, and every point is
    // projected through the Mercator formula.
    void setReferenceDrawing(bool reference) { m_reference = reference; }

private:
    void buildTheme(const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme);
    void createWayLists();
    void setScaleStrokeWidth(uint8_t zoomLevel);
    void processReadMapData(const MapReader::MapReadResult& result);
    void renderPointOfInterest(const MapReader::PointOfInterest& poi);
    void renderWayData(const MapReader::Way& way);
    void renderWaterBackground();
    void selectLayer(uint8_t layer);
    // Drops the way names that cannot show on the tile; drawing them costs as much as
    // drawing those that do.
    void removeWayNamesOffTile();
    // Whether anything drawn for an element of this extent in tile pixels, reaching that
    // far beyond it, can fall on the tile.
    bool mayReachTile(double left, double top, double right, double bottom, double reach) const;
    // The area in degrees outside which nothing of the current tile's job is matched.
    MapCore::BoundingBox readArea() const;
    // The tile-pixel position of a point of the current tile.
    MapCore::Point scaleGeoPoint(const MapCore::GeoPoint& point) const;
    std::shared_ptr<MapCore::Point> scaleGeoPoint2(const MapCore::GeoPoint& point) const;
    // The polylines of the way being matched; null while a point of interest is.
    const Polylines* wayCoordinates();
    // Projects the way being matched into currentShape, when not done yet.
    void projectPendingWay();
    void addShape(MapRenderTheme::Paint* paint, const std::shared_ptr<ShapeContainer>& shapeContainer, int level);
    void addSymbol(const MapRenderTheme::Symbol& instruction, const MapCore::Point& centre);
    void clearLists();

    std::vector<std::shared_ptr<PointTextContainer>> areaLabels;
    std::shared_ptr<CanvasRasterer> canvasRasterer;
    std::shared_ptr<MapCore::Tile> currentTile;
    // Index into wayLists of the layer of the element being matched.
    int currentLayer = 0;
    std::shared_ptr<LabelPlacement> labelPlacement;
    std::shared_ptr<MapReader::MapDatabase> mapDatabase;
    std::vector<std::shared_ptr<PointTextContainer>> pointLabels;
    std::vector<std::shared_ptr<SymbolContainer>> pointSymbols;
    std::shared_ptr<MapCore::Point> poiPosition;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> previousJobTheme;
    float previousTextScale = -1.0f;
    uint8_t previousZoomLevel = 0;
    std::shared_ptr<MapRenderTheme::RenderTheme> renderTheme;
    // The way being matched, its polylines in tile pixels; the instructions draw it.
    std::shared_ptr<WayContainer> currentShape;
    std::vector<std::shared_ptr<WayTextContainer>> wayNames;
    LayerLists wayLists;
    std::vector<std::shared_ptr<SymbolContainer>> waySymbols;

    // Tile origin and scale of the job, for the coordinate conversion.
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_scaleFactor = 1.0;
    TileProjection m_projection;
    bool m_reference = false;
    // The scaled tile size of the job, and how far beyond it ways and points of interest
    // are still matched.
    double m_tileSize = 256.0;
    double m_wayReach = 0.0;
    double m_poiReach = 0.0;
    // Elements between their own reach and this one are matched for their labels only.
    double m_labelReach = 0.0;
    bool m_labelsOnly = false;
    // The way being matched while its projection waits for a label that needs it.
    const MapReader::Way* m_pendingWay = nullptr;
    // While the water rectangle is matched, its shapes go in front of their level
    // lists so that everything else of layer 0 lies over it.
    bool m_matchingWater = false;
    std::vector<std::size_t> m_waterInsertAt;
    JobTimings m_timings;
    // Sizes of way names and captions with the current theme's paints.
    TextMeasureCache m_textMeasures;
};

} // namespace MapGenerator
