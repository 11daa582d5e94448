#pragma once

#include "core/Tile.h"
#include "renderer/DependencyCache.h"

#include <memory>
#include <vector>

namespace MapGenerator {

class PointTextContainer;
class ReferencePosition;
class SymbolContainer;
class WayTextContainer;

// Decides which labels and symbols of a tile are drawn, and where each point label
// stands around its symbol, so that nothing overlaps within the tile or across its
// borders (through the dependency cache).
//
// Label boxes: a point label's x is the centre of its text until it is placed, then the
// left edge; an area label's x is its centre until centred, then the left edge; y is
// always the bottom of the box, which reaches up to y - height.
class LabelPlacement {
public:
    using Labels = std::vector<std::shared_ptr<PointTextContainer>>;
    using Symbols = std::vector<std::shared_ptr<SymbolContainer>>;
    using WayNames = std::vector<std::shared_ptr<WayTextContainer>>;
    using Candidates = std::vector<std::shared_ptr<ReferencePosition>>;

    LabelPlacement();

    // All lists sorted by descending priority. result receives the point labels to draw
    // (placed ones and those handed over from neighbours); symbols, areaLabels and
    // wayNames are thinned in place, and symbols also receives the neighbours' symbols.
    void placeLabels(Labels& labels, Symbols& symbols, Labels& areaLabels, WayNames& wayNames,
                     const std::shared_ptr<MapCore::Tile>& tile, Labels& result);

    // The steps of placeLabels.
    void preprocessAreaLabels(Labels& areaLabels);
    void preprocessLabels(Labels& labels);
    void preprocessSymbols(Symbols& symbols);
    void centerLabels(Labels& areaLabels);
    void removeOutOfTileAreaLabels(Labels& areaLabels);
    void removeOutOfTileLabels(Labels& labels);
    void removeOutOfTileSymbols(Symbols& symbols);
    bool removeOutOfTileAreaLabelsHelper(const std::shared_ptr<PointTextContainer>& label) const;
    bool removeOutOfTileLabelsHelper(const std::shared_ptr<PointTextContainer>& label) const;
    bool removeOutOfTileSymbolsHelper(const std::shared_ptr<SymbolContainer>& symbol) const;
    void removeOverlappingAreaLabels(Labels& areaLabels);
    void removeOverlappingSymbols(Symbols& symbols);
    void removeOverlappingSymbolsWithAreaLabels(Symbols& symbols, Labels& areaLabels);
    // Drops repeated names of a way, then names that touch a name of higher rank.
    void removeOverlappingWaynames(WayNames& wayNames);
    void removeCrossingWaynames(WayNames& wayNames) const;
    // Area labels give way to the names along ways.
    static void removeAreaLabelsOverWayNames(Labels& areaLabels, const WayNames& wayNames);
    static bool touchesWayName(double left, double top, double right, double bottom, const WayNames& wayNames);
    // Labels whose symbol is no longer among the symbols lose the reference.
    void removeEmptySymbolReferences(Labels& labels, const Symbols& symbols);
    void removeNonValidateReferencePosition(Candidates& candidates, const Symbols& symbols,
                                            const Labels& areaLabels);
    // The candidate positions of the labels: four slots per label (above, below, left,
    // right of its symbol; a label without symbol has slot 0 only), or two (above, below).
    static Candidates fourPointCandidates(const Labels& labels);
    static Candidates twoPointCandidates(const Labels& labels);
    // Up to four candidates per label (above, below, left and right of its symbol), taken
    // top first; a placed label removes every remaining candidate its box touches.
    void processFourPointGreedy(const Labels& labels, const Symbols& symbols, const Labels& areaLabels,
                                Labels& placed);
    // Two candidates per label (above and below its symbol), taken left first.
    void processTwoPointGreedy(const Labels& labels, const Symbols& symbols, const Labels& areaLabels,
                               Labels& placed);

    const std::shared_ptr<DependencyCache>& getDependencyCache() const { return dependencyCache; }

private:
    enum class Sweep { TOP_DOWN, LEFT_TO_RIGHT };
    void placeGreedy(const Labels& labels, Candidates& candidates, Sweep sweep, int slotsPerLabel,
                     Labels& placed);
    double tileSize() const;

    std::shared_ptr<DependencyCache> dependencyCache;
    // Pixel position of the tile's top-left corner on the map, for choices that every
    // tile must make alike.
    double m_originX = 0.0;
    double m_originY = 0.0;
    // The kept way names while the point labels are placed; their candidates keep off.
    const WayNames* m_wayNames = nullptr;
};

} // namespace MapGenerator
