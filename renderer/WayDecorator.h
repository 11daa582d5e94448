#pragma once

#include "core/Point.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {
class LineSymbol;
class PathText;
}

namespace MapGenerator {

class TextMeasureCache;

class SymbolContainer;
class WayTextContainer;

// Decorates the first polyline of a way: symbols repeated along it, and its name on
// straight segments long enough to hold it. Distances scale with the map settings'
// scale factor.
class WayDecorator {
public:
    static constexpr float SEGMENT_SAFETY_DISTANCE = 30.0f;
    static constexpr float DISTANCE_BETWEEN_SYMBOLS = 200.0f;
    static constexpr float TEXT_MARGIN = 10.0f;
    static constexpr float DISTANCE_BETWEEN_WAY_NAMES = 500.0f;

    // Line symbols one tile may hold. Each is drawn turned to its segment, which costs
    // with its area, and a few bytes of map per segment can ask for one: a tangle of
    // short one-way streets gave a tile 300,000 arrows (17 s). Tiles of real and of
    // dense generated maps hold up to 12. Past it the symbols of the ways matched first
    // stay.
    static constexpr std::size_t MAXIMUM_LINE_SYMBOLS = 4096;

    // Appends the symbols that can reach the tile, as long as the list holds fewer than
    // MAXIMUM_LINE_SYMBOLS.
    static void renderSymbol(const MapRenderTheme::LineSymbol& lineSymbol,
                             const std::vector<std::vector<MapCore::Point>>& coordinates,
                             std::vector<std::shared_ptr<SymbolContainer>>& waySymbols);
    // Way names one tile may weigh against each other. A name is made for every segment
    // long enough to hold it, and each is compared with every other where they may
    // cross: a block of named one-segment ways gave a tile 65,536 (40 s). Tiles of real
    // and of dense generated maps hold up to 88; at this bound the comparisons cost some
    // tens of milliseconds. Past it the names of the ways matched first stay.
    static constexpr std::size_t MAXIMUM_WAY_NAMES = 2048;
    // The longest text written along a way. Each name copies its text, and a long one on
    // a zig-zag of long segments is made for every segment: four names of 100,000 bytes
    // took 1.8 GB and 24 s for a tile. OpenStreetMap keeps names of at most 255
    // characters, 1,020 bytes.
    static constexpr std::size_t MAXIMUM_WAY_NAME_BYTES = 1024;

    // The text is measured through the cache when one is given. Nothing is appended once
    // the list holds MAXIMUM_WAY_NAMES, nor for a text longer than MAXIMUM_WAY_NAME_BYTES.
    static void renderText(const std::string& text, const MapRenderTheme::PathText& pathText,
                           const std::vector<std::vector<MapCore::Point>>& coordinates,
                           std::vector<std::shared_ptr<WayTextContainer>>& wayNames,
                           TextMeasureCache* measures = nullptr);
};

} // namespace MapGenerator
