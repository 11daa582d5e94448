#pragma once

#include "core/Tile.h"
#include "renderer/LabelPlacement.h"
#include "renderer/PointTextContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayTextContainer.h"

#include <memory>
#include <string>
#include <vector>

namespace MapGeneratorTest {

// What one tile job collects before placement.
struct TileItems {
    MapGenerator::LabelPlacement::Labels labels;
    MapGenerator::LabelPlacement::Symbols symbols;
    MapGenerator::LabelPlacement::Labels areaLabels;
    MapGenerator::LabelPlacement::WayNames wayNames;

    // A deep copy, with the labels' symbol references pointing into the copy (bitmaps
    // and paints stay shared, as with the containers of a real job).
    TileItems clone() const;
};

// An axis-parallel box; interiors overlap when both spans overlap by more than 0.
struct Box {
    double left;
    double top;
    double right;
    double bottom;

    bool overlaps(const Box& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    Box clippedTo(double size) const;
    bool empty() const { return !(left < right && top < bottom); }
    std::string toString() const;
};

// Box of a placed label (x left edge, y bottom) or of a symbol (top-left corner).
Box boxOf(const MapGenerator::PointTextContainer& label);
Box boxOf(const MapGenerator::SymbolContainer& symbol);

// Runs one tile job's placement on a copy of the items, sorted by descending priority
// (stable, so that equal priorities keep their order) as the renderer does.
TileItems runPlacement(MapGenerator::LabelPlacement& placement, const MapCore::Tile& tile, const TileItems& items);

} // namespace MapGeneratorTest
