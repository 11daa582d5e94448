#include "rendertheme/Caption.h"

#include "rendertheme/CaptionBuilder.h"
#include "rendertheme/DrawingLimits.h"

namespace MapRenderTheme {

Caption::Caption(const CaptionBuilder& builder)
    : dy(builder.dy), fill(builder.fill), fontSize(builder.fontSize), stroke(builder.stroke),
      textKey(builder.textKey), dx(builder.dx), upperCase(builder.upperCase), scaleFontSize(builder.scaleFontSize),
      bgRectFill(builder.bgRectFill), bgRectStroke(builder.bgRectStroke), bgRectOver(builder.bgRectOver),
      bgRectRounded(builder.bgRectRounded), forceDraw(builder.forceDraw), priority(builder.priority)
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

Caption::~Caption()
{
    destroy();
}

void Caption::destroy()
{
    for (std::shared_ptr<Paint>* paint : {&fill, &stroke, &bgRectFill, &bgRectStroke}) {
        if (*paint) {
            (*paint)->destroy();
            paint->reset();
        }
    }
    textKey.reset();
}

void Caption::renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags)
{
    TextKey::showText(textKey.get(), upperCase, tags,
                      [&](const std::string& text) { callback.renderPointOfInterestCaption(text, this); });
}

void Caption::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags)
{
    TextKey::showText(textKey.get(), upperCase, tags,
                      [&](const std::string& text) { callback.renderAreaCaption(text, this); });
}

void Caption::scaleStrokeWidth(float /*scaleFactor*/) {}

void Caption::scaleTextSize(float scaleFactor)
{
    if (fill)
        fill->setTextSize(fontSize * scaleFactor);
    if (stroke) {
        stroke->setTextSize(fontSize * scaleFactor);
        stroke->setStrokeWidth(DrawingLimits::haloWidth(haloWidth, fontSize * scaleFactor));
    }
}

} // namespace MapRenderTheme
