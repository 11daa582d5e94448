#include "rendertheme/PathText.h"

#include "rendertheme/PathTextBuilder.h"
#include "rendertheme/DrawingLimits.h"

namespace MapRenderTheme {

PathText::PathText(const PathTextBuilder& builder)
    : fill(builder.fill), fontSize(builder.fontSize), stroke(builder.stroke), textKey(builder.textKey),
      dx(builder.dx), dy(builder.dy), upperCase(builder.upperCase), scaleFontSize(builder.scaleFontSize),
      bgRectFill(builder.bgRectFill), bgRectStroke(builder.bgRectStroke), bgRectOver(builder.bgRectOver),
      bgRectRounded(builder.bgRectRounded)
{
    // The halo as the theme gives it; bounded by the font size whenever that is set.
    if (stroke) {
        haloWidth = stroke->getStrokeWidth();
        stroke->setStrokeWidth(DrawingLimits::haloWidth(haloWidth, fontSize));
    }
    // The outline of the label's box belongs to the label as its halo does: wider than a
    // few letters it only makes a larger blot, and crowds every other label and symbol
    // off the map around it.
    if (bgRectStroke) {
        bgRectStroke->setStrokeWidth(DrawingLimits::haloWidth(bgRectStroke->getStrokeWidth(), fontSize));
    }
}

PathText::~PathText()
{
    destroy();
}

void PathText::destroy()
{
    for (std::shared_ptr<Paint>* paint : {&fill, &stroke, &bgRectFill, &bgRectStroke}) {
        if (*paint) {
            (*paint)->destroy();
            paint->reset();
        }
    }
    textKey.reset();
}

void PathText::renderNode(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void PathText::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags)
{
    TextKey::showText(textKey.get(), upperCase, tags,
                      [&](const std::string& text) { callback.renderWayText(text, this); });
}

void PathText::scaleStrokeWidth(float /*scaleFactor*/) {}

void PathText::scaleTextSize(float scaleFactor)
{
    if (fill)
        fill->setTextSize(fontSize * scaleFactor);
    if (stroke) {
        stroke->setTextSize(fontSize * scaleFactor);
        stroke->setStrokeWidth(DrawingLimits::haloWidth(haloWidth, fontSize * scaleFactor));
    }
}

} // namespace MapRenderTheme
