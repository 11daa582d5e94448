#pragma once

#include "core/Tile.h"
#include "renderer/DependencyOnTile.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace MapGenerator {

class PointTextContainer;
class ReferencePosition;
class SymbolContainer;
class WayTextContainer;

// Keeps labels and symbols continuous across tile borders while tiles are rendered one
// at a time in any order. A rendered tile hands every item that crosses one of its
// edges to each neighbour not rendered before it; a neighbour rendered later gives way
// to what it was handed and draws it as well. Items that would reach into a tile
// rendered earlier are dropped, so nothing is cut off at a border.
//
// "Rendered before" follows the order of the tiles' first renderings. A tile rendered
// again therefore sees exactly what it saw the first time and gives the same result;
// what it handed out before is replaced, not added to.
//
// One cache per render theme; used by the rendering thread only.
class DependencyCache {
public:
    using Labels = std::vector<std::shared_ptr<PointTextContainer>>;
    using Symbols = std::vector<std::shared_ptr<SymbolContainer>>;
    using WayNames = std::vector<std::shared_ptr<WayTextContainer>>;
    using Candidates = std::vector<std::shared_ptr<ReferencePosition>>;

    DependencyCache();
    ~DependencyCache();
    DependencyCache(const DependencyCache&) = delete;
    DependencyCache& operator=(const DependencyCache&) = delete;

    // Starts the job of a tile: selects (or makes) its record.
    void generateTileAndDependencyOnTile(const MapCore::Tile& tile);
    // Drop what would reach into a neighbour rendered before this tile.
    void removeAreaLabelsInAlreadyDrawnAreas(Labels& areaLabels);
    void removeSymbolsFromDrawnAreas(Symbols& symbols);
    // Drop what collides with items that other tiles have already placed here or on a
    // neighbour still to be drawn; also this tile's own copies of labels handed to it.
    void removeOverlappingObjectsWithDependencyOnTile(Labels& labels, Labels& areaLabels, Symbols& symbols);
    // Empties the candidate positions that reach into a tile rendered before or collide
    // with placed items of other tiles.
    void removeReferencePointsFromDependencyCache(Candidates& candidates);
    // Finishes the tile: records its crossing items for its neighbours and appends the
    // items handed to it to the labels and symbols to draw.
    void fillDependencyOnTile(Labels& labels, Symbols& symbols, Labels& areaLabels, WayNames& wayNames);

    // The record of a tile, or nullptr when the cache holds none.
    const DependencyOnTile* getDependencyOnTile(const MapCore::Tile& tile) const;
    std::size_t getRecordCount() const { return dependencyTable.size(); }

    // The steps of removeOverlappingObjectsWithDependencyOnTile.
    void removeOverlappingLabelsWithDependencyLabels(Labels& labels);
    void removeOverlappingSymbolsWithDependencyLabels(Symbols& symbols);
    void removeOverlappingAreaLabelsWithDependencyLabels(Labels& areaLabels);
    void removeOverlappingSymbolsWithDepencySymbols(Symbols& symbols, int margin);
    void removeOverlappingAreaLabelsWithDependencySymbols(Labels& areaLabels);

private:
    enum Neighbour { UP, DOWN, LEFT, RIGHT, UP_LEFT, DOWN_LEFT, UP_RIGHT, DOWN_RIGHT, NEIGHBOUR_COUNT };

    // Which edges of the tile a box crosses.
    struct Crossing {
        bool top;
        bool bottom;
        bool left;
        bool right;
    };

    bool neighbourTile(Neighbour n, MapCore::Tile& out) const;
    std::shared_ptr<DependencyOnTile> findRecord(const MapCore::Tile& tile) const;
    bool reachesIntoDrawn(const Crossing& c) const;
    void collectBlockers();
    void withdrawOwnEntries();
    void fillDependencyOnTile2(Labels& labels, Symbols& symbols, Labels& areaLabels);
    void fillDependencyLabels(const Labels& labels);
    void fillDependencySymbols(const Symbols& symbols);
    // Hands the item to the neighbours its crossing reaches, shifted into their pixels;
    // true when at least one received it.
    // Corner neighbours receive the item only through the top or bottom neighbour, and
    // only when the corner test holds.
    template <typename T>
    bool handOver(const Crossing& sides, bool cornerLeft, bool cornerRight, const MapCore::Point& point,
                  const std::shared_ptr<T>& value);
    template <typename T>
    void addEntry(Neighbour n, const MapCore::Point& point, const std::shared_ptr<T>& value);
    void addLabelsFromDependencyOnTile(Labels& labels);
    void addSymbolsFromDependencyOnTile(Symbols& symbols);
    void sortReceivedEntries();

    std::map<MapCore::Tile, std::shared_ptr<DependencyOnTile>> dependencyTable;
    std::shared_ptr<DependencyOnTile> currentDependencyOnTile;
    std::unique_ptr<MapCore::Tile> currentTile;

    uint64_t m_renderCounter = 0;
    bool m_reRendering = false;
    double m_tileSize = 256.0;
    std::array<std::shared_ptr<DependencyOnTile>, NEIGHBOUR_COUNT> m_neighbours;
    std::array<bool, NEIGHBOUR_COUNT> m_drawnBefore{};
    std::array<bool, NEIGHBOUR_COUNT> m_received{};
    // Items placed by tiles rendered before this one, in this tile's pixels: those
    // handed to it and those handed to its neighbours still to be drawn.
    std::vector<Dependency<DependencyText>> m_blockingLabels;
    std::vector<Dependency<DependencySymbol>> m_blockingSymbols;
};

} // namespace MapGenerator
