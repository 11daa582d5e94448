/*
 * Builds a map-file spec around one tile for the renderer tests. The constructor sets the box the
 * map covers and the tag tables. way, area, poi and waterAt then add objects to the public spec,
 * and each of them turns tile pixel positions into geographic points through at. Each of those
 * four returns the builder, so calls can be chained before the caller writes the spec.
 * RenderTestTheme supplies the XML theme that draws these tags and the image its symbol rule
 * names.
 */
#include "renderer/support/SceneBuilder.h"

#include "core/MercatorProjection.h"
#include "renderer/support/RenderTestSupport.h"

#include <algorithm>

namespace MapGeneratorTest {

SceneBuilder::SceneBuilder(const MapCore::Tile& tile, int margin, uint8_t baseZoom) : m_tile(tile), m_baseZoom(baseZoom)
{
    using MapCore::MercatorProjection;
    const uint8_t z = tile.zoomLevel;
    // Highest tile index at this zoom: at zoom 14 it is 16383. The margin is clamped to 0..last so
    // that the box never reaches past the world's edge.
    const int64_t last = (int64_t(1) << z) - 1;
    // With tileX 8700 and margin 2, left is 8698 and right is 8703. The +1 on right and bottom
    // turns them into the far edges: tile 8703's left edge is tile 8702's right edge. At tileX 0,
    // left clamps to 0 instead of -2.
    const int64_t left = std::max<int64_t>(0, tile.tileX - margin);
    const int64_t right = std::min<int64_t>(last, tile.tileX + margin) + 1;
    const int64_t top = std::max<int64_t>(0, tile.tileY - margin);
    const int64_t bottom = std::min<int64_t>(last, tile.tileY + margin) + 1;
    // The area stays a little inside the outer tiles' edges: the box is stored in whole
    // microdegrees, and an edge rounded across a tile border would move the block grid.
    const double inset = 0.00001;
    // Tile Y grows southwards, so the bottom edge gives the southern latitude and the top edge the
    // northern one. Each edge is pulled inwards by the inset.
    spec = TesselinTest::MapFileSpec::simple(MercatorProjection::tileYToLatitude(bottom, z) + inset,
                                             MercatorProjection::tileXToLongitude(left, z) + inset,
                                             MercatorProjection::tileYToLatitude(top, z) - inset,
                                             MercatorProjection::tileXToLongitude(right, z) - inset, baseZoom, 0,
                                             20);
    // A tag's position in these lists is its id. WayTag and PoiTag cast their values straight to
    // these ids, so the order here must match the enums (WATER = 0 is natural=water).
    spec.wayTags = {"natural=water", "landuse=grass", "highway=primary", "highway=track"};
    spec.poiTags = {"place=town", "amenity=pub", "natural=tree"};
}

MapCore::GeoPoint SceneBuilder::at(double px, double py) const
{
    return RenderFixtures::geoAt(m_tile, px, py);
}

SceneBuilder& SceneBuilder::way(WayTag tag, const std::vector<std::pair<double, double>>& points, uint8_t layer,
                                const std::string& name)
{
    std::vector<MapCore::GeoPoint> line;
    for (const auto& p : points) {
        line.push_back(at(p.first, p.second));
    }
    TesselinTest::WaySpec w = TesselinTest::WaySpec::line(line, {static_cast<int32_t>(tag)});
    w.layer = layer;
    // An empty name leaves the way without a name, rather than giving it an empty one.
    if (!name.empty()) {
        w.name = name;
    }
    spec.ways.push_back(w);
    return *this;
}

SceneBuilder& SceneBuilder::area(WayTag tag, const std::vector<std::pair<double, double>>& points, uint8_t layer,
                                 const std::string& name)
{
    // The ring is a copy with the first point appended, so points must hold at least one entry.
    std::vector<std::pair<double, double>> ring = points;
    ring.push_back(points.front());
    return way(tag, ring, layer, name);
}

SceneBuilder& SceneBuilder::poi(PoiTag tag, double px, double py, const std::string& name, uint8_t layer)
{
    TesselinTest::PoiSpec p;
    p.position = at(px, py);
    p.layer = layer;
    p.tagIds = {static_cast<int32_t>(tag)};
    if (!name.empty()) {
        p.name = name;
    }
    spec.pois.push_back(p);
    return *this;
}

SceneBuilder& SceneBuilder::waterAt(double px, double py)
{
    using MapCore::MercatorProjection;
    const MapCore::GeoPoint p = at(px, py);
    // Marks the base-zoom tile (x, y) that holds the point in the first sub-file's set of water
    // tiles. At baseZoom 14 that is one zoom 14 tile, whatever the scene tile's own zoom is.
    spec.subFiles.front().waterTiles.insert({MercatorProjection::longitudeToTileX(p.longitude, m_baseZoom),
                                             MercatorProjection::latitudeToTileY(p.latitude, m_baseZoom)});
    return *this;
}

std::string RenderTestTheme::xml()
{
    // The keys and values of the rules match the spec's tag tables set in the constructor, so each
    // SceneBuilder tag is drawn by exactly one rule.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#FFFFFF">
  <rule e="way" k="natural" v="water" closed="yes">
    <area fill="#0000FF" stroke="#000080" stroke-width="2"/>
  </rule>
  <rule e="way" k="landuse" v="grass" closed="yes">
    <area fill="#00FF00" stroke="#006600" stroke-width="1"/>
  </rule>
  <rule e="way" k="highway" v="primary">
    <line stroke="#FF0000" stroke-width="4" stroke-linecap="butt"/>
    <pathText k="name" font-size="12" fill="#000000"/>
  </rule>
  <rule e="way" k="highway" v="track">
    <line stroke="#FFFF00" stroke-width="2" stroke-linecap="butt"/>
  </rule>
  <rule e="node" k="place" v="town">
    <caption k="name" font-size="16" fill="#000000"/>
  </rule>
  <rule e="node" k="amenity" v="pub">
    <symbol src="pub.png"/>
  </rule>
  <rule e="node" k="natural" v="tree">
    <circle radius="5" fill="#008000"/>
  </rule>
</rendertheme>
)";
}

std::vector<unsigned char> RenderTestTheme::pubSymbol()
{
    // Magenta and 12 x 12, so a drawn symbol can be found by its colour.
    return solidPng(12, 12, Rgba{255, 0, 255, 255});
}

} // namespace MapGeneratorTest
