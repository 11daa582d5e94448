/*
 * Builds a fixed synthetic town map spec and supplies the street-name generator that the city map
 * also uses. spec() creates a GeneratedSquare centred on a corner of zoom-12 tiles and attaches
 * the way and POI tag tables. It then runs streets, areas and points of interest, in that order,
 * from one SeededRandom. Every random draw, including those inside streetName, therefore shifts
 * all content generated after it.
 */
#include "mapreader/support/DenseTownMap.h"

#include "core/MercatorProjection.h"
#include "mapreader/support/GeneratedSquare.h"

#include <algorithm>
#include <string>
#include <vector>

namespace TesselinTest {

namespace {

using MapCore::MercatorProjection;

// The town lies around a corner of tiles of zoom 12 inside one tile of zoom 10, so that
// the whole map is one block.
const int64_t kCornerTileX12 = 4 * 556 + 2;
// This is index 2 of the four zoom-12 tiles per zoom-10 tile, so the 2048-pixel square spans 1024
// to 3072 of the zoom-10 tile's 4096 pixels of zoom 14.
const int64_t kCornerTileY12 = 4 * 401 + 2;
// Gives 2048 / 16 = 128 street lines in each direction.
const double kSpacing = 16.0;
const int kBlocksPerWay = 8;

using Random = SeededRandom;

// Values are indices into kWayTags, so both must keep the same order.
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
    "highway=residential", "highway=tertiary", "highway=secondary", "highway=primary",
    "highway=service",     "highway=pedestrian", "highway=footway", "oneway=yes",
    "oneway=-1",           "tunnel=yes",       "bridge=yes",        "building=yes",
    "leisure=park",        "natural=water",    "landuse=residential"};

const char* const kPoiTags[] = {"amenity=restaurant", "amenity=cafe",   "amenity=pharmacy", "amenity=place_of_worship",
                                "shop=bakery",        "tourism=hotel",  "amenity=fuel",     "tourism=museum",
                                "amenity=post_office", "amenity=bank",  "place=suburb",     "religion=christian"};
const int kPoiKinds = 10; // the first ten; the last two are added to some

using Town = GeneratedSquare;

// Every Latin syllable starts with a lowercase ASCII letter, which streetName relies on to
// capitalise the first byte.
const char* const kSyllables[] = {"ka", "lo", "mer", "san", "ti", "ru", "vel", "don", "mar", "zen",
                                  "bri", "tos", "lan", "pe", "gor", "fi", "nu", "sel", "qua", "dri"};
const char* const kKinds[] = {"Triq", "Via", "Strada", "Gasse", "Rue", "Calle", "Weg", "Sokak"};
// Non-Latin street words and syllables.
const char* const kGreek[] = {"Οδός", "Λεωφόρος"};
const char* const kGreekSyllables[] = {"Αθη", "να", "Περι", "κλέ", "ους", "Ερ", "μού", "Σο", "φο", "κλή"};
const char* const kCyrillic[] = {"улица", "переулок"};
const char* const kCyrillicSyllables[] = {"Пуш", "кин", "Ле", "нин", "Гор", "ько", "го", "Ми", "ра", "Са"};
// The first entry is the street word and always comes first; word() draws only from the other
// eight.
const char* const kArabicSyllables[] = {"شارع ", "الم", "لك", "فيصل", "الن", "يل", "سلام", "حر", "ية"};
const char* const kChineseSyllables[] = {"中", "山", "人", "民", "解", "放", "建", "国", "和", "平", "东", "西"};

// Concatenates parts syllables, each picked uniformly from the first count entries; count must not
// exceed the array's length, and parts 0 gives an empty string.
std::string word(Random& random, const char* const* syllables, int count, int parts)
{
    std::string text;
    for (int i = 0; i < parts; ++i) {
        text += syllables[random.below(count)];
    }
    return text;
}

} // namespace

std::string DenseTownMap::streetName(SeededRandom& random, int serial)
{
    // Scripts 0 to 3 give Greek, Cyrillic, Arabic and Chinese names, 1 in 20 each. Values 4 to 19
    // give a Latin name of two to four syllables after one of the eight kinds, for example "Via
    // Sanlo 7".
    const int script = random.below(20);
    const std::string number = std::to_string(serial);
    if (script == 0) {
        return std::string(kGreek[random.below(2)]) + " " + word(random, kGreekSyllables, 10, 3) + " " + number;
    }
    if (script == 1) {
        return word(random, kCyrillicSyllables, 10, 3) + " " + kCyrillic[random.below(2)] + " " + number;
    }
    if (script == 2) {
        return std::string(kArabicSyllables[0]) + word(random, kArabicSyllables + 1, 8, 3) + " " + number;
    }
    if (script == 3) {
        return word(random, kChineseSyllables, 12, 2) + "路" + number;
    }
    std::string name = word(random, kSyllables, 20, 2 + random.below(3));
    // Uppercases the first letter by ASCII offset, which works because every Latin syllable starts
    // with a lowercase letter from a to z.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return std::string(kKinds[random.below(8)]) + " " + name + " " + number;
}

namespace {

// Builds a line way and sets the zoom from which it is shown.
WaySpec line(const std::vector<MapCore::GeoPoint>& points, std::vector<int32_t> tags, uint8_t minZoom)
{
    WaySpec way = WaySpec::line(points, std::move(tags));
    way.minZoom = minZoom;
    return way;
}

// Uses the same grid as the city: 128 lines in each direction, cut into 128-pixel ways from a
// random offset, with a main road on every eighth line. Nodes here come every 8 pixels, so a
// full-length way has 17.
void addStreets(MapFileSpec& spec, const Town& town, Random& random)
{
    const int lines = static_cast<int>(DenseTownMap::SIDE_PIXELS_Z14 / kSpacing);
    const double side = DenseTownMap::SIDE_PIXELS_Z14;
    int serial = 0;
    for (int direction = 0; direction < 2; ++direction) {
        for (int i = 0; i < lines; ++i) {
            const double across = kSpacing * 0.5 + kSpacing * i;
            // Every eighth street is a main road all the way through.
            const bool main = i % 8 == 3;
            const double shift = random.below(kBlocksPerWay) * kSpacing;
            for (double from = -shift; from < side; from += kBlocksPerWay * kSpacing) {
                const double to = std::min(side, from + kBlocksPerWay * kSpacing);
                const double start = std::max(0.0, from);
                if (to - start < kSpacing) {
                    continue;
                }
                std::vector<MapCore::GeoPoint> points;
                for (double along = start; along <= to + 0.01; along += kSpacing * 0.5) {
                    // Old towns are not drawn with a ruler.
                    const double wobble = (random.unit() - 0.5) * 2.0;
                    const double a = std::min(along, to);
                    points.push_back(direction == 0 ? town.at(a, across + wobble) : town.at(across + wobble, a));
                }
                std::vector<int32_t> tags;
                uint8_t minZoom = 12;
                // Side streets split into tertiary 12%, residential 68%, service 8%, pedestrian 6%
                // and footway 6%.
                const int kind = random.below(100);
                if (main) {
                    tags.push_back(i % 16 == 3 ? PRIMARY : SECONDARY);
                    minZoom = 10;
                } else if (kind < 12) {
                    tags.push_back(TERTIARY);
                    minZoom = 11;
                } else if (kind < 80) {
                    tags.push_back(RESIDENTIAL);
                } else if (kind < 88) {
                    tags.push_back(SERVICE);
                    minZoom = 13;
                } else if (kind < 94) {
                    tags.push_back(PEDESTRIAN);
                    minZoom = 13;
                } else {
                    tags.push_back(FOOTWAY);
                    minZoom = 13;
                }
                const int extra = random.below(100);
                if (extra < 32) {
                    tags.push_back(ONEWAY);
                } else if (extra < 35) {
                    tags.push_back(ONEWAY_REVERSE);
                }
                WaySpec way = line(points, tags, minZoom);
                const int level = random.below(100);
                if (level < 2) {
                    way.tagIds.push_back(TUNNEL);
                    way.layer = 4;
                } else if (level < 4) {
                    way.tagIds.push_back(BRIDGE);
                    way.layer = 6;
                }
                // Main roads are always named without a draw; 42% of the other ways are named,
                // each with a new serial.
                if (main || random.below(100) < 42) {
                    way.name = DenseTownMap::streetName(random, ++serial);
                }
                spec.ways.push_back(std::move(way));
            }
        }
    }
}

// A closed seven-point ring: four corners plus the midpoints of the top and right edges, which
// jitter by up to 0.5 pixel out of line. The first point repeats at the end.
std::vector<MapCore::GeoPoint> ring(const Town& town, double x, double y, double w, double h, Random& random)
{
    const double j = 1.0;
    return {town.at(x, y),
            town.at(x + w * 0.5, y + (random.unit() - 0.5) * j),
            town.at(x + w, y),
            town.at(x + w + (random.unit() - 0.5) * j, y + h * 0.5),
            town.at(x + w, y + h),
            town.at(x, y + h),
            town.at(x, y)};
}

// Fills the 127 x 127 blocks. 10% get one building 10 pixels square inset by 3, and 1% a 30 x 14
// park straddling the next block. 0.5% get a 12-pixel pond, and the rest stay empty. Then 16
// quarters are added.
void addAreas(MapFileSpec& spec, const Town& town, Random& random)
{
    const int blocks = static_cast<int>(DenseTownMap::SIDE_PIXELS_Z14 / kSpacing);
    int parks = 0;
    for (int row = 0; row + 1 < blocks; ++row) {
        for (int column = 0; column + 1 < blocks; ++column) {
            const double x = kSpacing * 0.5 + column * kSpacing;
            const double y = kSpacing * 0.5 + row * kSpacing;
            const int kind = random.below(1000);
            if (kind < 100) {
                WaySpec building;
                building.dataBlocks = {{ring(town, x + 3, y + 3, kSpacing - 6, kSpacing - 6, random)}};
                building.tagIds = {BUILDING};
                building.minZoom = 14;
                spec.ways.push_back(std::move(building));
            } else if (kind < 110) {
                WaySpec park;
                park.dataBlocks = {{ring(town, x + 1, y + 1, kSpacing * 2 - 2, kSpacing - 2, random)}};
                park.tagIds = {PARK};
                park.minZoom = 12;
                park.name = "Ġnien " + std::to_string(++parks);
                spec.ways.push_back(std::move(park));
            } else if (kind < 115) {
                WaySpec water;
                water.dataBlocks = {{ring(town, x + 2, y + 2, kSpacing - 4, kSpacing - 4, random)}};
                water.tagIds = {WATER};
                water.minZoom = 12;
                spec.ways.push_back(std::move(water));
            }
        }
    }
    // Quarters of the town, with holes where the parks of the quarter's corner lie.
    for (int q = 0; q < 16; ++q) {
        const double x = (q % 4) * 512.0 + 4;
        const double y = (q / 4) * 512.0 + 4;
        WaySpec quarter;
        quarter.dataBlocks = {{ring(town, x, y, 504, 504, random), ring(town, x + 20, y + 20, 40, 40, random)}};
        quarter.tagIds = {LANDUSE_RESIDENTIAL};
        quarter.minZoom = 10;
        quarter.layer = 4;
        spec.ways.push_back(std::move(quarter));
    }
}

// Adds 4 * 82 = 328 POIs of the first ten kinds and 16 suburbs at the quarter centres.
void addPointsOfInterest(MapFileSpec& spec, const Town& town, Random& random)
{
    const char* const names[] = {"Il-Kċina ta' ", "Café ", "Spiżerija ", "Knisja ", "Forn ", "Hotel ", "Fuel ",
                                 "Mużew ", "Posta ", "Bank "};
    const int count = 4 * 82;
    for (int i = 0; i < count; ++i) {
        PoiSpec poi;
        const int kind = random.below(kPoiKinds);
        // On a block's edge, beside its street.
        const double x = kSpacing * (1 + random.below(126)) + 4.0;
        const double y = kSpacing * (1 + random.below(126)) + 4.0;
        poi.position = town.at(x, y);
        poi.tagIds = {kind};
        if (kind == 3) {
            // Index 11 in kPoiTags is religion=christian; index 10, used for suburbs below, is
            // place=suburb.
            poi.tagIds.push_back(11);
        }
        // One name in eight gets the extra text before the serial, and the serial i keeps all
        // names distinct.
        poi.name = std::string(names[kind]) + (random.below(8) == 0 ? "Ōsaka 大阪 " : "") + std::to_string(i);
        poi.minZoom = 14;
        spec.pois.push_back(std::move(poi));
    }
    for (int q = 0; q < 16; ++q) {
        PoiSpec suburb;
        suburb.position = town.at((q % 4) * 512.0 + 256, (q / 4) * 512.0 + 256);
        suburb.tagIds = {10};
        suburb.name = "Il-Belt " + std::to_string(q);
        suburb.minZoom = 11;
        spec.pois.push_back(std::move(suburb));
    }
}

Town town()
{
    return GeneratedSquare(kCornerTileX12, kCornerTileY12, DenseTownMap::SIDE_PIXELS_Z14);
}

} // namespace

MapCore::GeoPoint DenseTownMap::centre()
{
    return town().centre();
}

// The seed differs from the city's, so the two maps draw different sequences.
MapFileSpec DenseTownMap::spec()
{
    const Town t = town();
    MapFileSpec spec = t.emptySpec("tesselin dense town");
    spec.wayTags.assign(std::begin(kWayTags), std::end(kWayTags));
    spec.poiTags.assign(std::begin(kPoiTags), std::end(kPoiTags));
    Random random(20261213);
    addStreets(spec, t, random);
    addAreas(spec, t, random);
    addPointsOfInterest(spec, t, random);
    return spec;
}

} // namespace TesselinTest
