/*
 * Carries labels and symbols across tile borders for tiles rendered one at a time.
 * generateTileAndDependencyOnTile must run first for every tile. It selects the tile's record,
 * gives it a first-render order number, caches the eight neighbour records with whether each was
 * drawn earlier, withdraws what a re-rendered tile handed out before, and gathers blocking items
 * shifted into this tile's pixels. The remove functions then filter the tile's labels, symbols and
 * candidate positions against drawn neighbours and those blockers. fillDependencyOnTile ends the
 * job by recording crossing items in the neighbours' records and appending the items handed to
 * this tile.
 */
#include "renderer/DependencyCache.h"

#include "core/MapSettings.h"
#include "renderer/PixelMath.h"
#include "renderer/PointTextContainer.h"
#include "renderer/ReferencePosition.h"
#include "renderer/SymbolContainer.h"

#include <algorithm>
#include <type_traits>

namespace MapGenerator {

namespace {

// A neighbour's shift in tile columns and rows; multiplied by the tile size, it also moves a point
// between the two tiles' pixels.
struct Offset {
    int dx;
    int dy;
};

// Column and row shift of each neighbour, in the order of the Neighbour enumeration.
const Offset kOffsets[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// Erase-remove: drops every matching element and keeps the others in their order.
template <typename List, typename Predicate>
void removeWhere(List& list, Predicate predicate)
{
    list.erase(std::remove_if(list.begin(), list.end(), predicate), list.end());
}

// Orders entries by the render order of the tile that placed them; stable, so items placed by one
// tile keep their relative order.
template <typename T>
void sortBySource(std::vector<Dependency<T>>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Dependency<T>& a, const Dependency<T>& b) { return a.source < b.source; });
}

} // namespace

DependencyCache::DependencyCache() = default;
DependencyCache::~DependencyCache() = default;

// Adds the neighbour's offset to the current tile's coordinates and keeps the zoom level; returns
// false only when a 64-bit sum overflows. It dereferences currentTile, so it may run only after
// generateTileAndDependencyOnTile.
bool DependencyCache::neighbourTile(Neighbour n, MapCore::Tile& out) const
{
    int64_t x = 0;
    int64_t y = 0;
    if (__builtin_add_overflow(currentTile->tileX, static_cast<int64_t>(kOffsets[n].dx), &x)
        || __builtin_add_overflow(currentTile->tileY, static_cast<int64_t>(kOffsets[n].dy), &y)) {
        return false;
    }
    out = MapCore::Tile(x, y, currentTile->zoomLevel);
    return true;
}

// Looks up without inserting, unlike the operator[] lookups in generateTileAndDependencyOnTile and
// addEntry.
std::shared_ptr<DependencyOnTile> DependencyCache::findRecord(const MapCore::Tile& tile) const
{
    const auto it = dependencyTable.find(tile);
    return it == dependencyTable.end() ? nullptr : it->second;
}

// The record stays owned by the table; the pointer is only a view of it.
const DependencyOnTile* DependencyCache::getDependencyOnTile(const MapCore::Tile& tile) const
{
    return findRecord(tile).get();
}

void DependencyCache::generateTileAndDependencyOnTile(const MapCore::Tile& tile)
{
    // Read again for every tile job, so shifts and border tests follow the current scaled tile
    // size.
    m_tileSize = static_cast<double>(MapCore::MapSettings::getTileSizeScaled());
    currentTile = std::make_unique<MapCore::Tile>(tile);

    // operator[] inserts an empty slot for a tile not yet known, and the record is made below. A
    // record made earlier by a neighbour's hand-over is reused along with its entries.
    std::shared_ptr<DependencyOnTile>& slot = dependencyTable[tile];
    if (!slot) {
        slot = std::make_shared<DependencyOnTile>();
    }
    currentDependencyOnTile = slot;
    // A nonzero order means the tile was rendered before, and it keeps its first number. Tiles
    // first rendered as A, B, C get 1, 2 and 3; A rendered again still has 1.
    m_reRendering = currentDependencyOnTile->drawOrder != 0;
    if (!m_reRendering) {
        // Pre-increment makes the first number 1, leaving 0 for records never rendered.
        currentDependencyOnTile->drawOrder = ++m_renderCounter;
    }

    for (int n = 0; n < NEIGHBOUR_COUNT; ++n) {
        MapCore::Tile neighbour(0, 0, 0);
        std::shared_ptr<DependencyOnTile> record;
        // Only existing records are taken here; a missing neighbour gets one later in addEntry, if
        // something is handed to it.
        if (neighbourTile(static_cast<Neighbour>(n), neighbour)) {
            record = findRecord(neighbour);
        }
        m_neighbours[n] = record;
        // A record made only by hand-over has drawn false and order 0, so it never counts as drawn
        // before.
        m_drawnBefore[n] = record && record->drawn && record->drawOrder < currentDependencyOnTile->drawOrder;
        // Reset for each job; addEntry sets it and sortReceivedEntries reads it.
        m_received[n] = false;
    }
    if (m_reRendering) {
        // Removes this tile's earlier hand-outs before fillDependencyOnTile adds them again, so a
        // neighbour does not hold both copies.
        withdrawOwnEntries();
    }
    collectBlockers();
}

// Entries are matched by their source, this tile's first-render order, in every cached neighbour.
void DependencyCache::withdrawOwnEntries()
{
    const uint64_t own = currentDependencyOnTile->drawOrder;
    for (const auto& record : m_neighbours) {
        if (!record) {
            continue;
        }
        removeWhere(record->labels, [own](const Dependency<DependencyText>& e) { return e.source == own; });
        removeWhere(record->symbols, [own](const Dependency<DependencySymbol>& e) { return e.source == own; });
    }
}

void DependencyCache::collectBlockers()
{
    // Rebuilt for every job; fillDependencyOnTile clears them again at the end.
    m_blockingLabels.clear();
    m_blockingSymbols.clear();
    const uint64_t own = currentDependencyOnTile->drawOrder;
    // Items handed to this tile are already in its pixels and are copied unshifted.
    m_blockingLabels.insert(m_blockingLabels.end(), currentDependencyOnTile->labels.begin(),
                            currentDependencyOnTile->labels.end());
    m_blockingSymbols.insert(m_blockingSymbols.end(), currentDependencyOnTile->symbols.begin(),
                             currentDependencyOnTile->symbols.end());
    // What other tiles have already committed to a neighbour that this tile may still
    // hand items to. Only tiles rendered before this one count, so that a later
    // rendering of this tile sees the same.
    for (int n = 0; n < NEIGHBOUR_COUNT; ++n) {
        const auto& record = m_neighbours[n];
        if (!record || m_drawnBefore[n]) {
            continue;
        }
        // Example: with a tile size of 256, a label at x 10 on the right neighbour lies at x 266
        // here.
        const double shiftX = kOffsets[n].dx * m_tileSize;
        const double shiftY = kOffsets[n].dy * m_tileSize;
        for (const auto& e : record->labels) {
            // Skips entries of this tile itself and of tiles first rendered after it.
            if (e.source < own) {
                m_blockingLabels.emplace_back(MapCore::Point(e.point.x + shiftX, e.point.y + shiftY), e.value,
                                              e.source);
            }
        }
        for (const auto& e : record->symbols) {
            if (e.source < own) {
                m_blockingSymbols.emplace_back(MapCore::Point(e.point.x + shiftX, e.point.y + shiftY), e.value,
                                               e.source);
            }
        }
    }
}

// An edge neighbour counts when its edge is crossed; a corner neighbour counts only when both
// edges meeting there are crossed.
bool DependencyCache::reachesIntoDrawn(const Crossing& c) const
{
    return (c.top && m_drawnBefore[UP]) || (c.bottom && m_drawnBefore[DOWN]) || (c.left && m_drawnBefore[LEFT])
        || (c.right && m_drawnBefore[RIGHT]) || (c.top && c.left && m_drawnBefore[UP_LEFT])
        || (c.top && c.right && m_drawnBefore[UP_RIGHT]) || (c.bottom && c.left && m_drawnBefore[DOWN_LEFT])
        || (c.bottom && c.right && m_drawnBefore[DOWN_RIGHT]);
}

// An area label's box runs from x to x plus width, and from y minus height down to y. Null entries
// are removed as well.
void DependencyCache::removeAreaLabelsInAlreadyDrawnAreas(Labels& areaLabels)
{
    const double T = m_tileSize;
    removeWhere(areaLabels, [this, T](const std::shared_ptr<PointTextContainer>& a) {
        if (!a) {
            return true;
        }
        const Crossing c{a->y - a->height() < 0, a->y > T, a->x < 0, a->x + a->width() > T};
        return reachesIntoDrawn(c);
    });
}

// A symbol's point is its top-left corner; null entries are removed as well.
void DependencyCache::removeSymbolsFromDrawnAreas(Symbols& symbols)
{
    const double T = m_tileSize;
    removeWhere(symbols, [this, T](const std::shared_ptr<SymbolContainer>& s) {
        if (!s) {
            return true;
        }
        const Crossing c{s->point.y < 0, s->point.y + s->bitmapHeight() > T, s->point.x < 0,
                         s->point.x + s->bitmapWidth() > T};
        return reachesIntoDrawn(c);
    });
}

// Duplicate labels are checked only when this tile holds handed labels. Symbols and area labels
// are tested against labels and symbols from both this record and the undrawn neighbours. Plain
// labels are not tested by position here.
void DependencyCache::removeOverlappingObjectsWithDependencyOnTile(Labels& labels, Labels& areaLabels,
                                                                   Symbols& symbols)
{
    if (!currentDependencyOnTile->labels.empty()) {
        removeOverlappingLabelsWithDependencyLabels(labels);
    }
    if (!m_blockingLabels.empty()) {
        removeOverlappingSymbolsWithDependencyLabels(symbols);
        removeOverlappingAreaLabelsWithDependencyLabels(areaLabels);
    }
    if (!m_blockingSymbols.empty()) {
        // A margin of 2 widens each blocking symbol's box by 2 on every side.
        removeOverlappingSymbolsWithDepencySymbols(symbols, 2);
        removeOverlappingAreaLabelsWithDependencySymbols(areaLabels);
    }
}

// Matches by text and paints only, not by position. Every matching label of this tile is dropped,
// and addLabelsFromDependencyOnTile later adds the handed copy.
void DependencyCache::removeOverlappingLabelsWithDependencyLabels(Labels& labels)
{
    // The same label (text and theme paints) that a neighbour already placed across the
    // border: this tile draws the neighbour's copy instead of its own.
    for (const auto& e : currentDependencyOnTile->labels) {
        const DependencyText& d = *e.value;
        removeWhere(labels, [&d](const std::shared_ptr<PointTextContainer>& l) {
            return l && l->text == d.text && l->fillPaint == d.fillPaint && l->strokePaint == d.strokePaint;
        });
    }
}

void DependencyCache::removeOverlappingSymbolsWithDependencyLabels(Symbols& symbols)
{
    using PM = PixelMath;
    for (const auto& e : m_blockingLabels) {
        const double dx = e.point.x;
        const double dy = e.point.y;
        const double w = e.value->width();
        const double h = e.value->height();
        removeWhere(symbols, [&](const std::shared_ptr<SymbolContainer>& s) {
            // Null and force-drawn symbols are always kept.
            if (!s || s->forceDraw) {
                return false;
            }
            const int64_t x = PM::t(s->point.x);
            const int64_t y = PM::t(s->point.y);
            // Bounds are inclusive, so boxes that only touch count as overlapping. The label box
            // spans dx to dx plus w, and dy minus h down to its baseline dy.
            return x <= PM::t(dx + w) && x + s->bitmapWidth() >= PM::t(dx) && y <= PM::t(dy)
                && y + s->bitmapHeight() >= PM::t(dy - h);
        });
    }
}

void DependencyCache::removeOverlappingAreaLabelsWithDependencyLabels(Labels& areaLabels)
{
    using PM = PixelMath;
    for (const auto& e : m_blockingLabels) {
        const double dx = e.point.x;
        const double dy = e.point.y;
        const double w = e.value->width();
        const double h = e.value->height();
        removeWhere(areaLabels, [&](const std::shared_ptr<PointTextContainer>& a) {
            if (!a) {
                return false;
            }
            const double wa = a->width();
            const double ha = a->height();
            // Both boxes rise from their baselines by their heights. The area label's right edge
            // and top are taken from its position after PM::t.
            return PM::t(a->x) <= PM::t(dx + w) && PM::t(dx) <= PM::t(static_cast<double>(PM::t(a->x)) + wa)
                && PM::t(static_cast<double>(PM::t(a->y)) - ha) <= PM::t(dy) && PM::t(dy - h) <= PM::t(a->y);
        });
    }
}

void DependencyCache::removeOverlappingSymbolsWithDepencySymbols(Symbols& symbols, int margin)
{
    using PM = PixelMath;
    for (const auto& e : m_blockingSymbols) {
        const int64_t dx = PM::t(e.point.x);
        const int64_t dy = PM::t(e.point.y);
        const int dW = e.value->width();
        const int dH = e.value->height();
        removeWhere(symbols, [&](const std::shared_ptr<SymbolContainer>& s) {
            if (!s || s->forceDraw) {
                return false;
            }
            const int64_t x = PM::t(s->point.x);
            const int64_t y = PM::t(s->point.y);
            // Example with margin 2: a blocking symbol at x 100 with width 20 still removes a
            // symbol whose left edge is at 122, since 122 is not above 100 plus 20 plus 2.
            return x <= dx + dW + margin && x + s->bitmapWidth() >= dx - margin && y <= dy + dH + margin
                && y + s->bitmapHeight() >= dy - margin;
        });
    }
}

void DependencyCache::removeOverlappingAreaLabelsWithDependencySymbols(Labels& areaLabels)
{
    using PM = PixelMath;
    for (const auto& e : m_blockingSymbols) {
        const int64_t dx = PM::t(e.point.x);
        const int64_t dy = PM::t(e.point.y);
        const int dW = e.value->width();
        const int dH = e.value->height();
        removeWhere(areaLabels, [&](const std::shared_ptr<PointTextContainer>& a) {
            if (!a) {
                return false;
            }
            // No margin here, and null area labels are kept.
            return PM::t(a->x) <= dx + dW && dx <= PM::t(a->x + a->width())
                && PM::t(a->y - a->height()) <= dy + dH && dy <= PM::t(a->y);
        });
    }
}

void DependencyCache::removeReferencePointsFromDependencyCache(Candidates& candidates)
{
    using PM = PixelMath;
    const double T = m_tileSize;
    // Candidates are reset, not erased, so the vector keeps its size and positions. The bottom
    // test here is inclusive, unlike the other border tests.
    for (auto& r : candidates) {
        if (!r) {
            continue;
        }
        const Crossing c{r->top() < 0, r->bottom() >= T, r->left() < 0, r->right() > T};
        if (reachesIntoDrawn(c)) {
            r.reset();
        }
    }
    // Without a current record, only the border test above applies.
    if (!currentDependencyOnTile) {
        return;
    }
    for (const auto& e : m_blockingLabels) {
        const double dx = e.point.x;
        const double dy = e.point.y;
        const double w = e.value->width();
        const double h = e.value->height();
        for (auto& r : candidates) {
            // A candidate spans x to right() and top() down to y. Each blocking label's box is
            // widened by 2 on every side; blocking symbols below get no margin.
            if (r && PM::t(r->x) <= PM::t(dx + w + 2.0) && PM::t(dx) - 2 <= PM::t(r->right())
                && PM::t(r->top()) <= PM::t(dy + 2.0) && PM::t(dy - h) - 2 <= PM::t(r->y)) {
                r.reset();
            }
        }
    }
    for (const auto& e : m_blockingSymbols) {
        const double dx = e.point.x;
        const double dy = e.point.y;
        const double dW = e.value->width();
        const double dH = e.value->height();
        for (auto& r : candidates) {
            if (r && PM::t(r->x) <= PM::t(dx + dW) && PM::t(dx) <= PM::t(r->right())
                && PM::t(r->top()) <= PM::t(dy + dH) && PM::t(dy) <= PM::t(r->y)) {
                r.reset();
            }
        }
    }
}

// Returns without effect unless a tile job has begun. Hand-outs come first, then the re-render
// sort, then this tile's received items are appended after its own.
void DependencyCache::fillDependencyOnTile(Labels& labels, Symbols& symbols, Labels& areaLabels,
                                           WayNames& /*wayNames*/)
{
    // Way names are repeated along their ways on every tile and never handed over.
    if (!currentDependencyOnTile) {
        return;
    }
    // m_drawnBefore for this job was already fixed in generateTileAndDependencyOnTile, so this
    // flag only affects later jobs.
    currentDependencyOnTile->drawn = true;
    if (!labels.empty() || !symbols.empty() || !areaLabels.empty()) {
        fillDependencyOnTile2(labels, symbols, areaLabels);
    }
    // On a first rendering this tile has the highest order, so its appended entries already end
    // each list in order. A re-rendered tile's entries may land after newer ones: a neighbour
    // holding entries from tiles 3 and 5 gets one from tile 2 at the end, and the sort moves it
    // first.
    if (m_reRendering) {
        sortReceivedEntries();
    }
    // A drawn tile is rarely handed anything more: give back the spare room.
    currentDependencyOnTile->labels.shrink_to_fit();
    currentDependencyOnTile->symbols.shrink_to_fit();
    if (!currentDependencyOnTile->labels.empty()) {
        addLabelsFromDependencyOnTile(labels);
    }
    if (!currentDependencyOnTile->symbols.empty()) {
        addSymbolsFromDependencyOnTile(symbols);
    }
    // Blockers belong to this job only.
    m_blockingLabels.clear();
    m_blockingSymbols.clear();
}

void DependencyCache::fillDependencyOnTile2(Labels& labels, Symbols& symbols, Labels& areaLabels)
{
    // Plain and area labels go through the same border test and hand-over.
    fillDependencyLabels(labels);
    fillDependencyLabels(areaLabels);
    fillDependencySymbols(symbols);
}

// Makes the neighbour's record on first use through operator[] and stores it in m_neighbours, so
// later entries in this job reuse it. The point is shifted into the neighbour's pixels: with tile
// size 256, x 250 handed to the right neighbour becomes x minus 6. The source lets
// withdrawOwnEntries and sortReceivedEntries find and order the entry.
template <typename T>
void DependencyCache::addEntry(Neighbour n, const MapCore::Point& point, const std::shared_ptr<T>& value)
{
    std::shared_ptr<DependencyOnTile>& record = m_neighbours[n];
    if (!record) {
        MapCore::Tile neighbour(0, 0, 0);
        if (!neighbourTile(n, neighbour)) {
            return;
        }
        std::shared_ptr<DependencyOnTile>& slot = dependencyTable[neighbour];
        if (!slot) {
            slot = std::make_shared<DependencyOnTile>();
        }
        record = slot;
    }
    const MapCore::Point shifted(point.x - kOffsets[n].dx * m_tileSize, point.y - kOffsets[n].dy * m_tileSize);
    const uint64_t source = currentDependencyOnTile->drawOrder;
    if constexpr (std::is_same<T, DependencyText>::value) {
        record->labels.emplace_back(shifted, value, source);
    } else {
        record->symbols.emplace_back(shifted, value, source);
    }
    m_received[n] = true;
}

template <typename T>
bool DependencyCache::handOver(const Crossing& sides, bool cornerLeft, bool cornerRight, const MapCore::Point& point,
                               const std::shared_ptr<T>& value)
{
    bool handed = false;
    auto give = [&](Neighbour n) {
        // A neighbour drawn before gets nothing; for the top and bottom neighbours this also stops
        // the corners behind them.
        if (m_drawnBefore[n]) {
            return false;
        }
        addEntry(n, point, value);
        handed = true;
        return true;
    };
    // Corner neighbours are reached through the top and bottom neighbours only.
    if (sides.top && give(UP)) {
        if (cornerLeft) {
            give(UP_LEFT);
        }
        if (cornerRight) {
            give(UP_RIGHT);
        }
    }
    if (sides.bottom && give(DOWN)) {
        if (cornerLeft) {
            give(DOWN_LEFT);
        }
        if (cornerRight) {
            give(DOWN_RIGHT);
        }
    }
    // Left and right are given independently of the top and bottom.
    if (sides.left) {
        give(LEFT);
    }
    if (sides.right) {
        give(RIGHT);
    }
    return handed;
}

void DependencyCache::fillDependencyLabels(const Labels& labels)
{
    const double T = m_tileSize;
    for (const auto& label : labels) {
        if (!label) {
            continue;
        }
        const double w = label->width();
        const double h = label->height();
        const MapCore::Point position(label->x, label->y);
        // A label's box reaches from its height above the baseline to half its height below it,
        // and from x to x plus width.
        const Crossing c{label->y - h < 0, label->y + 0.5 * h > T, label->x < 0, label->x + w > T};
        const bool crosses = c.top || c.bottom || c.left || c.right;
        // A label whose symbol crosses a border goes with the symbol, so that the
        // neighbour keeps it clear.
        Crossing sc{false, false, false, false};
        double sx = 0.0;
        double sW = 0.0;
        if (label->symbol) {
            const SymbolContainer& s = *label->symbol;
            sx = s.point.x;
            sW = s.bitmapWidth();
            const double sy = s.point.y;
            const double sH = s.bitmapHeight();
            // The symbol's tests are inclusive, so a symbol that only touches an edge counts as
            // crossing.
            sc = Crossing{sy <= 0, sy + sH >= T, sx <= 0, sx + sW >= T};
        }
        const bool symbolCrosses = sc.top || sc.bottom || sc.left || sc.right;
        if (!crosses && !symbolCrosses) {
            continue;
        }
        // One copy is shared by every neighbour it is handed to.
        const auto value = std::make_shared<DependencyText>(*label);
        // The symbol's crossing is used only when the label's own crossing reached no neighbour.
        // The label keeps its own position, and the corner tests use the symbol's strict x bounds.
        const bool handed = crosses && handOver(c, c.left, c.right, position, value);
        if (!handed && symbolCrosses) {
            handOver(sc, sx < 0, sx + sW > T, position, value);
        }
    }
}

void DependencyCache::fillDependencySymbols(const Symbols& symbols)
{
    const double T = m_tileSize;
    for (const auto& symbol : symbols) {
        // Symbols without a bitmap are never handed over.
        if (!symbol || !symbol->bitmap) {
            continue;
        }
        const double x = symbol->point.x;
        const double y = symbol->point.y;
        const double W = symbol->bitmapWidth();
        const double H = symbol->bitmapHeight();
        const Crossing c{y < 0, y + H > T, x < 0, x + W > T};
        if (c.top || c.bottom || c.left || c.right) {
            handOver(c, c.left, c.right, symbol->point, std::make_shared<DependencySymbol>(*symbol));
        }
    }
}

void DependencyCache::sortReceivedEntries()
{
    // Entries stay in the order their tiles were first rendered, so that a tile that
    // was handed items draws them in the same order however often its neighbours are
    // rendered again.
    for (int n = 0; n < NEIGHBOUR_COUNT; ++n) {
        // Only neighbours that received entries in this job are sorted.
        if (m_received[n] && m_neighbours[n]) {
            sortBySource(m_neighbours[n]->labels);
            sortBySource(m_neighbours[n]->symbols);
        }
    }
}

void DependencyCache::addLabelsFromDependencyOnTile(Labels& labels)
{
    labels.reserve(labels.size() + currentDependencyOnTile->labels.size());
    for (const auto& e : currentDependencyOnTile->labels) {
        // Each handed entry becomes a new label at its stored point in this tile's pixels.
        labels.push_back(std::make_shared<PointTextContainer>(e.point.x, e.point.y, *e.value));
    }
}

void DependencyCache::addSymbolsFromDependencyOnTile(Symbols& symbols)
{
    symbols.reserve(symbols.size() + currentDependencyOnTile->symbols.size());
    for (const auto& e : currentDependencyOnTile->symbols) {
        auto symbol = std::make_shared<SymbolContainer>();
        // The symbol is rebuilt at the entry's point from the stored bitmap, forceDraw flag and
        // priority.
        symbol->init(e.value->bitmap, e.point, false, 0.0f, e.value->forceDraw, e.value->priority);
        symbols.push_back(symbol);
    }
}

} // namespace MapGenerator
