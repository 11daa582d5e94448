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
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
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

} // namespace

LabelPlacement::LabelPlacement() : dependencyCache(std::make_shared<DependencyCache>()) {}

double LabelPlacement::tileSize() const
{
    return static_cast<double>(MapCore::MapSettings::getTileSizeScaled());
}

void LabelPlacement::placeLabels(Labels& labels, Symbols& symbols, Labels& areaLabels, WayNames& wayNames,
                                 const std::shared_ptr<MapCore::Tile>& tile, Labels& result)
{
    result = labels;
    if (!tile) {
        return;
    }
    dependencyCache->generateTileAndDependencyOnTile(*tile);

    preprocessAreaLabels(areaLabels);
    preprocessLabels(result);
    preprocessSymbols(symbols);
    removeOverlappingWaynames(wayNames);
    removeEmptySymbolReferences(result, symbols);
    removeOverlappingSymbolsWithAreaLabels(symbols, areaLabels);
    dependencyCache->removeOverlappingObjectsWithDependencyOnTile(result, areaLabels, symbols);
    // Symbols dropped since the first check must not keep their labels around them.
    removeEmptySymbolReferences(result, symbols);

    if (!result.empty()) {
        Labels placed;
        processFourPointGreedy(result, symbols, areaLabels, placed);
        result.swap(placed);
    }
    dependencyCache->fillDependencyOnTile(result, symbols, areaLabels, wayNames);
}

void LabelPlacement::preprocessAreaLabels(Labels& areaLabels)
{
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
    if (!label || !std::isfinite(label->x) || !std::isfinite(label->y)) {
        return true;
    }
    const double T = tileSize();
    const double w = label->width();
    const double h = label->height();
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
    const double left = label->x - w / 2.0;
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
        return cx <= sx + s.bitmapWidth() + 2 && cx + c.bitmapWidth() >= sx - 2 && cy <= sy + s.bitmapHeight() + 2
            && cy + c.bitmapHeight() >= sy - 2;
    });
}

void LabelPlacement::removeOverlappingSymbolsWithAreaLabels(Symbols& symbols, Labels& areaLabels)
{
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
            return PM::t(x + s->bitmapWidth()) >= PM::t(lx) - 2 && PM::t(x) <= PM::t(lx + w + 2.0)
                && PM::t(y + s->bitmapHeight()) >= PM::t(ly - h) - 2 && PM::t(y) <= PM::t(ly + 2.0);
        });
    }
}

void LabelPlacement::removeOverlappingWaynames(WayNames& wayNames)
{
    removeWhere(wayNames,
                [](const std::shared_ptr<WayTextContainer>& w) { return !w || w->coordinates.size() < 4; });
    // The same name on neighbouring segments is written once.
    removeLaterConflicts(wayNames, [](const WayTextContainer& a, const WayTextContainer& b) {
        if (a.text != b.text) {
            return false;
        }
        const std::vector<double>& ac = a.coordinates;
        const std::vector<double>& bc = b.coordinates;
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
}

void LabelPlacement::removeEmptySymbolReferences(Labels& labels, const Symbols& symbols)
{
    std::unordered_set<const SymbolContainer*> present;
    present.reserve(symbols.size());
    for (const auto& s : symbols) {
        present.insert(s.get());
    }
    for (auto& label : labels) {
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
            if (r && PM::t(r->x) <= PM::t(static_cast<double>(ax) + w + 2.0) && PM::t(r->right()) >= ax - 2
                && PM::t(r->top()) <= ay + 2 && PM::t(r->y) >= PM::t(static_cast<double>(ay) - h - 2.0)) {
                r.reset();
            }
        }
    }
    dependencyCache->removeReferencePointsFromDependencyCache(candidates);
}

LabelPlacement::Candidates LabelPlacement::fourPointCandidates(const Labels& labels)
{
    const int n = static_cast<int>(labels.size());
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
        auto slot = [&](int s, double px, double py) {
            candidates[static_cast<std::size_t>(4 * i + s)] = std::make_shared<ReferencePosition>(
                px, py, i, s, static_cast<float>(w), static_cast<float>(h), label->symbol);
        };
        if (!label->symbol) {
            slot(0, x - w / 2, y);
            continue;
        }
        const int halfW = label->symbol->bitmapWidth() / 2;
        const int halfH = label->symbol->bitmapHeight() / 2;
        slot(0, x - w / 2, y - halfH - 4);
        slot(1, x - w / 2, y + halfH + h + 4);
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
    placeGreedy(labels, candidates, Sweep::TOP_DOWN, 4, placed);
}

void LabelPlacement::processTwoPointGreedy(const Labels& labels, const Symbols& symbols, const Labels& areaLabels,
                                           Labels& placed)
{
    Candidates candidates = twoPointCandidates(labels);
    removeNonValidateReferencePosition(candidates, symbols, areaLabels);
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
    for (const auto& c : candidates) {
        if (c) {
            a.insert(c);
            b.insert(c);
        }
    }
    placed.reserve(placed.size() + labels.size() * 2u);

    while (!a.empty()) {
        const std::shared_ptr<ReferencePosition> p = *a.begin();
        for (int s = 0; s < slotsPerLabel; ++s) {
            const auto& sibling = candidates[static_cast<std::size_t>(p->nodeNumber * slotsPerLabel + s)];
            if (sibling) {
                a.erase(sibling);
                b.erase(sibling);
            }
        }
        placed.push_back(labels[static_cast<std::size_t>(p->nodeNumber)]->copyAt(p->x, p->y));

        // Every remaining candidate lies at or past p along the sweep, so those that
        // begin before p ends overlap it along the sweep axis; the other axis decides.
        for (auto it = b.begin(); it != b.end();) {
            const ReferencePosition& c = **it;
            if (topDown ? c.top() > p->bottom() : c.left() > p->right()) {
                break;
            }
            const bool touches = topDown ? (c.left() <= p->right() && c.right() >= p->left())
                                         : (c.top() <= p->bottom() && c.bottom() >= p->top());
            if (touches) {
                a.erase(*it);
                it = b.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace MapGenerator
