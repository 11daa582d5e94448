/*
 * Fills a default-made symbol in one call, and orders symbols for sorting by priority.
 */
#include "renderer/SymbolContainer.h"

namespace MapGenerator {

void SymbolContainer::init(const std::shared_ptr<MapRenderTheme::Bitmap>& b, const MapCore::Point& p,
                           bool centre, float angle, bool force, int prio)
{
    bitmap = b;
    point = p;
    alignCenter = centre;
    rotation = angle;
    forceDraw = force;
    priority = prio;
}

bool SymbolContainer::SymbolContainerComparator(const std::shared_ptr<SymbolContainer>& a,
                                                const std::shared_ptr<SymbolContainer>& b)
{
    // Empty entries sort last so that a sort never dereferences them.
    if (!a || !b) {
        // Set entries sort before empty ones, and two empty entries compare equal, so the order
        // stays strict and weak.
        return a && !b;
    }
    // Higher priority comes first, so line symbols, which carry -1, fall behind symbols at the
    // default 0.
    return a->priority > b->priority;
}

} // namespace MapGenerator
