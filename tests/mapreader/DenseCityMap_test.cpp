// The dense benchmark city is as busy as a real city's old town where the benchmarks
// read it.
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using TesselinTest::DenseCityMap;

// Per-tile totals that the test checks against lower bounds; counts of container sizes are
// std::size_t so they compare with unsigned literals, tag tallies are int.
struct Load {
    std::size_t ways = 0;
    std::size_t nodes = 0;
    std::size_t named = 0;
    int oneWays = 0;
    int tunnels = 0;
    int bridges = 0;
    int closed = 0;
    int nonLatin = 0;
};

// Walks every way once: nodes sum over all of a way's coordinate blocks, and the tag tallies look
// only at keys, so a way with both oneway and tunnel adds to both. A name whose first byte is 0xC0
// or above starts with a multi-byte UTF-8 character and adds to nonLatin. An empty name counts as
// named but never as nonLatin.
Load loadOf(const MapReader::MapReadResult& result)
{
    Load load;
    load.ways = result.ways.size();
    for (const MapReader::Way& way : result.ways) {
        for (const auto& block : way.geoPoints) {
            load.nodes += block.size();
        }
        for (const MapCore::Tag& tag : way.tags) {
            load.oneWays += tag.key == "oneway" ? 1 : 0;
            load.tunnels += tag.key == "tunnel" ? 1 : 0;
            load.bridges += tag.key == "bridge" ? 1 : 0;
            if (tag.key == "name") {
                ++load.named;
                load.nonLatin += !tag.value.empty() && static_cast<unsigned char>(tag.value[0]) >= 0xC0 ? 1 : 0;
            }
        }
        // Only the first coordinate block is checked; it must have more than two points and end
        // where it starts, so a two-point line that doubles back is not closed. front() needs
        // every way to have at least one block.
        const auto& outline = way.geoPoints.front();
        load.closed += outline.size() > 2 && outline.front() == outline.back() ? 1 : 0;
    }
    return load;
}

// The four tiles of zoom 14 that meet at the centre lie in four tiles of zoom 12, each
// query answering one of them; one holds most of the old core.
TEST(DenseCityMap, ZoomFourteenQueriesAroundTheCentreHoldARealCitysLoad)
{
    // The spec is serialised to bytes and served from memory, so no file on disk is involved.
    const std::vector<uint8_t> bytes = TesselinTest::MapFileWriter::write(DenseCityMap::spec());
    MapReader::MapDatabase database;
    ASSERT_TRUE(database.openFile(new TesselinTest::MemoryFile(bytes))->isSuccess());
    const MapCore::GeoPoint centre = DenseCityMap::centre();
    // Offsets of -1 and 0 on each axis select this tile and its west, north and north-west
    // neighbours.
    const int64_t x = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, 14);
    const int64_t y = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, 14);
    // Largest way count of the four tiles, held to a higher bar after the loop than each single
    // tile must reach.
    std::size_t densest = 0;
    for (const auto& [dx, dy] : {std::pair<int, int>{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}) {
        // Names the tile offset in any failure, since all four tiles run the same checks.
        SCOPED_TRACE("tile " + std::to_string(dx) + ", " + std::to_string(dy));
        const auto result = database.readMapData(MapCore::Tile(x + dx, y + dy, 14));
        ASSERT_TRUE(result);
        const Load load = loadOf(*result);
        EXPECT_GE(load.ways, 5500u);
        EXPECT_GE(load.nodes, 27000u);
        // At least half of the ways carry a name; a way with two name tags would count twice.
        EXPECT_GE(load.named * 2, load.ways);
        EXPECT_GE(load.oneWays, 200);
        EXPECT_GE(load.tunnels, 10);
        EXPECT_GE(load.bridges, 10);
        EXPECT_GE(load.closed, 4000);
        EXPECT_GE(load.nonLatin, 50);
        EXPECT_GE(result->pointOfInterests.size(), 100u);
        densest = std::max(densest, load.ways);
    }
    EXPECT_GE(densest, 7000u);
}

} // namespace
