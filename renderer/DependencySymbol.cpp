/*
 * Copies a placed symbol's bitmap, force-draw flag and priority so the cache can redraw it on
 * neighbouring tiles.
 */
#include "renderer/DependencySymbol.h"

#include "renderer/SymbolContainer.h"

namespace MapGenerator {

DependencySymbol::DependencySymbol(const SymbolContainer& symbol)
    : bitmap(symbol.bitmap), forceDraw(symbol.forceDraw), priority(symbol.priority)
{
}

} // namespace MapGenerator
