#pragma once

#include "core/Point.h"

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

    static void renderSymbol(const MapRenderTheme::LineSymbol& lineSymbol,
                             const std::vector<std::vector<MapCore::Point>>& coordinates,
                             std::vector<std::shared_ptr<SymbolContainer>>& waySymbols);
    // The text is measured through the cache when one is given.
    static void renderText(const std::string& text, const MapRenderTheme::PathText& pathText,
                           const std::vector<std::vector<MapCore::Point>>& coordinates,
                           std::vector<std::shared_ptr<WayTextContainer>>& wayNames,
                           TextMeasureCache* measures = nullptr);
};

} // namespace MapGenerator
