#include "rendertheme/PathText.h"

#include "rendertheme/PathTextBuilder.h"
#include "rendertheme/XmlUtils.h"

#include <utility>

namespace MapRenderTheme {

PathText::PathText(const PathTextBuilder& builder)
    : fill(builder.fill), fontSize(builder.fontSize), stroke(builder.stroke), textKey(builder.textKey),
      dx(builder.dx), dy(builder.dy), upperCase(builder.upperCase), scaleFontSize(builder.scaleFontSize),
      bgRectFill(builder.bgRectFill), bgRectStroke(builder.bgRectStroke), bgRectOver(builder.bgRectOver),
      bgRectRounded(builder.bgRectRounded)
{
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

std::string PathText::getText(const std::vector<MapCore::Tag>& tags) const
{
    if (!textKey)
        return {};
    std::string text = textKey->getValue(tags);
    return upperCase ? XmlUtils::toUpperAscii(std::move(text)) : text;
}

void PathText::renderNode(RenderCallback& /*callback*/, const std::vector<MapCore::Tag>& /*tags*/) {}

void PathText::renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags)
{
    const std::string text = getText(tags);
    if (!text.empty())
        callback.renderWayText(text, this);
}

void PathText::scaleStrokeWidth(float /*scaleFactor*/) {}

void PathText::scaleTextSize(float scaleFactor)
{
    if (fill)
        fill->setTextSize(fontSize * scaleFactor);
    if (stroke)
        stroke->setTextSize(fontSize * scaleFactor);
}

} // namespace MapRenderTheme
