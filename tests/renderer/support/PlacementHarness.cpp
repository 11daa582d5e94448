/*
 * Harness for running label placement on hand-made tile items. TileItems::clone deep-copies the
 * containers a job collects, so a placement run can change them without touching the caller's
 * items. Box and boxOf turn placed labels and symbols into axis-parallel rectangles for overlap
 * and clipping checks. runPlacement clones, sorts by priority and calls
 * LabelPlacement::placeLabels, then returns the placed labels together with the lists as placement
 * left them.
 */
#include "renderer/support/PlacementHarness.h"

#include "core/CNumbers.h"

#include <algorithm>
#include <map>

namespace MapGeneratorTest {

using namespace MapGenerator;

TileItems TileItems::clone() const
{
    TileItems copy;
    // Maps each original symbol to its copy, so labels that point at a symbol in the list point at
    // the same copy and keep their shared identity. A null symbol maps null to null.
    std::map<const SymbolContainer*, std::shared_ptr<SymbolContainer>> symbolCopies;
    for (const auto& s : symbols) {
        auto c = s ? std::make_shared<SymbolContainer>(*s) : nullptr;
        symbolCopies[s.get()] = c;
        copy.symbols.push_back(c);
    }
    auto copyLabels = [&](const LabelPlacement::Labels& from, LabelPlacement::Labels& to) {
        for (const auto& l : from) {
            if (!l) {
                to.push_back(nullptr);
                continue;
            }
            auto c = std::make_shared<PointTextContainer>(*l);
            // The copy constructor alone would share the boundary, so it is copied separately.
            // Every non-null label must have a boundary, because it is dereferenced here.
            c->boundary = std::make_shared<Rect<double>>(*l->boundary);
            if (l->symbol) {
                const auto it = symbolCopies.find(l->symbol.get());
                // A label's symbol that is not in the symbol list still gets its own copy, never
                // the caller's object.
                c->symbol = it != symbolCopies.end() ? it->second : std::make_shared<SymbolContainer>(*l->symbol);
            }
            to.push_back(c);
        }
    };
    copyLabels(labels, copy.labels);
    copyLabels(areaLabels, copy.areaLabels);
    for (const auto& w : wayNames) {
        // Way names are copied whole with their copy constructor, and a null entry stays null.
        copy.wayNames.push_back(w ? std::make_shared<WayTextContainer>(*w) : nullptr);
    }
    return copy;
}

Box Box::clippedTo(double size) const
{
    // Clamps to [0, size] on both axes. For example, {-5, 10, 300, 20} clipped to 256 gives {0,
    // 10, 256, 20}. A box lying wholly outside comes out empty.
    return Box{std::max(left, 0.0), std::max(top, 0.0), std::min(right, size), std::min(bottom, size)};
}

std::string Box::toString() const
{
    return MapCore::CNumbers::format("[%g,%g .. %g,%g]", left, top, right, bottom);
}

Box boxOf(const PointTextContainer& label)
{
    // The label's y is its bottom, so the box grows upward. A label at (10, 50) of 30 x 10 gives
    // [10, 40 .. 40, 50].
    return Box{label.x, label.y - label.height(), label.x + label.width(), label.y};
}

Box boxOf(const SymbolContainer& symbol)
{
    return Box{symbol.point.x, symbol.point.y, symbol.point.x + symbol.bitmapWidth(),
               symbol.point.y + symbol.bitmapHeight()};
}

TileItems runPlacement(LabelPlacement& placement, const MapCore::Tile& tile, const TileItems& items)
{
    // Working on a clone keeps the caller's items reusable, for example for running the same items
    // on a neighbouring tile.
    TileItems job = items.clone();
    std::stable_sort(job.symbols.begin(), job.symbols.end(), SymbolContainer::SymbolContainerComparator);
    std::stable_sort(job.labels.begin(), job.labels.end(), PointTextContainer::PointTextContainerComparator);
    std::stable_sort(job.areaLabels.begin(), job.areaLabels.end(),
                     PointTextContainer::PointTextContainerComparator);
    TileItems out;
    placement.placeLabels(job.labels, job.symbols, job.areaLabels, job.wayNames,
                          std::make_shared<MapCore::Tile>(tile), out.labels);
    // The other lists are read back from the job after the call, so whatever placement left in
    // them is returned.
    out.symbols = job.symbols;
    out.areaLabels = job.areaLabels;
    out.wayNames = job.wayNames;
    return out;
}

} // namespace MapGeneratorTest
