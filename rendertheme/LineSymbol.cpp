/*
 * Places an image along ways: renderWay passes the whole instruction to the callback, which reads
 * its bitmap and placement fields; points of interest and scaling calls are ignored.
 */
#include "rendertheme/LineSymbol.h"

#include "rendertheme/LineSymbolBuilder.h"

namespace MapRenderTheme {

LineSymbol::LineSymbol(const LineSymbolBuilder& builder)
    : alignCenter(builder.alignCenter), bitmap(builder.bitmap), repeat(builder.repeat),
      bitmapProperties(builder.bitmapProperties), repeatGap(builder.repeatGap)
{
}

LineSymbol::~LineSymbol()
{
    destroy();
}

// Frees the bitmap once; the reset makes a second call, such as the destructor's, do nothing.
void LineSymbol::destroy()
{
    if (bitmap) {
        bitmap->destroy();
        bitmap.reset();
    }
}

void LineSymbol::renderNode(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void LineSymbol::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    callback.renderWaySymbol(this);
}

void LineSymbol::scaleStrokeWidth(float /*scaleFactor*/) {}

void LineSymbol::scaleTextSize(float /*scaleFactor*/) {}

} // namespace MapRenderTheme
