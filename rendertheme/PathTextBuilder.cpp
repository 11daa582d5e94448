/*
 * Turns a pathText element into a PathText: the constructor starts a centre-aligned text builder
 * and reads the attributes, and build hands the filled builder to the PathText constructor.
 */
#include "rendertheme/PathTextBuilder.h"

#include "rendertheme/PathText.h"

namespace MapRenderTheme {

PathTextBuilder::PathTextBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                                 const AttributeList& attributes)
    : TextBuilder(graphicAdapter, RenderDefs::Align::CENTER)
{
    extractValues(graphicAdapter, elementName, attributes);
}

void PathTextBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                    const AttributeList& attributes)
{
    // Only the common text attributes are read, so the element name goes unused.
    extractTextValues(graphicAdapter, attributes);
}

std::shared_ptr<PathText> PathTextBuilder::build() const
{
    return std::make_shared<PathText>(*this);
}

} // namespace MapRenderTheme
