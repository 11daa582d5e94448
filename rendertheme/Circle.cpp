/*
 * Draws a circle at a node through the render callback; ways draw nothing. With scaleRadius off,
 * the outline is bounded once at construction and scaleStrokeWidth changes nothing. With it on,
 * each scaleStrokeWidth call recomputes renderRadius and the outline from the unscaled radius and
 * strokeWidth.
 */
#include "rendertheme/Circle.h"

#include "rendertheme/CircleBuilder.h"
#include "rendertheme/DrawingLimits.h"

namespace MapRenderTheme {

Circle::Circle(const CircleBuilder& builder)
    : fill(builder.fill), level(builder.level), radius(builder.radius), renderRadius(DrawingLimits::radius(builder.radius)),
      scaleRadius(builder.scaleRadius), stroke(builder.stroke), strokeWidth(builder.strokeWidth)
{
    // Without radius scaling, this is the only place the outline width is bounded.
    if (!scaleRadius && stroke)
        stroke->setStrokeWidth(DrawingLimits::strokeWidth(strokeWidth));
}

Circle::~Circle()
{
    destroy();
}

void Circle::destroy()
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

void Circle::renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    callback.renderPointOfInterestCircle(renderRadius, fill, stroke, level);
}

void Circle::renderWay(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void Circle::scaleStrokeWidth(float scaleFactor)
{
    if (!scaleRadius)
        return;
    // Computed from radius, not renderRadius, so calls do not compound: radius 4 at factor 2 asks
    // DrawingLimits for 8.
    renderRadius = DrawingLimits::radius(radius * scaleFactor);
    if (stroke)
        stroke->setStrokeWidth(DrawingLimits::strokeWidth(strokeWidth * scaleFactor));
}

void Circle::scaleTextSize(float /*scaleFactor*/) {}

} // namespace MapRenderTheme
