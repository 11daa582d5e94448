/*
 * Builds a fixed synthetic city map spec. A GeneratedSquare centred on a corner of zoom-12 tiles
 * turns pixel offsets of zoom 14 into geo points. Three passes then add street ways, block areas
 * (parks, ponds, buildings, residential quarters) and points of interest. All three passes draw
 * from the one SeededRandom created in spec(), so the content depends on the exact sequence of
 * draws: adding, removing or reordering any draw, even inside a branch, changes everything
 * generated after it. Way and POI tags are indices into the kWayTags and kPoiTags tables the spec
 * carries.
 */
#include "mapreader/support/DenseCityMap.h"

#include "core/MercatorProjection.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/GeneratedSquare.h"
#include "mapreader/support/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace TesselinTest {

namespace {

using MapCore::MercatorProjection;

// The city lies around a corner of tiles of zoom 12 in the middle of one tile of zoom
// 10, so that the whole map is one block, as a real city within one block is.
const int64_t kCornerTileX12 = 4 * 548 + 2;
// The corner is at index 2 of the 4 x 4 zoom-12 tiles inside zoom-10 tile 548 (358 for y), 2048
// pixels of zoom 14 into that tile's 4096. The 2560-pixel square then spans 768 to 3328 and stays
// inside it.
const int64_t kCornerTileY12 = 4 * 358 + 2;
// Distance in pixels of zoom 14 between parallel streets, and so the block size; 2560 / 16 gives
// 160 street lines in each direction.
const double kSpacing = 16.0;
// Each street line is cut into ways of this many blocks, 128 pixels long.
const int kBlocksPerWay = 8;
// The old core, in pixels of zoom 14 from the centre, and how far its crowding reaches.
const double kCoreX = -330.0;
const double kCoreY = -300.0;
const double kCoreRadius = 520.0;

// Values are indices into kWayTags, so both must keep the same order; WAY_TAG_COUNT sizes the
// table.
enum WayTag {
    RESIDENTIAL,
    TERTIARY,
    SECONDARY,
    PRIMARY,
    SERVICE,
    PEDESTRIAN,
    FOOTWAY,
    ONEWAY,
    ONEWAY_REVERSE,
    TUNNEL,
    BRIDGE,
    BUILDING,
    PARK,
    WATER,
    LANDUSE_RESIDENTIAL,
    WAY_TAG_COUNT
};

const char* const kWayTags[WAY_TAG_COUNT] = {
    "highway=residential", "highway=tertiary",   "highway=secondary", "highway=primary", "highway=service",
    "highway=pedestrian",  "highway=footway",    "oneway=yes",        "oneway=-1",       "tunnel=yes",
    "bridge=yes",          "building=yes",       "leisure=park",      "natural=water",   "landuse=residential"};

// Indices 0 to 9 are the kinds drawn at random and match the name prefixes in addPointsOfInterest;
// 10 and 11 are only added through kSuburb and kChristian.
const char* const kPoiTags[] = {"amenity=restaurant", "amenity=cafe",  "amenity=pharmacy", "amenity=place_of_worship",
                                "shop=bakery",        "tourism=hotel", "amenity=fuel",     "tourism=museum",
                                "amenity=post_office", "amenity=bank", "place=suburb",     "religion=christian"};
const int kPoiKinds = 10;
const int kSuburb = 10;
const int kChristian = 11;

using City = GeneratedSquare;

City city()
{
    return GeneratedSquare(kCornerTileX12, kCornerTileY12, DenseCityMap::SIDE_PIXELS_Z14);
}

// Lays street lines across the square, then down it. Each line starts its cut at a random offset
// of 0 to 7 blocks, so ways on neighbouring lines do not all end at the same place. For example, a
// shift of 32 makes the first way run from 0 to 96 and the next from 96 to 224. Lines with i % 8
// == 3 are main roads, alternately primary (i = 3, 19, ...) and secondary (i = 11, 27, ...).
void addStreets(MapFileSpec& spec, const City& c, SeededRandom& random)
{
    const int lines = static_cast<int>(DenseCityMap::SIDE_PIXELS_Z14 / kSpacing);
    const double side = DenseCityMap::SIDE_PIXELS_Z14;
    int serial = 0;
    for (int direction = 0; direction < 2; ++direction) {
        for (int i = 0; i < lines; ++i) {
            const double across = kSpacing * 0.5 + kSpacing * i;
            const bool main = i % 8 == 3;
            const double shift = random.below(kBlocksPerWay) * kSpacing;
            for (double from = -shift; from < side; from += kBlocksPerWay * kSpacing) {
                const double to = std::min(side, from + kBlocksPerWay * kSpacing);
                const double start = std::max(0.0, from);
                // Skips a piece shorter than one block at the square's edges.
                if (to - start < kSpacing) {
                    continue;
                }
                // A node at every crossing, a little off the straight line.
                std::vector<MapCore::GeoPoint> points;
                // The 0.01 slack keeps the endpoint despite floating-point steps, and a clamps the
                // last node to the way's end; the wobble moves each node up to one pixel across
                // the line.
                for (double along = start; along <= to + 0.01; along += kSpacing) {
                    const double wobble = (random.unit() - 0.5) * 2.0;
                    const double a = std::min(along, to);
                    points.push_back(direction == 0 ? c.at(a, across + wobble) : c.at(across + wobble, a));
                }
                std::vector<int32_t> tags;
                uint8_t minZoom = 12;
                // Side streets split into tertiary 12%, residential 66%, service 8%, pedestrian 7%
                // and footway 7%. This draw is taken for main roads too, so the random sequence
                // does not depend on the branch.
                const int kind = random.below(100);
                if (main) {
                    tags.push_back(i % 16 == 3 ? PRIMARY : SECONDARY);
                    minZoom = 10;
                } else if (kind < 12) {
                    tags.push_back(TERTIARY);
                    minZoom = 11;
                } else if (kind < 78) {
                    tags.push_back(RESIDENTIAL);
                } else if (kind < 86) {
                    tags.push_back(SERVICE);
                    minZoom = 13;
                } else if (kind < 93) {
                    tags.push_back(PEDESTRIAN);
                    minZoom = 13;
                } else {
                    tags.push_back(FOOTWAY);
                    minZoom = 13;
                }
                // 32% become one-way forward and 3% one-way reversed.
                const int extra = random.below(100);
                if (extra < 32) {
                    tags.push_back(ONEWAY);
                } else if (extra < 35) {
                    tags.push_back(ONEWAY_REVERSE);
                }
                WaySpec way = WaySpec::line(points, tags);
                way.minZoom = minZoom;
                // 2% become tunnels on layer 4 and 2% bridges on layer 6; the rest keep the layer
                // WaySpec::line gave them.
                const int level = random.below(100);
                if (level < 2) {
                    way.tagIds.push_back(TUNNEL);
                    way.layer = 4;
                } else if (level < 4) {
                    way.tagIds.push_back(BRIDGE);
                    way.layer = 6;
                }
                // Main roads are always named and skip this draw by short-circuit. 62% of the
                // other ways are named, each with the next serial so that names stay distinct.
                if (main || random.below(100) < 62) {
                    way.name = DenseTownMap::streetName(random, ++serial);
                }
                spec.ways.push_back(std::move(way));
            }
        }
    }
}

// A closed outline of five corners, its first corner repeated at the end.
std::vector<MapCore::GeoPoint> outline(const City& c, double x, double y, double w, double h, SeededRandom& random)
{
    const double j = 0.6;
    // Jitter moves two corners by up to 0.3 pixel; a braced list evaluates left to right, so the
    // two draws always happen in the same order.
    return {c.at(x, y), c.at(x + w, y + (random.unit() - 0.5) * j), c.at(x + w, y + h),
            c.at(x + (random.unit() - 0.5) * j, y + h), c.at(x, y)};
}

// Buildings in a block: on average 1.2, up to 3.4 in the old core.
int buildingsIn(double x, double y, SeededRandom& random)
{
    // The expected count falls off as a Gaussian of the distance from the core at pixel (950,
    // 980): 3.4 at the core, about 2.0 at 520 pixels out and 1.2 far away. The fraction becomes
    // the chance of one extra building, so 3.4 gives 3 buildings and, with probability 0.4, a
    // fourth.
    const double half = DenseCityMap::SIDE_PIXELS_Z14 / 2.0;
    const double dx = x - half - kCoreX;
    const double dy = y - half - kCoreY;
    const double expected = 1.2 + 2.2 * std::exp(-(dx * dx + dy * dy) / (kCoreRadius * kCoreRadius));
    const int whole = static_cast<int>(expected);
    return std::min(4, whole + (random.unit() < expected - whole ? 1 : 0));
}

// Walks the 159 x 159 blocks between adjacent street lines. Each block becomes a park (0.8%), a
// pond (0.4%) or one to four buildings, and then 25 residential quarters are laid over everything.
void addBlocks(MapFileSpec& spec, const City& c, SeededRandom& random)
{
    const int blocks = static_cast<int>(DenseCityMap::SIDE_PIXELS_Z14 / kSpacing);
    int parks = 0;
    int houses = 0;
    // The quarter of a block each building may take: (0, 0), (1, 0), (0, 1), (1, 1).
    const double cell = (kSpacing - 4.0) / 2.0;
    for (int row = 0; row + 1 < blocks; ++row) {
        for (int column = 0; column + 1 < blocks; ++column) {
            // A block's interior runs from 2 pixels past one street line to 2 pixels before the
            // next. For column 0 that is x = 10 to 22, between streets at 8 and 24, giving two
            // 6-pixel cells each way.
            const double x = kSpacing * 0.5 + column * kSpacing + 2.0;
            const double y = kSpacing * 0.5 + row * kSpacing + 2.0;
            const int kind = random.below(1000);
            if (kind < 8) {
                WaySpec park;
                // The park spans two blocks sideways, 30 x 14 pixels, across the street between
                // them.
                park.dataBlocks = {{outline(c, x - 1, y - 1, kSpacing * 2 - 2, kSpacing - 2, random)}};
                park.tagIds = {PARK};
                park.minZoom = 12;
                park.name = "Park " + std::to_string(++parks);
                spec.ways.push_back(std::move(park));
                continue;
            }
            if (kind < 12) {
                WaySpec water;
                water.dataBlocks = {{outline(c, x, y, kSpacing - 4, kSpacing - 4, random)}};
                water.tagIds = {WATER};
                water.minZoom = 12;
                spec.ways.push_back(std::move(water));
                continue;
            }
            const int count = buildingsIn(x, y, random);
            // Buildings take consecutive quarters from a random first one, wrapping modulo 4, so
            // no two share a quarter; first 3 with count 2 uses quarters 3 and 0. Each building is
            // 5 x 5 pixels, inset 0.5 in its cell.
            const int first = random.below(4);
            for (int b = 0; b < count; ++b) {
                const int quarter = (first + b) % 4;
                WaySpec building;
                building.dataBlocks = {{outline(c, x + (quarter % 2) * cell + 0.5, y + (quarter / 2) * cell + 0.5,
                                                cell - 1.0, cell - 1.0, random)}};
                building.tagIds = {BUILDING};
                building.minZoom = 14;
                // Half of the buildings are named, one in ten of those with a street name; both
                // kinds take the next houses serial, so no number repeats.
                if (random.below(100) < 50) {
                    building.name = random.below(10) == 0 ? DenseTownMap::streetName(random, ++houses)
                                                          : "Dar " + std::to_string(++houses);
                }
                spec.ways.push_back(std::move(building));
            }
        }
    }
    // Quarters of the city, with a hole each.
    const int quarters = DenseCityMap::SIDE_PIXELS_Z14 / 512;
    // 2560 / 512 gives 5 x 5 quarters of 504 pixels with 4-pixel margins. The second outline in
    // the same data block is the 40-pixel hole near each quarter's corner.
    for (int q = 0; q < quarters * quarters; ++q) {
        const double x = (q % quarters) * 512.0 + 4;
        const double y = (q / quarters) * 512.0 + 4;
        WaySpec quarter;
        quarter.dataBlocks = {{outline(c, x, y, 504, 504, random), outline(c, x + 20, y + 20, 40, 40, random)}};
        quarter.tagIds = {LANDUSE_RESIDENTIAL};
        quarter.minZoom = 10;
        quarter.layer = 4;
        spec.ways.push_back(std::move(quarter));
    }
}

// Scatters 2 * 160 * 160 / 10 = 5,120 POIs of the first ten kinds, plus one suburb at the centre
// of each of the 25 quarters.
void addPointsOfInterest(MapFileSpec& spec, const City& c, SeededRandom& random)
{
    // Indexed by kind, in the order of kPoiTags.
    const char* const names[] = {"Ristorante ", "Café ", "Apotheke ", "Kościół ", "Bäckerei ", "Hôtel ", "Fuel ",
                                 "Музей ",     "Posta ", "Banco "};
    const int blocks = static_cast<int>(DenseCityMap::SIDE_PIXELS_Z14 / kSpacing);
    const int count = 2 * blocks * blocks / 10;
    for (int i = 0; i < count; ++i) {
        PoiSpec poi;
        const int kind = random.below(kPoiKinds);
        // Coordinates are 16 * (1..158) + 4, from 20 to 2532, which puts each POI inside a block,
        // 4 pixels short of a street line.
        poi.position = c.at(kSpacing * (1 + random.below(blocks - 2)) + 4.0,
                            kSpacing * (1 + random.below(blocks - 2)) + 4.0);
        poi.tagIds = {kind};
        // Places of worship also carry the religion tag.
        if (kind == 3) {
            poi.tagIds.push_back(kChristian);
        }
        poi.name = std::string(names[kind]) + std::to_string(i);
        poi.minZoom = 14;
        spec.pois.push_back(std::move(poi));
    }
    const int quarters = DenseCityMap::SIDE_PIXELS_Z14 / 512;
    for (int q = 0; q < quarters * quarters; ++q) {
        PoiSpec suburb;
        suburb.position = c.at((q % quarters) * 512.0 + 256, (q / quarters) * 512.0 + 256);
        suburb.tagIds = {kSuburb};
        suburb.name = "Quartiere " + std::to_string(q);
        suburb.minZoom = 11;
        spec.pois.push_back(std::move(suburb));
    }
}

} // namespace

// This is the corner pixel of the zoom-12 tiles, because the square is centred on it.
MapCore::GeoPoint DenseCityMap::centre()
{
    return city().centre();
}

// The fixed seed makes every call return the same map, and the order of the three passes is part
// of that content.
MapFileSpec DenseCityMap::spec()
{
    const City c = city();
    MapFileSpec spec = c.emptySpec("tesselin dense city");
    spec.wayTags.assign(std::begin(kWayTags), std::end(kWayTags));
    spec.poiTags.assign(std::begin(kPoiTags), std::end(kPoiTags));
    SeededRandom random(20261214);
    addStreets(spec, c, random);
    addBlocks(spec, c, random);
    addPointsOfInterest(spec, c, random);
    return spec;
}

} // namespace TesselinTest
