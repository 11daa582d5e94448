/*
 * Constructs candidate label positions and provides four comparators, each sorting by a single
 * edge of the box: left, bottom, right and top.
 */
#include "renderer/ReferencePosition.h"

namespace MapGenerator {

ReferencePosition::ReferencePosition(double px, double py, int node, int slotIndex, float w, float h,
                                     const std::shared_ptr<SymbolContainer>& owner)
    : height(h), nodeNumber(node), slot(slotIndex), symbol(owner), width(w), x(px), y(py)
{
}

bool ReferencePosition::s_ReferencePositionXComparator(const std::shared_ptr<ReferencePosition>& a,
                                                       const std::shared_ptr<ReferencePosition>& b)
{
    return a && b && a->left() < b->left();
}

bool ReferencePosition::s_ReferencePositionYComparator(const std::shared_ptr<ReferencePosition>& a,
                                                       const std::shared_ptr<ReferencePosition>& b)
{
    return a && b && a->bottom() < b->bottom();
}

bool ReferencePosition::s_ReferencePositionWidthComparator(const std::shared_ptr<ReferencePosition>& a,
                                                           const std::shared_ptr<ReferencePosition>& b)
{
    // This sorts by the right edge, x + width, not by width alone: a box at x 10 with width 5
    // (right 15) precedes one at x 0 with width 20.
    return a && b && a->right() < b->right();
}

bool ReferencePosition::s_ReferencePositionHeightComparator(const std::shared_ptr<ReferencePosition>& a,
                                                            const std::shared_ptr<ReferencePosition>& b)
{
    // This sorts by the top edge, y - height; since y grows downwards, the box that reaches higher
    // on the tile comes first.
    return a && b && a->top() < b->top();
}

} // namespace MapGenerator
