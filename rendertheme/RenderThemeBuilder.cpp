/*
 * Turns the attributes of the root "rendertheme" element into the builder's fields and makes the
 * theme from them, starting from the class defaults and a white background taken from the adapter.
 * Only four attribute names are read; any other, such as the namespace ones named here, is passed
 * over.
 */
#include "rendertheme/RenderThemeBuilder.h"

#include "rendertheme/RenderTheme.h"

namespace MapRenderTheme {

const std::string RenderThemeBuilder::XMLNS = "xmlns";
const std::string RenderThemeBuilder::XMLNS_XSI = "xmlns:xsi";
const std::string RenderThemeBuilder::XSI_SCHEMALOCATION = "xsi:schemaLocation";
const std::string RenderThemeBuilder::VERSION = "version";
const std::string RenderThemeBuilder::MAP_BACKGROUND = "map-background";
const std::string RenderThemeBuilder::BASE_STROKE_WIDTH = "base-stroke-width";
const std::string RenderThemeBuilder::BASE_TEXT_SIZE = "base-text-size";

RenderThemeBuilder::RenderThemeBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                                       const AttributeList& attributes)
    : mapBackground(graphicAdapter.getColor(GraphicAdapter::WHITE))
{
    extractValues(graphicAdapter, elementName, attributes);
}

void RenderThemeBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                                       const AttributeList& attributes)
{
    // A repeated attribute overwrites the earlier value, so the last one wins.
    for (const auto& [name, value] : attributes) {
        if (name == VERSION)
            version = XmlUtils::parseNonNegativeInteger(name, value);
        else if (name == MAP_BACKGROUND)
            mapBackground = graphicAdapter.parseColor(value);
        else if (name == BASE_STROKE_WIDTH)
            baseStrokeWidth = XmlUtils::parseNonNegativeFloat(name, value);
        else if (name == BASE_TEXT_SIZE)
            baseTextSize = XmlUtils::parseNonNegativeFloat(name, value);
    }
    validate(elementName);
}

bool RenderThemeBuilder::validate(const std::string& /*elementName*/) const
{
    return version == 2;
}

std::shared_ptr<RenderTheme> RenderThemeBuilder::build() const
{
    // The theme is constructed from this builder only after every attribute has been read.
    return std::make_shared<RenderTheme>(*this);
}

} // namespace MapRenderTheme
