#pragma once

#include "core/GeoPoint.h"
#include "mapreader/support/MapFileWriter.h"

namespace TesselinTest {

// A dense city written by the test map writer, as busy as the old town of a real
// European city: one sub-file of base zoom 10 serving zoom levels 0 to 17, and over 10 x
// 10 tiles of zoom 14 a street grid 16 pixels of zoom 14 apart (ways of eight blocks,
// more than half of them named, some in Greek, Cyrillic, Arabic or Chinese; one-way
// streets, tunnels and bridges) with one to four buildings in every block, more of them
// towards an old core north-west of the centre, half of the buildings named, and parks,
// ponds, quarters and points of interest. A query at zoom 14 answers a whole tile of
// zoom 12: around the centre 5,500 to 8,500 ways with 27,000 to 40,000 nodes. Always
// the same content.
class DenseCityMap {
public:
    static MapFileSpec spec();
    // The city's centre, the common corner of the four tiles of zoom 12 it covers most of.
    static MapCore::GeoPoint centre();
    // The side of the city in pixels of zoom 14.
    static constexpr int SIDE_PIXELS_Z14 = 2560;
};

} // namespace TesselinTest
