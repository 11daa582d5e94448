#include "rendertheme/Caption.h"

#include "rendertheme/CaptionBuilder.h"

namespace MapRenderTheme {

Caption::Caption(const CaptionBuilder& builder)
    : dy(builder.dy), fill(builder.fill), fontSize(builder.fontSize), stroke(builder.stroke),
      textKey(builder.textKey), dx(builder.dx), upperCase(builder.upperCase), scaleFontSize(builder.scaleFontSize),
      bgRectFill(builder.bgRectFill), bgRectStroke(builder.bgRectStroke), bgRectOver(builder.bgRectOver),
      bgRectRounded(builder.bgRectRounded), forceDraw(builder.forceDraw), priority(builder.priority)
{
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
    if (stroke)
        stroke->setTextSize(fontSize * scaleFactor);
}

} // namespace MapRenderTheme
