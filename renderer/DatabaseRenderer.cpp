#include "renderer/DatabaseRenderer.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/MapReadResult.h"
#include "renderer/CircleContainer.h"
#include "renderer/GeometryUtils.h"
#include "renderer/LabelPlacement.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/PointTextContainer.h"
#include "renderer/ShapePaintContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayContainer.h"
#include "renderer/WayDecorator.h"
#include "renderer/WayTextContainer.h"
#include "rendertheme/Caption.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/PathText.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/Symbol.h"

#include <algorithm>
#include <ctime>
#include <cmath>

namespace MapGenerator {

namespace {

// Room kept for the label and symbol lists of a job.
const std::size_t kListReserve = 64;
// Level, label and symbol lists keep their storage between jobs up to this many entries.
const std::size_t kKeptListCapacity = 256;

// Unused zoom levels start at 0, which needs no stroke scaling.
const uint8_t kNoZoom = 0;
const float kNoTextScale = -1.0f;
const float kTextScaleTolerance = 0.00001f;
const uint8_t kDefaultStartZoom = 12;
// Elements that lie wholly farther than this from the tile are not matched: a map file
// delivers every element of a block to each tile of it, which at high zoom levels is
// thousands of elements far off. Ways reach half a tile, and at least half of a 32-pixel
// theme stroke as widened for the zoom level; points of interest, few but with the
// widest captions, a whole tile. Labels and symbols of elements left out are not cut at
// the border either: the dependency cache hands on, or keeps out, whatever crosses a
// tile edge.
const double kWayReachInTiles = 0.5;
const double kPoiReachInTiles = 1.0;
const double kStrokeReach = 16.0;
// Labels reach farther than the shapes: an area caption stands centred on its area and
// may be wider than the area, and whether a way name stays depends on the names it
// touches, whose ways lie up to a name's length away. Elements up to this far away are
// matched for their labels only (their shapes and way symbols cannot reach the tile),
// so that every tile a label reaches knows it and decides about it alike. Labels up to
// this long are drawn the same in any tile order.
const double kLabelReachInTiles = 1.5;
// A way name reaches from its segment up to this many text heights, and two pixels of
// anti-aliasing.
const double kNameReachInHeights = 1.5;
const double kNameReachMargin = 2.0;

// Processor time of the calling thread in milliseconds: what a phase costs, whatever
// else the machine runs meanwhile.
double threadMilliseconds()
{
    timespec now {};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
        return 0.0;
    }
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Empties the list for the next job; only an unusually large one gives its storage back.
template <typename T>
void recycleList(std::vector<T>& list)
{
    if (list.capacity() > kKeptListCapacity) {
        std::vector<T>().swap(list);
    } else {
        list.clear();
    }
}

} // namespace

const double DatabaseRenderer::STROKE_INCREASE = 1.5;
const MapCore::Tag DatabaseRenderer::TAG_NATURAL_WATER("natural", "water");

DatabaseRenderer::DatabaseRenderer(const std::shared_ptr<MapReader::MapDatabase>& database)
    : MapJobProcessor(MAP_TYPE_VECTOR_FILE), canvasRasterer(std::make_shared<CanvasRasterer>()),
      labelPlacement(std::make_shared<LabelPlacement>()), mapDatabase(database)
{
    wayLists.reserve(LAYERS);
    wayNames.reserve(kListReserve);
    pointLabels.reserve(kListReserve);
    areaLabels.reserve(kListReserve);
    waySymbols.reserve(kListReserve);
    pointSymbols.reserve(kListReserve);
}

DatabaseRenderer::~DatabaseRenderer() = default;

std::shared_ptr<MapRenderTheme::RenderTheme> DatabaseRenderer::getRenderTheme(
    const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme)
{
    if (!theme) {
        return nullptr;
    }
    return MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, *theme);
}

void DatabaseRenderer::getTilePixelCoordinates(Polylines& polylines)
{
    const double s = MapCore::MapSettings::getTileSizeScaled();
    polylines.push_back({MapCore::Point(0, 0), MapCore::Point(s, 0), MapCore::Point(s, s), MapCore::Point(0, s),
                         MapCore::Point(0, 0)});
}

bool DatabaseRenderer::executeJob(const std::shared_ptr<MapGeneratorJob>& job,
                                  const std::shared_ptr<AGGBitmap>& bitmap)
{
    m_timings = JobTimings();
    // Above the largest zoom level the projection has no pixels and the stroke factor
    // grows past float.
    if (!job || !job->tile || job->tile->zoomLevel > MapCore::MercatorProjection::ZOOM_LEVEL_MAX || !bitmap ||
        bitmap->getBpp() != 4 || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
        bitmap->getPixels() == nullptr) {
        return false;
    }
    const std::shared_ptr<MapRenderTheme::XmlRenderTheme> jobTheme =
        job->jobParameters ? job->jobParameters->theme : nullptr;
    if (!jobTheme) {
        return false;
    }
    currentTile = job->tile;

    if (jobTheme != previousJobTheme) {
        buildTheme(jobTheme);
        if (!renderTheme) {
            return false;
        }
    }
    const uint8_t zoomLevel = currentTile->zoomLevel;
    // Rescaled paints measure texts anew.
    if (zoomLevel != previousZoomLevel) {
        setScaleStrokeWidth(zoomLevel);
        previousZoomLevel = zoomLevel;
        m_textMeasures.clear();
    }
    const float textScale = job->jobParameters->textScale;
    if (std::fabs(textScale - previousTextScale) > kTextScaleTolerance) {
        renderTheme->scaleTextSize(textScale);
        previousTextScale = textScale;
        m_textMeasures.clear();
    }

    m_scaleFactor = MapCore::MapSettings::getScaleFactor();
    const double tileSize = MapCore::MapSettings::getTileSizeScaled();
    const double strokeFactor = std::pow(STROKE_INCREASE, std::max(static_cast<int>(zoomLevel) - 12, 0));
    m_tileSize = tileSize;
    m_wayReach = std::max(kWayReachInTiles * tileSize, kStrokeReach * strokeFactor * m_scaleFactor);
    m_poiReach = std::max(kPoiReachInTiles * tileSize, m_wayReach);
    m_labelReach = std::max(kLabelReachInTiles * tileSize, m_poiReach);
    m_originX = static_cast<double>(currentTile->tileX) * MapCore::Tile::TILE_SIZE;
    m_originY = static_cast<double>(currentTile->tileY) * MapCore::Tile::TILE_SIZE;
    m_projection.setTile(*currentTile, m_scaleFactor, !m_reference);

    const double start = threadMilliseconds();
    std::shared_ptr<MapReader::MapReadResult> result;
    if (mapDatabase) {
        result = m_reference ? mapDatabase->readMapData(*currentTile)
                             : mapDatabase->readSharedMapData(*currentTile, readArea());
    }
    const double read = threadMilliseconds();
    if (result) {
        processReadMapData(*result);
    }
    result.reset();
    // Stable, so that items of equal priority keep the order of the map data.
    std::stable_sort(pointSymbols.begin(), pointSymbols.end(), SymbolContainer::SymbolContainerComparator);
    std::stable_sort(pointLabels.begin(), pointLabels.end(), PointTextContainer::PointTextContainerComparator);
    std::stable_sort(areaLabels.begin(), areaLabels.end(), PointTextContainer::PointTextContainerComparator);
    const double matched = threadMilliseconds();

    std::vector<std::shared_ptr<PointTextContainer>> placed;
    labelPlacement->placeLabels(pointLabels, pointSymbols, areaLabels, wayNames, currentTile, placed);
    pointLabels.swap(placed);
    removeWayNamesOffTile();
    const double placedAt = threadMilliseconds();

    canvasRasterer->setCanvasBitmap(bitmap);
    canvasRasterer->fill(renderTheme->getMapBackground());
    canvasRasterer->drawWays(wayLists);
    canvasRasterer->drawSymbols(waySymbols);
    canvasRasterer->drawSymbols(pointSymbols);
    canvasRasterer->drawWayNames(wayNames);
    canvasRasterer->drawNodes(pointLabels);
    canvasRasterer->drawNodes(areaLabels);
    if (job->debugSettings) {
        if (job->debugSettings->drawTileFrames) {
            canvasRasterer->drawTileFrame();
        }
        if (job->debugSettings->drawTileCoordinates) {
            canvasRasterer->drawTileCoordinates(*currentTile);
        }
    }
    const double drawn = threadMilliseconds();

    clearLists();
    m_timings.read = read - start;
    m_timings.match = matched - read;
    m_timings.place = placedAt - matched;
    m_timings.rasterise = drawn - placedAt;
    return true;
}

void DatabaseRenderer::buildTheme(const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme)
{
    if (renderTheme) {
        renderTheme->destroy();
        renderTheme.reset();
    }
    // Sizes measured with the old theme's paints go with it.
    m_textMeasures.clear();
    renderTheme = getRenderTheme(theme);
    if (!renderTheme) {
        previousJobTheme.reset();
        return;
    }
    // A new theme forgets what crossed tile borders under the old one.
    canvasRasterer = std::make_shared<CanvasRasterer>();
    labelPlacement = std::make_shared<LabelPlacement>();
    createWayLists();
    previousJobTheme = theme;
    previousZoomLevel = kNoZoom;
    previousTextScale = kNoTextScale;
}

void DatabaseRenderer::createWayLists()
{
    const int levels = std::max(0, renderTheme ? renderTheme->getLevelCount() : 0);
    wayLists.assign(LAYERS, std::vector<LevelList>(static_cast<std::size_t>(levels)));
}

void DatabaseRenderer::setScaleStrokeWidth(uint8_t zoomLevel)
{
    const int exponent = std::max(static_cast<int>(zoomLevel) - 12, 0);
    const float factor = static_cast<float>(std::pow(STROKE_INCREASE, exponent));
    renderTheme->scaleStrokeWidth(factor);
}

uint8_t DatabaseRenderer::getZoomLevelMax()
{
    return MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
}

MapCore::GeoPoint DatabaseRenderer::getStartPoint()
{
    if (!mapDatabase || !mapDatabase->hasOpenFile()) {
        return MapCore::GeoPoint();
    }
    return mapDatabase->getStartPoint();
}

uint8_t DatabaseRenderer::getStartZoomLevel()
{
    if (!mapDatabase) {
        return kDefaultStartZoom;
    }
    const std::shared_ptr<MapReader::MapFileInfo> info = mapDatabase->getMapFileInfo();
    if (!info || info->startZoomLevel == 0) {
        return kDefaultStartZoom;
    }
    return info->startZoomLevel;
}

void DatabaseRenderer::destroy()
{
    if (renderTheme) {
        renderTheme->destroy();
        renderTheme.reset();
    }
    clearLists();
    m_textMeasures.clear();
    canvasRasterer.reset();
    currentLayer = 0;
    currentTile.reset();
    labelPlacement.reset();
    mapDatabase.reset();
    poiPosition.reset();
    previousJobTheme.reset();
    currentShape.reset();
}

void DatabaseRenderer::processReadMapData(const MapReader::MapReadResult& result)
{
    if (result.shared) {
        for (const MapReader::PointOfInterest* poi : result.sharedPois) {
            renderPointOfInterest(*poi);
        }
        for (const MapReader::Way* way : result.sharedWays) {
            renderWayData(*way);
        }
    } else {
        for (const MapReader::PointOfInterest& poi : result.pointOfInterests) {
            renderPointOfInterest(poi);
        }
        for (const MapReader::Way& way : result.ways) {
            renderWayData(way);
        }
    }
    if (result.isWater) {
        renderWaterBackground();
    }
    // Nothing of the last element outlives the matching.
    currentShape.reset();
    poiPosition.reset();
    m_pendingWay = nullptr;
    m_labelsOnly = false;
}

void DatabaseRenderer::selectLayer(uint8_t layer)
{
    currentLayer = std::min<int>(layer, LAYERS - 1);
}

MapCore::Point DatabaseRenderer::scaleGeoPoint(const MapCore::GeoPoint& point) const
{
    return m_projection.project(point);
}

MapCore::BoundingBox DatabaseRenderer::readArea() const
{
    // Everything matched lies within the label reach of the tile; a pixel more keeps
    // the conversion's rounding on the safe side.
    using MapCore::MercatorProjection;
    const uint8_t zoom = currentTile->zoomLevel;
    const int32_t size = MapCore::Tile::TILE_SIZE;
    const double mapSize = static_cast<double>(MercatorProjection::getMapSize(zoom, size));
    const double reach = m_labelReach / m_scaleFactor + 1.0;
    const double left = m_originX - reach;
    const double top = m_originY - reach;
    const double right = m_originX + size + reach;
    const double bottom = m_originY + size + reach;
    const double minLongitude = left <= 0.0 ? -180.0 : MercatorProjection::pixelXToLongitude(left, zoom, size);
    const double maxLongitude = right >= mapSize ? 180.0 : MercatorProjection::pixelXToLongitude(right, zoom, size);
    const double maxLatitude = top <= 0.0 ? 90.0 : MercatorProjection::pixelYToLatitude(top, zoom, size);
    const double minLatitude = bottom >= mapSize ? -90.0 : MercatorProjection::pixelYToLatitude(bottom, zoom, size);
    return MapCore::BoundingBox(minLatitude, minLongitude, maxLatitude, maxLongitude);
}

std::shared_ptr<MapCore::Point> DatabaseRenderer::scaleGeoPoint2(const MapCore::GeoPoint& point) const
{
    return std::make_shared<MapCore::Point>(scaleGeoPoint(point));
}

void DatabaseRenderer::removeWayNamesOffTile()
{
    // A name stands centred on its segment, both ways, and is shorter than it: whatever
    // of it can show lies within the segment's box widened by the text's height (its
    // halo included), and along it by what the box is longer than the segment. Names
    // of far segments are still matched and take part in the placement; they only are
    // not drawn.
    const double tileSize = m_tileSize;
    const auto offTile = [&](const std::shared_ptr<WayTextContainer>& name) {
        if (!name || name->coordinates.size() < 4) {
            return true;
        }
        double reach = kWayReachInTiles * tileSize;
        if (name->textHeight > 0.0 && std::isfinite(name->textHeight) && std::isfinite(name->textWidth)) {
            reach = std::min(reach, kNameReachInHeights * name->textHeight + kNameReachMargin +
                                        std::max(0.0, name->textWidth - name->length) * 0.5);
        }
        const double left = std::min(name->coordinates[0], name->coordinates[2]);
        const double right = std::max(name->coordinates[0], name->coordinates[2]);
        const double top = std::min(name->coordinates[1], name->coordinates[3]);
        const double bottom = std::max(name->coordinates[1], name->coordinates[3]);
        return right < -reach || left > tileSize + reach || bottom < -reach || top > tileSize + reach;
    };
    wayNames.erase(std::remove_if(wayNames.begin(), wayNames.end(), offTile), wayNames.end());
}

bool DatabaseRenderer::mayReachTile(double left, double top, double right, double bottom, double reach) const
{
    return right >= -reach && left <= m_tileSize + reach && bottom >= -reach && top <= m_tileSize + reach;
}

void DatabaseRenderer::renderPointOfInterest(const MapReader::PointOfInterest& poi)
{
    currentShape.reset();
    poiPosition.reset();
    m_pendingWay = nullptr;
    const MapCore::Point position = scaleGeoPoint(poi.position);
    if (!mayReachTile(position.x, position.y, position.x, position.y, m_labelReach)) {
        return;
    }
    m_labelsOnly = !mayReachTile(position.x, position.y, position.x, position.y, m_poiReach);
    selectLayer(poi.layer);
    poiPosition = std::make_shared<MapCore::Point>(position);
    renderTheme->matchNode(*this, poi.tags, currentTile->zoomLevel);
}

void DatabaseRenderer::renderWayData(const MapReader::Way& way)
{
    currentShape.reset();
    poiPosition.reset();
    m_pendingWay = nullptr;
    // The outline comes first; a way without one has nothing to draw or label.
    if (way.geoPoints.empty() || way.geoPoints.front().empty()) {
        return;
    }
    // The extent in degrees first: most elements far off are dropped before any of their
    // points is projected.
    double minLatitude = 90.0;
    double maxLatitude = -90.0;
    double minLongitude = 180.0;
    double maxLongitude = -180.0;
    for (const auto& block : way.geoPoints) {
        for (const MapCore::GeoPoint& p : block) {
            minLatitude = std::min(minLatitude, p.latitude);
            maxLatitude = std::max(maxLatitude, p.latitude);
            minLongitude = std::min(minLongitude, p.longitude);
            maxLongitude = std::max(maxLongitude, p.longitude);
        }
    }
    const MapCore::Point topLeft = scaleGeoPoint(MapCore::GeoPoint(maxLatitude, minLongitude));
    const MapCore::Point bottomRight = scaleGeoPoint(MapCore::GeoPoint(minLatitude, maxLongitude));
    if (!mayReachTile(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, m_labelReach)) {
        return;
    }
    m_labelsOnly = !mayReachTile(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, m_wayReach);
    // Most ways around a tile are there for their labels only, and most of those have
    // no tag that a label needs.
    if (m_labelsOnly && !renderTheme->mayLabelWay(way.tags, currentTile->zoomLevel)) {
        return;
    }
    selectLayer(way.layer);
    // A way matched for its labels only is projected when a label asks for it, which
    // most such ways never do.
    m_pendingWay = &way;
    if (!m_labelsOnly) {
        projectPendingWay();
    }
    // Closed-ness as the projected outline would show it: a float pixel position per
    // degree position, so equal positions and only they give equal points.
    const std::vector<MapCore::GeoPoint>& outline = way.geoPoints.front();
    const bool closed = scaleGeoPoint(outline.front()) == scaleGeoPoint(outline.back());
    renderTheme->matchWay(*this, way.tags, currentTile->zoomLevel,
                          closed ? MapRenderTheme::RuleDefsClosed::YES : MapRenderTheme::RuleDefsClosed::NO);
}

void DatabaseRenderer::projectPendingWay()
{
    if (m_pendingWay == nullptr) {
        return;
    }
    const MapReader::Way& way = *m_pendingWay;
    m_pendingWay = nullptr;
    // The polylines go straight into the shape that the instructions draw.
    currentShape = std::make_shared<WayContainer>(Polylines());
    Polylines& polylines = currentShape->coordinates;
    polylines.reserve(way.geoPoints.size());
    for (const auto& block : way.geoPoints) {
        if (block.empty()) {
            continue;
        }
        polylines.emplace_back();
        Polyline& polyline = polylines.back();
        polyline.reserve(block.size());
        for (const MapCore::GeoPoint& geoPoint : block) {
            polyline.push_back(scaleGeoPoint(geoPoint));
        }
    }
}

void DatabaseRenderer::renderWaterBackground()
{
    poiPosition.reset();
    m_pendingWay = nullptr;
    m_labelsOnly = false;
    selectLayer(0);
    currentShape = std::make_shared<WayContainer>(Polylines());
    getTilePixelCoordinates(currentShape->coordinates);
    // Matched after every way, the rectangle still has to lie under all of layer 0.
    m_matchingWater = true;
    m_waterInsertAt.assign(wayLists.empty() ? 0 : wayLists[0].size(), 0);
    const std::vector<MapCore::Tag> tags{TAG_NATURAL_WATER};
    renderTheme->matchWay(*this, tags, currentTile->zoomLevel, MapRenderTheme::RuleDefsClosed::YES);
    m_matchingWater = false;
}

const DatabaseRenderer::Polylines* DatabaseRenderer::wayCoordinates()
{
    projectPendingWay();
    return currentShape && !currentShape->coordinates.empty() ? &currentShape->coordinates : nullptr;
}

void DatabaseRenderer::addShape(MapRenderTheme::Paint* paint, const std::shared_ptr<ShapeContainer>& shapeContainer,
                                int level)
{
    if (m_labelsOnly || paint == nullptr || !shapeContainer || currentLayer >= static_cast<int>(wayLists.size())) {
        return;
    }
    std::vector<LevelList>& levels = wayLists[static_cast<std::size_t>(currentLayer)];
    if (level < 0 || level >= static_cast<int>(levels.size())) {
        return;
    }
    LevelList& list = levels[static_cast<std::size_t>(level)];
    auto container = std::make_shared<ShapePaintContainer>(shapeContainer, paint);
    if (m_matchingWater && static_cast<std::size_t>(level) < m_waterInsertAt.size()) {
        std::size_t& at = m_waterInsertAt[static_cast<std::size_t>(level)];
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), std::move(container));
        ++at;
        return;
    }
    list.push_back(std::move(container));
}

void DatabaseRenderer::renderArea(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                  const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level)
{
    if (m_labelsOnly) {
        return;
    }
    if (fill) {
        addShape(fill.get(), currentShape, level);
    }
    if (stroke) {
        addShape(stroke.get(), currentShape, level);
    }
}

void DatabaseRenderer::renderWay(const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level)
{
    if (stroke && !m_labelsOnly) {
        addShape(stroke.get(), currentShape, level);
    }
}

void DatabaseRenderer::renderPointOfInterestCircle(float radius, const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                                   const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level)
{
    if (m_labelsOnly || !poiPosition || (!fill && !stroke)) {
        return;
    }
    // Fill and outline draw the same circle.
    const auto circle = std::make_shared<CircleContainer>(poiPosition, radius);
    if (fill) {
        addShape(fill.get(), circle, level);
    }
    if (stroke) {
        addShape(stroke.get(), circle, level);
    }
}

void DatabaseRenderer::renderPointOfInterestCaption(const std::string& caption,
                                                    const MapRenderTheme::Caption* instruction)
{
    if (instruction == nullptr || !poiPosition) {
        return;
    }
    pointLabels.push_back(std::make_shared<PointTextContainer>(caption, poiPosition->x + instruction->dx,
                                                               poiPosition->y + instruction->dy, *instruction,
                                                               m_textMeasures));
}

void DatabaseRenderer::renderAreaCaption(const std::string& caption, const MapRenderTheme::Caption* instruction)
{
    const Polylines* coordinates = wayCoordinates();
    if (instruction == nullptr || coordinates == nullptr) {
        return;
    }
    const std::shared_ptr<MapCore::Point> centre = GeometryUtils::calculateCenterOfBoundingBox(coordinates->front());
    if (!centre) {
        return;
    }
    areaLabels.push_back(
        std::make_shared<PointTextContainer>(caption, centre->x, centre->y, *instruction, m_textMeasures));
}

void DatabaseRenderer::addSymbol(const MapRenderTheme::Symbol& instruction, const MapCore::Point& centre)
{
    if (!instruction.bitmap) {
        return;
    }
    const int halfWidth = instruction.bitmap->getWidth() / 2;
    const int halfHeight = instruction.bitmap->getHeight() / 2;
    const MapCore::Point corner(centre.x - halfWidth, centre.y - halfHeight);
    auto symbol = std::make_shared<SymbolContainer>();
    symbol->init(instruction.bitmap, corner, false, 0.0f, instruction.forceDraw, instruction.priority);
    pointSymbols.push_back(std::move(symbol));
}

void DatabaseRenderer::renderPointOfInterestSymbol(const MapRenderTheme::Symbol* instruction)
{
    if (instruction == nullptr || !poiPosition) {
        return;
    }
    addSymbol(*instruction, *poiPosition);
}

void DatabaseRenderer::renderAreaSymbol(const MapRenderTheme::Symbol* instruction)
{
    const Polylines* coordinates = wayCoordinates();
    if (instruction == nullptr || coordinates == nullptr) {
        return;
    }
    if (const std::shared_ptr<MapCore::Point> centre = GeometryUtils::calculateCenterOfBoundingBox(coordinates->front())) {
        addSymbol(*instruction, *centre);
    }
}

void DatabaseRenderer::renderWaySymbol(const MapRenderTheme::LineSymbol* instruction)
{
    if (m_labelsOnly || instruction == nullptr) {
        return;
    }
    const Polylines* coordinates = wayCoordinates();
    if (coordinates == nullptr) {
        return;
    }
    WayDecorator::renderSymbol(*instruction, *coordinates, waySymbols);
}

void DatabaseRenderer::renderWayText(const std::string& text, const MapRenderTheme::PathText* instruction)
{
    const Polylines* coordinates = wayCoordinates();
    if (instruction == nullptr || coordinates == nullptr) {
        return;
    }
    WayDecorator::renderText(text, *instruction, *coordinates, wayNames, &m_textMeasures);
}

void DatabaseRenderer::clearLists()
{
    for (auto layer = wayLists.rbegin(); layer != wayLists.rend(); ++layer) {
        for (auto level = layer->rbegin(); level != layer->rend(); ++level) {
            recycleList(*level);
        }
    }
    recycleList(areaLabels);
    recycleList(pointLabels);
    recycleList(pointSymbols);
    recycleList(wayNames);
    recycleList(waySymbols);
    currentShape.reset();
    poiPosition.reset();
    m_pendingWay = nullptr;
    m_labelsOnly = false;
}

} // namespace MapGenerator
