#pragma once

#include "core/GeoPoint.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/SeededRandom.h"

#include <cstdint>
#include <string>

namespace TesselinTest {

// A dense old town written by the test map writer, for benchmarks and tests of reading
// and drawing real-sized loads: one sub-file of base zoom 10 serving zoom levels 0 to
// 17, as the sample maps have. Over 8 x 8 tiles of zoom 14 it holds a street grid 16
// pixels of zoom 14 apart, cut into ways of eight blocks with distinct names on nearly
// half of them (some Greek, Cyrillic, Arabic and Chinese), one-way streets, tunnels and
// bridges, buildings, parks and ponds, and named points of interest that the default
// theme draws with symbols. A query at zoom 14 answers a whole tile of zoom 12: about
// 1,300 ways, 1,100 of them roads, and 80 points of interest. Always the same content.
class DenseTownMap {
public:
    static MapFileSpec spec();
    // The town's centre, the common corner of the four tiles of zoom 12 it covers.
    static MapCore::GeoPoint centre();
    // The side of the town in pixels of zoom 14.
    static constexpr int SIDE_PIXELS_Z14 = 2048;
    // A street name, mostly Latin, one in five Greek, Cyrillic, Arabic or Chinese; the
    // serial number keeps every name distinct.
    static std::string streetName(SeededRandom& random, int serial);
};

} // namespace TesselinTest
