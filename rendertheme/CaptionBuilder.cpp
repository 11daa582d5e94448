/*
 * Reads a caption element. TextBuilder is set up with left alignment and reads the common text
 * attributes. extractOwnValue handles this element's own attributes, priority and force-draw.
 * build passes the builder to Caption's constructor.
 */
#include "rendertheme/CaptionBuilder.h"

#include "rendertheme/Caption.h"

namespace MapRenderTheme {

const std::string CaptionBuilder::PRIORITY = "priority";
const std::string CaptionBuilder::FORCE_DRAW = "force-draw";

CaptionBuilder::CaptionBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                               const AttributeList& attributes)
    : TextBuilder(graphicAdapter, RenderDefs::Align::LEFT)
{
    extractValues(graphicAdapter, elementName, attributes);
}

void CaptionBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                   const AttributeList& attributes)
{
    extractTextValues(graphicAdapter, attributes);
}

// Any other name is ignored here. Without the attributes, priority stays -1 and forceDraw stays
// false.
void CaptionBuilder::extractOwnValue(const std::string& name, const std::string& value)
{
    if (name == PRIORITY) {
        priority = XmlUtils::parseInteger(name, value);
    } else if (name == FORCE_DRAW) {
        forceDraw = XmlUtils::parseBoolean(name, value);
    }
}

std::shared_ptr<Caption> CaptionBuilder::build() const
{
    return std::make_shared<Caption>(*this);
}

} // namespace MapRenderTheme
