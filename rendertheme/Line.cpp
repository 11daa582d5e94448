/*
 * Way-line instruction built from a LineBuilder; it draws by handing its stroke paint and level to
 * the callback.
 */
#include "rendertheme/Line.h"

#include "rendertheme/LineBuilder.h"
#include "rendertheme/DrawingLimits.h"

namespace MapRenderTheme {

Line::Line(const LineBuilder& builder)
    : level(builder.level), stroke(builder.stroke), strokeWidth(builder.strokeWidth), imageMissing(builder.imageMissing)
{
}

Line::~Line()
{
    destroy();
}

// Releases the paint once: the reset makes the destructor's later call do nothing.
void Line::destroy()
{
    if (stroke) {
        stroke->destroy();
        stroke.reset();
    }
}

void Line::renderNode(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void Line::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& /*tags*/)
{
    if (imageMissing)
        return;
    callback.renderWay(stroke, level);
}

void Line::scaleStrokeWidth(float scaleFactor)
{
    // Scales the unscaled width, so repeated calls do not compound, then bounds it.
    if (stroke)
        stroke->setStrokeWidth(DrawingLimits::strokeWidth(strokeWidth * scaleFactor));
}

void Line::scaleTextSize(float /*scaleFactor*/) {}

} // namespace MapRenderTheme
