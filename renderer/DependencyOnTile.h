#pragma once

#include "renderer/Dependency.h"
#include "renderer/DependencySymbol.h"
#include "renderer/DependencyText.h"

#include <cstdint>
#include <vector>

namespace MapGenerator {

// What the cache knows of one tile: whether it has been drawn, and the labels and
// symbols that neighbours placed across its edges, which it must draw as well.
class DependencyOnTile {
public:
    bool drawn = false;
    // Position of the tile's first rendering in the cache's order; 0 before it.
    uint64_t drawOrder = 0;
    std::vector<Dependency<DependencyText>> labels;
    std::vector<Dependency<DependencySymbol>> symbols;
};

} // namespace MapGenerator
