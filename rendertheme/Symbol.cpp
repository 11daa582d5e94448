/*
 * Holds the image, its properties, priority and force-draw flag copied from a SymbolBuilder. It
 * hands itself to the render callback, as a point-of-interest symbol for nodes and as an area
 * symbol for ways. Tags and scaling calls have no effect.
 */
#include "rendertheme/Symbol.h"

#include "rendertheme/SymbolBuilder.h"

namespace MapRenderTheme {

Symbol::Symbol(const SymbolBuilder& builder)
    : bitmap(builder.bitmap), bitmapProperties(builder.bitmapProperties), forceDraw(builder.forceDraw),
      priority(builder.priority)
{
}

Symbol::~Symbol()
{
    destroy();
}

void Symbol::destroy()
{
    // destroy may run twice, explicitly and then from the destructor; the reset turns the second
    // call into a no-op.
    if (bitmap) {
        bitmap->destroy();
        bitmap.reset();
    }
}

void Symbol::renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    callback.renderPointOfInterestSymbol(this);
}

void Symbol::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    callback.renderAreaSymbol(this);
}

void Symbol::scaleStrokeWidth(float /*scaleFactor*/) {}

void Symbol::scaleTextSize(float /*scaleFactor*/) {}

} // namespace MapRenderTheme
