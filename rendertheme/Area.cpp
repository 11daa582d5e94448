/*
 * Draws a way as a filled, outlined area through the render callback; nodes draw nothing. destroy
 * releases both shared paints and resets them, so calling it again, as the destructor does, finds
 * nothing left to free.
 */
#include "rendertheme/Area.h"

#include "rendertheme/AreaBuilder.h"
#include "rendertheme/DrawingLimits.h"

namespace MapRenderTheme {

Area::Area(const AreaBuilder& builder)
    : fill(builder.fill), level(builder.level), stroke(builder.stroke), strokeWidth(builder.strokeWidth),
      imageMissing(builder.imageMissing)
{
}

Area::~Area()
{
    destroy();
}

void Area::destroy()
{
    if (fill) {
        fill->destroy();
        fill.reset();
    }
    if (stroke) {
        stroke->destroy();
        stroke.reset();
    }
}

void Area::renderNode(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void Area::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    if (imageMissing)
        return;
    callback.renderArea(fill, stroke, level);
}

void Area::scaleStrokeWidth(float scaleFactor)
{
    // Computed from the unscaled strokeWidth each time, so repeated calls do not compound: width 2
    // at factor 1.5 asks DrawingLimits for 3.
    if (stroke)
        stroke->setStrokeWidth(DrawingLimits::strokeWidth(strokeWidth * scaleFactor));
}

void Area::scaleTextSize(float /*scaleFactor*/) {}

} // namespace MapRenderTheme
