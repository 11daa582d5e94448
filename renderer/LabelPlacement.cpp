/*
 * Thins a tile's point labels, area labels, symbols and way names so that nothing overlaps, then
 * picks for each kept point label one of several positions around its symbol. placeLabels runs the
 * steps in a fixed order: drop what lies outside the tile, resolve conflicts inside each list by
 * list order, make area labels give way to way names and symbols to area labels, then let the
 * dependency cache remove what clashes with neighbours. A greedy sweep then places the point
 * labels. The cache is told the tile first and filled with the final lists last, and m_wayNames is
 * set only while the greedy step runs.
 */
#include "renderer/LabelPlacement.h"

#include "core/MapSettings.h"
#include "renderer/PixelMath.h"
#include "renderer/PointTextContainer.h"
#include "renderer/ReferencePosition.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayTextContainer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace MapGenerator {

namespace {

using PM = PixelMath;

// Removes, for every item i from the front, each later item that conflicts with it.
// Earlier items win: with the lists sorted by priority, the higher priority stays.
template <typename List, typename Conflict>
void removeLaterConflicts(List& list, Conflict conflict)
{
    // Null entries go first, so the conflict test can dereference every element.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // list.size() shrinks as passes remove items; each pass compacts the survivors behind i in
    // place and keeps their order. A removed item removes nothing more: with A conflicting with B
    // and B with C, pass 0 drops B and C stays.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto kept = list[i];
        std::size_t out = i + 1;
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (!conflict(*kept, *list[j])) {
                list[out++] = list[j];
            }
        }
        list.resize(out);
    }
}

template <typename List, typename Predicate>
void removeWhere(List& list, Predicate predicate)
{
    list.erase(std::remove_if(list.begin(), list.end(), predicate), list.end());
}

// Order of the candidate sets: by one edge, then left edge, then label and slot, so
// that candidates sharing an edge are all kept.
struct CandidateOrder {
    // The edge that ranks candidates first; placeGreedy uses BOTTOM or RIGHT for the taking order
    // and TOP or LEFT for the touch scan.
    enum Key { BOTTOM, TOP, RIGHT, LEFT } key;

    double value(const ReferencePosition& r) const
    {
        switch (key) {
        case BOTTOM:
            return r.bottom();
        case TOP:
            return r.top();
        case RIGHT:
            return r.right();
        case LEFT:
            break;
        }
        return r.left();
    }

    // nodeNumber and slot together name one candidate, so distinct candidates never compare equal
    // and the std::set keeps them all even when their boxes coincide.
    bool operator()(const std::shared_ptr<ReferencePosition>& a, const std::shared_ptr<ReferencePosition>& b) const
    {
        const double ka = value(*a);
        const double kb = value(*b);
        if (ka != kb) {
            return ka < kb;
        }
        if (a->x != b->x) {
            return a->x < b->x;
        }
        if (a->nodeNumber != b->nodeNumber) {
            return a->nodeNumber < b->nodeNumber;
        }
        return a->slot < b->slot;
    }
};

// A box turned by an angle: centre, unit direction of its width, half width and height.
struct TurnedBox {
    double cx;
    double cy;
    // ux and uy must form a unit vector: radiusAlong and overlap project with them unscaled.
    double ux;
    double uy;
    double halfWidth;
    double halfHeight;
};

// Two pixels apart at least, as between the other labels.
const double kNameGap = 2.0;
// Segment lengths and positions seen from two tiles differ by rounding only.
const double kSameOnEveryTile = 0.5;

// Names without a measured text size or without two end points take part in no crossing test.
bool hasTextBox(const WayTextContainer& name)
{
    return name.textWidth > 0.0 && name.textHeight > 0.0 && name.coordinates.size() >= 4;
}

// The centre is the midpoint of the first two coordinate pairs; each side grows by half the gap,
// so two names whose boxes just touch still lie kNameGap apart.
TurnedBox boxOfName(const WayTextContainer& name)
{
    const std::vector<double>& c = name.coordinates;
    return TurnedBox{(c[0] + c[2]) * 0.5,
                     (c[1] + c[3]) * 0.5,
                     std::cos(name.angle),
                     std::sin(name.angle),
                     name.textWidth * 0.5 + kNameGap * 0.5,
                     name.textHeight * 0.5 + kNameGap * 0.5};
}

TurnedBox boxOfRectangle(double left, double top, double right, double bottom)
{
    // Axis-parallel, so the width direction is (1,0) and no gap is added.
    return TurnedBox{(left + right) * 0.5, (top + bottom) * 0.5, 1.0, 0.0, (right - left) * 0.5,
                     (bottom - top) * 0.5};
}

// Half the extent of a box along a unit axis.
double radiusAlong(const TurnedBox& b, double ax, double ay)
{
    // Sums the absolute projections of both half axes; halfWidth 10 and halfHeight 4 turned by 90
    // degrees give 4 along the x axis.
    return b.halfWidth * std::fabs(b.ux * ax + b.uy * ay) + b.halfHeight * std::fabs(-b.uy * ax + b.ux * ay);
}

// Separating axes: two rectangles are apart when their shadows on one of their four edge
// directions are.
bool overlap(const TurnedBox& a, const TurnedBox& b)
{
    const double dx = b.cx - a.cx;
    const double dy = b.cy - a.cy;
    // For two rectangles these four edge normals are the only axes that can separate them.
    const double axes[4][2] = {{a.ux, a.uy}, {-a.uy, a.ux}, {b.ux, b.uy}, {-b.uy, b.ux}};
    for (const auto& axis : axes) {
        const double distance = std::fabs(dx * axis[0] + dy * axis[1]);
        // Only a strictly greater distance separates, so boxes that just touch count as
        // overlapping.
        if (distance > radiusAlong(a, axis[0], axis[1]) + radiusAlong(b, axis[0], axis[1])) {
            return false;
        }
    }
    return true;
}

// Which of two crossing names stays. Every tile that holds both must decide alike, so
// only what is the same on every tile counts: the longer straight piece of street, then
// the text, then the place on the map.
bool outranks(const WayTextContainer& a, const WayTextContainer& b, double originX, double originY)
{
    // Lengths within half a pixel count as equal, since two tiles may round them differently;
    // otherwise the longer piece wins.
    if (std::fabs(a.length - b.length) > kSameOnEveryTile) {
        return a.length > b.length;
    }
    if (a.text != b.text) {
        // Then the text compares as std::string, the lexicographically smaller one winning.
        return a.text < b.text;
    }
    // The tile origin turns tile pixels into map pixels, so both tiles compare the same positions;
    // the upper name wins, and if none is higher by over half a pixel, the left one.
    const double ay = originY + (a.coordinates[1] + a.coordinates[3]) * 0.5;
    const double by = originY + (b.coordinates[1] + b.coordinates[3]) * 0.5;
    if (std::fabs(ay - by) > kSameOnEveryTile) {
        return ay < by;
    }
    const double ax = originX + (a.coordinates[0] + a.coordinates[2]) * 0.5;
    const double bx = originX + (b.coordinates[0] + b.coordinates[2]) * 0.5;
    return ax < bx;
}

} // namespace

LabelPlacement::LabelPlacement() : dependencyCache(std::make_shared<DependencyCache>()) {}

double LabelPlacement::tileSize() const
{
    return static_cast<double>(MapCore::MapSettings::getTileSizeScaled());
}

void LabelPlacement::placeLabels(Labels& labels, Symbols& symbols, Labels& areaLabels, WayNames& wayNames,
                                 const std::shared_ptr<MapCore::Tile>& tile, Labels& result)
{
    // result shares the label objects with labels; without a tile it is handed back unfiltered and
    // unplaced.
    result = labels;
    if (!tile) {
        return;
    }
    // The cache is handed the tile before any other cache call below.
    dependencyCache->generateTileAndDependencyOnTile(*tile);
    const double T = tileSize();
    // For example tile column 3 with a scaled tile size of 256 starts at map pixel 768.
    m_originX = static_cast<double>(tile->tileX) * T;
    m_originY = static_cast<double>(tile->tileY) * T;

    // Area labels are centred and thinned before way names and symbols test against them, so each
    // test sees only survivors.
    preprocessAreaLabels(areaLabels);
    preprocessLabels(result);
    preprocessSymbols(symbols);
    // Way names are thinned before area labels give way to them, so a dropped name removes no area
    // label.
    removeOverlappingWaynames(wayNames);
    removeAreaLabelsOverWayNames(areaLabels, wayNames);
    // Drops references to symbols already removed as out of tile or overlapping, so the cache
    // check and placement see labels without them.
    removeEmptySymbolReferences(result, symbols);
    removeOverlappingSymbolsWithAreaLabels(symbols, areaLabels);
    dependencyCache->removeOverlappingObjectsWithDependencyOnTile(result, areaLabels, symbols);
    // Symbols dropped since the first check must not keep their labels around them.
    removeEmptySymbolReferences(result, symbols);

    // An empty result skips placement, but the cache is still filled.
    if (!result.empty()) {
        Labels placed;
        // m_wayNames points at the caller's list only during placement, where
        // removeNonValidateReferencePosition reads it; resetting it keeps the pointer from
        // outliving wayNames.
        m_wayNames = &wayNames;
        processFourPointGreedy(result, symbols, areaLabels, placed);
        m_wayNames = nullptr;
        // placed holds only labels that found a free candidate; a label whose candidates were all
        // removed is not drawn.
        result.swap(placed);
    }
    // The cache receives the final lists, after placement and thinning.
    dependencyCache->fillDependencyOnTile(result, symbols, areaLabels, wayNames);
}

void LabelPlacement::preprocessAreaLabels(Labels& areaLabels)
{
    // Centring comes first: the out-of-tile and overlap tests read x as the left edge.
    centerLabels(areaLabels);
    removeOutOfTileAreaLabels(areaLabels);
    removeOverlappingAreaLabels(areaLabels);
    if (!areaLabels.empty()) {
        dependencyCache->removeAreaLabelsInAlreadyDrawnAreas(areaLabels);
    }
}

void LabelPlacement::preprocessLabels(Labels& labels)
{
    removeOutOfTileLabels(labels);
}

void LabelPlacement::preprocessSymbols(Symbols& symbols)
{
    removeOutOfTileSymbols(symbols);
    removeOverlappingSymbols(symbols);
    dependencyCache->removeSymbolsFromDrawnAreas(symbols);
}

void LabelPlacement::centerLabels(Labels& areaLabels)
{
    for (auto& label : areaLabels) {
        if (label) {
            // Turns x from centre to left edge; running it twice on a list would shift the labels
            // again.
            label->x -= label->width() / 2.0;
        }
    }
}

void LabelPlacement::removeOutOfTileAreaLabels(Labels& areaLabels)
{
    removeWhere(areaLabels, [this](const std::shared_ptr<PointTextContainer>& l) {
        return removeOutOfTileAreaLabelsHelper(l);
    });
}

void LabelPlacement::removeOutOfTileLabels(Labels& labels)
{
    removeWhere(labels,
                [this](const std::shared_ptr<PointTextContainer>& l) { return removeOutOfTileLabelsHelper(l); });
}

void LabelPlacement::removeOutOfTileSymbols(Symbols& symbols)
{
    removeWhere(symbols,
                [this](const std::shared_ptr<SymbolContainer>& s) { return removeOutOfTileSymbolsHelper(s); });
}

bool LabelPlacement::removeOutOfTileAreaLabelsHelper(const std::shared_ptr<PointTextContainer>& label) const
{
    // NaN or infinite positions are dropped, since every comparison with NaN is false and the edge
    // test would keep them.
    if (!label || !std::isfinite(label->x) || !std::isfinite(label->y)) {
        return true;
    }
    const double T = tileSize();
    const double w = label->width();
    const double h = label->height();
    // Dropped only when wholly past one tile edge; with T 256, x 250 and width 20 stays, x 257
    // goes.
    return label->x > T || label->y - h > T || label->x + w < 0 || label->y + h < 0;
}

bool LabelPlacement::removeOutOfTileLabelsHelper(const std::shared_ptr<PointTextContainer>& label) const
{
    if (!label || !std::isfinite(label->x) || !std::isfinite(label->y)) {
        return true;
    }
    const double T = tileSize();
    const double w = label->width();
    const double h = label->height();
    // A point label's x is still the centre here, so the left edge is derived.
    const double left = label->x - w / 2.0;
    // Unlike area labels, a bottom above the tile top is enough to drop the label.
    return left > T || label->y - h > T || left + w < 0 || label->y < 0;
}

bool LabelPlacement::removeOutOfTileSymbolsHelper(const std::shared_ptr<SymbolContainer>& symbol) const
{
    // A symbol without a bitmap has nothing to draw.
    if (!symbol || !symbol->bitmap || !std::isfinite(symbol->point.x) || !std::isfinite(symbol->point.y)) {
        return true;
    }
    const double T = tileSize();
    const double x = symbol->point.x;
    const double y = symbol->point.y;
    // The symbol's point is its top-left corner: its bitmap reaches right and down from it.
    return x > T || y > T || x + symbol->bitmapWidth() < 0 || y + symbol->bitmapHeight() < 0;
}

void LabelPlacement::removeOverlappingAreaLabels(Labels& areaLabels)
{
    // Both boxes reach up from their bottom edge y, as everywhere else; 2 pixels apart
    // at least.
    removeLaterConflicts(areaLabels, [](const PointTextContainer& a, const PointTextContainer& b) {
        const double aw = a.width();
        const double ah = a.height();
        const double bw = b.width();
        const double bh = b.height();
        // The 2-pixel margin widens one side of each comparison, so boxes closer than 2 pixels on
        // both axes conflict and the later label goes.
        return PM::t(a.x) - 2 <= PM::t(b.x + bw) && PM::t(b.x) <= PM::t(a.x + aw) + 2
            && PM::t(a.y - ah) - 2 <= PM::t(b.y) && PM::t(b.y - bh) <= PM::t(a.y + 2.0);
    });
}

void LabelPlacement::removeOverlappingSymbols(Symbols& symbols)
{
    removeLaterConflicts(symbols, [](const SymbolContainer& s, const SymbolContainer& c) {
        // A force-draw symbol stays unless it repeats the same image.
        if (c.forceDraw && c.bitmap != s.bitmap) {
            return false;
        }
        const int64_t sx = PM::t(s.point.x);
        const int64_t sy = PM::t(s.point.y);
        const int64_t cx = PM::t(c.point.x);
        const int64_t cy = PM::t(c.point.y);
        // Boxes widened by 2 pixels: s at x 10, 16 wide, removes c at x 28 but not at x 29, when
        // their rows also meet.
        return cx <= sx + s.bitmapWidth() + 2 && cx + c.bitmapWidth() >= sx - 2 && cy <= sy + s.bitmapHeight() + 2
            && cy + c.bitmapHeight() >= sy - 2;
    });
}

void LabelPlacement::removeOverlappingSymbolsWithAreaLabels(Symbols& symbols, Labels& areaLabels)
{
    // Each area label in turn removes the plain symbols its box touches; force-draw symbols always
    // stay.
    for (const auto& label : areaLabels) {
        if (!label) {
            continue;
        }
        const double lx = label->x;
        const double ly = label->y;
        const double w = label->width();
        const double h = label->height();
        removeWhere(symbols, [&](const std::shared_ptr<SymbolContainer>& s) {
            if (!s || s->forceDraw) {
                return false;
            }
            const double x = s->point.x;
            const double y = s->point.y;
            // The label box runs from lx to lx + w and from ly - h to ly, widened by 2 pixels.
            return PM::t(x + s->bitmapWidth()) >= PM::t(lx) - 2 && PM::t(x) <= PM::t(lx + w + 2.0)
                && PM::t(y + s->bitmapHeight()) >= PM::t(ly - h) - 2 && PM::t(y) <= PM::t(ly + 2.0);
        });
    }
}

void LabelPlacement::removeOverlappingWaynames(WayNames& wayNames)
{
    // Names with fewer than two points are dropped so that coordinates[0..3] can be read below.
    removeWhere(wayNames,
                [](const std::shared_ptr<WayTextContainer>& w) { return !w || w->coordinates.size() < 4; });
    // The same name on neighbouring segments is written once.
    removeLaterConflicts(wayNames, [](const WayTextContainer& a, const WayTextContainer& b) {
        if (a.text != b.text) {
            return false;
        }
        const std::vector<double>& ac = a.coordinates;
        const std::vector<double>& bc = b.coordinates;
        // a's first end moves 4 pixels toward lower values and its second end 4 toward higher ones
        // on each axis before its box is taken; b's box is exact.
        const double aLeft = std::min(ac[0] - 4, ac[2] + 4);
        const double aRight = std::max(ac[0] - 4, ac[2] + 4);
        const double aTop = std::min(ac[1] - 4, ac[3] + 4);
        const double aBottom = std::max(ac[1] - 4, ac[3] + 4);
        const double bLeft = std::min(bc[0], bc[2]);
        const double bRight = std::max(bc[0], bc[2]);
        const double bTop = std::min(bc[1], bc[3]);
        const double bBottom = std::max(bc[1], bc[3]);
        return bLeft <= aRight && bRight >= aLeft && bTop <= aBottom && bBottom >= aTop;
    });
    // Crossing names are decided among the survivors of the repeat check only.
    removeCrossingWaynames(wayNames);
}

void LabelPlacement::removeCrossingWaynames(WayNames& wayNames) const
{
    // A name gives way to every name above it that it touches, whether that one stays or
    // not: the choice then rests on the two names alone, and each tile that holds them
    // makes it alike, so no name is cut at a tile border.
    const std::size_t n = wayNames.size();
    // Boxes are computed once; names without a box get a zero-size placeholder that the loops
    // skip.
    std::vector<TurnedBox> boxes;
    boxes.reserve(n);
    for (const auto& name : wayNames) {
        boxes.push_back(hasTextBox(*name) ? boxOfName(*name) : TurnedBox{0, 0, 1, 0, 0, 0});
    }
    std::vector<bool> dropped(n, false);
    // Every pair is compared even after i is dropped, as the rule above needs: when A outranks B
    // and B outranks C while A misses C, both B and C go.
    for (std::size_t i = 0; i < n; ++i) {
        if (!hasTextBox(*wayNames[i])) {
            continue;
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!hasTextBox(*wayNames[j]) || !overlap(boxes[i], boxes[j])) {
                continue;
            }
            // When outranks says false, including an exact tie, i is the one dropped.
            if (outranks(*wayNames[i], *wayNames[j], m_originX, m_originY)) {
                dropped[j] = true;
            } else {
                dropped[i] = true;
            }
        }
    }
    // Compacts the kept names in place, keeping their order.
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!dropped[i]) {
            wayNames[out++] = wayNames[i];
        }
    }
    wayNames.resize(out);
}

bool LabelPlacement::touchesWayName(double left, double top, double right, double bottom,
                                    const WayNames& wayNames)
{
    const TurnedBox box = boxOfRectangle(left, top, right, bottom);
    for (const auto& name : wayNames) {
        if (name && hasTextBox(*name) && overlap(box, boxOfName(*name))) {
            return true;
        }
    }
    return false;
}

void LabelPlacement::removeAreaLabelsOverWayNames(Labels& areaLabels, const WayNames& wayNames)
{
    // Names along ways are decided alike on every tile; the labels, handed on across
    // borders by the tile drawn first, give way to them.
    if (wayNames.empty()) {
        return;
    }
    removeWhere(areaLabels, [&wayNames](const std::shared_ptr<PointTextContainer>& a) {
        // The area label box runs from x to x + width and from y - height to y; only the names'
        // half gap separates them.
        return a && touchesWayName(a->x, a->y - a->height(), a->x + a->width(), a->y, wayNames);
    });
}

void LabelPlacement::removeEmptySymbolReferences(Labels& labels, const Symbols& symbols)
{
    // Symbols are matched by object address, not by content.
    std::unordered_set<const SymbolContainer*> present;
    present.reserve(symbols.size());
    for (const auto& s : symbols) {
        present.insert(s.get());
    }
    for (auto& label : labels) {
        // Only the reference goes; the label stays and later gets the single no-symbol candidate.
        if (label && label->symbol && present.count(label->symbol.get()) == 0) {
            label->symbol.reset();
        }
    }
}

void LabelPlacement::removeNonValidateReferencePosition(Candidates& candidates, const Symbols& symbols,
                                                        const Labels& areaLabels)
{
    for (const auto& s : symbols) {
        if (!s) {
            continue;
        }
        const int64_t sx = PM::t(s->point.x);
        const int64_t sy = PM::t(s->point.y);
        const int W = s->bitmapWidth();
        const int H = s->bitmapHeight();
        for (auto& r : candidates) {
            // A candidate box runs from x to right() and top() to y; one touching any kept symbol
            // widened by 2 pixels is cleared, its own label's symbol included.
            if (r && PM::t(r->x) <= sx + W + 2 && PM::t(r->right()) >= sx - 2 && PM::t(r->top()) <= sy + H + 2
                && PM::t(r->y) >= sy - 2) {
                r.reset();
            }
        }
    }
    for (const auto& a : areaLabels) {
        if (!a) {
            continue;
        }
        const int64_t ax = PM::t(a->x);
        const int64_t ay = PM::t(a->y);
        const double w = a->width();
        const double h = a->height();
        for (auto& r : candidates) {
            // Here the area label box, y - h to y, is widened by 2 pixels on every side.
            if (r && PM::t(r->x) <= PM::t(static_cast<double>(ax) + w + 2.0) && PM::t(r->right()) >= ax - 2
                && PM::t(r->top()) <= ay + 2 && PM::t(r->y) >= PM::t(static_cast<double>(ay) - h - 2.0)) {
                r.reset();
            }
        }
    }
    // m_wayNames is set only inside placeLabels; a direct call skips the way name test.
    if (m_wayNames != nullptr && !m_wayNames->empty()) {
        for (auto& r : candidates) {
            if (r && touchesWayName(r->x, r->top(), r->right(), r->y, *m_wayNames)) {
                r.reset();
            }
        }
    }
    // The cache sees the candidates last, after the local tests have cleared theirs.
    dependencyCache->removeReferencePointsFromDependencyCache(candidates);
}

LabelPlacement::Candidates LabelPlacement::fourPointCandidates(const Labels& labels)
{
    const int n = static_cast<int>(labels.size());
    // Slot s of label i sits at 4 * i + s; unused slots stay null, which placeGreedy expects when
    // it looks up siblings.
    Candidates candidates(static_cast<std::size_t>(n) * 4u);
    for (int i = 0; i < n; ++i) {
        const auto& label = labels[static_cast<std::size_t>(i)];
        if (!label) {
            continue;
        }
        const double w = label->width();
        const double h = label->height();
        const double x = label->x;
        const double y = label->y;
        // Each candidate records its label index, slot, box size and the symbol it shares with the
        // label.
        auto slot = [&](int s, double px, double py) {
            candidates[static_cast<std::size_t>(4 * i + s)] = std::make_shared<ReferencePosition>(
                px, py, i, s, static_cast<float>(w), static_cast<float>(h), label->symbol);
        };
        if (!label->symbol) {
            // Without a symbol only slot 0 exists, centred on x with its bottom at y.
            slot(0, x - w / 2, y);
            continue;
        }
        // Integer halves: a bitmap 15 pixels wide gives 7.
        const int halfW = label->symbol->bitmapWidth() / 2;
        const int halfH = label->symbol->bitmapHeight() / 2;
        // Symbol 20 high, text 10 high, y 100: slot 0 ends at 86, slot 1 starts at 114, each 14
        // pixels from y.
        slot(0, x - w / 2, y - halfH - 4);
        slot(1, x - w / 2, y + halfH + h + 4);
        // Slot 2's right edge is halfW + 4 left of x and slot 3's left edge halfW + 4 right of it,
        // both vertically centred on y.
        slot(2, x - halfW - w - 4, y + h / 2);
        // The single-precision 0.1 keeps right and left candidates apart in key order.
        slot(3, x + halfW + 4, y + h / 2 - static_cast<double>(0.1f));
    }
    return candidates;
}

LabelPlacement::Candidates LabelPlacement::twoPointCandidates(const Labels& labels)
{
    const int n = static_cast<int>(labels.size());
    Candidates candidates(static_cast<std::size_t>(n) * 2u);
    const double tenth = static_cast<double>(0.1f);
    for (int i = 0; i < n; ++i) {
        const auto& label = labels[static_cast<std::size_t>(i)];
        if (!label) {
            continue;
        }
        const double w = label->width();
        const double h = label->height();
        const double x = label->x;
        const double y = label->y;
        auto slot = [&](int s, double px, double py) {
            candidates[static_cast<std::size_t>(2 * i + s)] = std::make_shared<ReferencePosition>(
                px, py, i, s, static_cast<float>(w), static_cast<float>(h), label->symbol);
        };
        if (!label->symbol) {
            slot(0, x - w / 2 - tenth, y);
            continue;
        }
        // Slot 0's bottom lies h + 4 above y, slot 1's bottom the symbol height + 4 below y.
        slot(0, x - w / 2 - tenth, y - h - 4);
        slot(1, x - w / 2, y + label->symbol->bitmapHeight() + 4);
    }
    return candidates;
}

void LabelPlacement::processFourPointGreedy(const Labels& labels, const Symbols& symbols, const Labels& areaLabels,
                                            Labels& placed)
{
    Candidates candidates = fourPointCandidates(labels);
    removeNonValidateReferencePosition(candidates, symbols, areaLabels);
    // Four slots per label, matching the indexing of fourPointCandidates.
    placeGreedy(labels, candidates, Sweep::TOP_DOWN, 4, placed);
}

void LabelPlacement::processTwoPointGreedy(const Labels& labels, const Symbols& symbols, const Labels& areaLabels,
                                           Labels& placed)
{
    Candidates candidates = twoPointCandidates(labels);
    removeNonValidateReferencePosition(candidates, symbols, areaLabels);
    // Two slots per label, matching the indexing of twoPointCandidates.
    placeGreedy(labels, candidates, Sweep::LEFT_TO_RIGHT, 2, placed);
}

void LabelPlacement::placeGreedy(const Labels& labels, Candidates& candidates, Sweep sweep, int slotsPerLabel,
                                 Labels& placed)
{
    const bool topDown = sweep == Sweep::TOP_DOWN;
    // A: the order in which candidates are taken. B: by the opposite edge, to find the
    // candidates a placed label can touch.
    std::set<std::shared_ptr<ReferencePosition>, CandidateOrder> a(
        CandidateOrder{topDown ? CandidateOrder::BOTTOM : CandidateOrder::RIGHT});
    std::set<std::shared_ptr<ReferencePosition>, CandidateOrder> b(
        CandidateOrder{topDown ? CandidateOrder::TOP : CandidateOrder::LEFT});
    // Both sets must hold the same candidates; whatever leaves one leaves the other too.
    for (const auto& c : candidates) {
        if (c) {
            a.insert(c);
            b.insert(c);
        }
    }
    placed.reserve(placed.size() + labels.size() * 2u);

    // Each round takes the first candidate by its sweep edge, places its label and removes its
    // siblings and every candidate it touches, so each label is placed at most once.
    while (!a.empty()) {
        // Held by value: p is among the siblings erased next, and a reference into the set would
        // dangle.
        const std::shared_ptr<ReferencePosition> p = *a.begin();
        for (int s = 0; s < slotsPerLabel; ++s) {
            // The siblings include p itself.
            const auto& sibling = candidates[static_cast<std::size_t>(p->nodeNumber * slotsPerLabel + s)];
            if (sibling) {
                a.erase(sibling);
                b.erase(sibling);
            }
        }
        // placed gets the result of copyAt at the candidate's position; labels itself is const
        // here.
        placed.push_back(labels[static_cast<std::size_t>(p->nodeNumber)]->copyAt(p->x, p->y));

        // Every remaining candidate lies at or past p along the sweep, so those that
        // begin before p ends overlap it along the sweep axis; the other axis decides.
        for (auto it = b.begin(); it != b.end();) {
            const ReferencePosition& c = **it;
            // b is ordered by top or left edge, so once one candidate starts past p's end all
            // later ones do and the scan stops.
            if (topDown ? c.top() > p->bottom() : c.left() > p->right()) {
                break;
            }
            // Edges that just meet count as touching.
            const bool touches = topDown ? (c.left() <= p->right() && c.right() >= p->left())
                                         : (c.top() <= p->bottom() && c.bottom() >= p->top());
            if (touches) {
                // a is erased first, while *it still names a live element of b.
                a.erase(*it);
                it = b.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace MapGenerator
