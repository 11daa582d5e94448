// The dense benchmark town is as busy as a real old town where the benchmarks read it.
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using TesselinTest::DenseTownMap;

TEST(DenseTownMap, ZoomFourteenQueryHoldsAnOldTownsLoad)
{
    // Same setup as the city test: the spec is written to bytes and opened from memory.
    const std::vector<uint8_t> bytes = TesselinTest::MapFileWriter::write(DenseTownMap::spec());
    MapReader::MapDatabase database;
    ASSERT_EQ(database.openFile(new TesselinTest::MemoryFile(bytes))->isSuccess(), true);
    const MapCore::GeoPoint centre = DenseTownMap::centre();
    MapCore::Tile tile(MapCore::MercatorProjection::longitudeToTileX(centre.longitude, 14),
                             MapCore::MercatorProjection::latitudeToTileY(centre.latitude, 14), 14);
    // One zoom-14 tile, the one holding the town centre, is read.
    const auto result = database.readMapData(tile);
    ASSERT_TRUE(result);
    int roads = 0;
    int oneWay = 0;
    int closed = 0;
    std::set<std::string> names;
    bool nonLatin = false;
    // roads counts each way with any highway tag once, while oneWay counts every oneway tag; names
    // keeps distinct values, so a street name on several ways counts once.
    for (const MapReader::Way& way : result->ways) {
        bool road = false;
        for (const MapCore::Tag& tag : way.tags) {
            road = road || tag.key == "highway";
            oneWay += tag.key == "oneway" ? 1 : 0;
            if (tag.key == "name") {
                names.insert(tag.value);
                // A first byte of 0xC0 or above is the lead byte of a multi-byte UTF-8 character;
                // one such name is enough.
                nonLatin = nonLatin || static_cast<unsigned char>(tag.value[0]) >= 0xC0;
            }
        }
        roads += road ? 1 : 0;
        const auto& outline = way.geoPoints.front();
        // A way counts as closed when the first and last points of its first block are equal; no
        // minimum point count is required here.
        closed += outline.front() == outline.back() ? 1 : 0;
    }
    EXPECT_GE(result->ways.size(), 1250u);
    EXPECT_GE(roads, 1050);
    EXPECT_GE(names.size(), 450u);
    EXPECT_GE(oneWay, 350);
    EXPECT_GE(closed, 100);
    EXPECT_GE(result->pointOfInterests.size(), 60u);
    EXPECT_TRUE(nonLatin);
}

} // namespace
