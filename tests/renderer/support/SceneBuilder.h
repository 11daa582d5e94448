#pragma once

#include "core/GeoPoint.h"
#include "core/Tile.h"
#include "mapreader/support/MapFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace MapGeneratorTest {

// A written map around one tile, with objects placed in that tile's pixels (256-pixel
// tiles; positions outside 0..256 reach into the neighbours). The tag tables are those
// of the test theme of RenderTestTheme.
class SceneBuilder {
public:
    // Way tags.
    enum WayTag { WATER = 0, GRASS = 1, PRIMARY = 2, TRACK = 3 };
    // Point tags.
    enum PoiTag { TOWN = 0, PUB = 1, TREE = 2 };

    // The map covers the tile and `margin` tiles around it at the tile's zoom level; its
    // blocks are tiles of the base zoom level.
    explicit SceneBuilder(const MapCore::Tile& tile, int margin = 2, uint8_t baseZoom = 14);

    MapCore::GeoPoint at(double px, double py) const;
    SceneBuilder& way(WayTag tag, const std::vector<std::pair<double, double>>& points, uint8_t layer = 5,
                      const std::string& name = std::string());
    // A closed way around the points (the first point is repeated at the end).
    SceneBuilder& area(WayTag tag, const std::vector<std::pair<double, double>>& points, uint8_t layer = 5,
                       const std::string& name = std::string());
    SceneBuilder& poi(PoiTag tag, double px, double py, const std::string& name = std::string(), uint8_t layer = 5);
    // Flags the base-zoom block that holds the point as water.
    SceneBuilder& waterAt(double px, double py);

    const MapCore::Tile& tile() const { return m_tile; }
    TesselinTest::MapFileSpec spec;

private:
    MapCore::Tile m_tile;
    uint8_t m_baseZoom;
};

// The small theme of the renderer's tests: map background white; water blue areas with
// a dark blue outline 2 wide, fill and outline in one level (level 0); grass green areas with a dark green outline, closed ways only (level 1);
// primary roads red lines 4 wide (level 2) named along the way; tracks yellow lines 2
// wide (level 3); towns black captions; pubs a magenta 12 x 12 symbol; trees green
// circles of radius 5 (level 4).
class RenderTestTheme {
public:
    static std::string xml();
    // The symbol image the theme names, to be written next to it as "pub.png".
    static std::vector<unsigned char> pubSymbol();
};

} // namespace MapGeneratorTest
