#pragma once

#include "core/Point.h"

#include <cstdint>
#include <memory>

namespace MapGenerator {

// One label or symbol as recorded for one tile: where it stands in that tile's pixels
// (a label's bottom-left corner, a symbol's top-left corner) and the item itself, which
// every tile the item reaches shares.
template <typename T>
class Dependency {
public:
    Dependency(const MapCore::Point& p, const std::shared_ptr<T>& v, uint64_t sourceOrder)
        : point(p), value(v), source(sourceOrder)
    {
    }

    MapCore::Point point;
    std::shared_ptr<T> value;
    // Render order of the tile that placed the item.
    uint64_t source;
};

} // namespace MapGenerator
