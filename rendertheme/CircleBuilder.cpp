/*
 * Reads a circle element into the values Circle copies. Fill and stroke both start transparent, so
 * a circle given no colours draws nothing visible. extractValues then sets the colours, plus the
 * radius and stroke width scaled by the global and user scale factors. build passes the builder to
 * Circle's constructor.
 */
#include "rendertheme/CircleBuilder.h"

#include "core/MapSettings.h"
#include "rendertheme/Circle.h"
#include "rendertheme/RenderDefs.h"

namespace MapRenderTheme {

const std::string CircleBuilder::RADIUS = "radius";
const std::string CircleBuilder::SCALE_RADIUS = "scale-radius";
const std::string CircleBuilder::FILL = "fill";
const std::string CircleBuilder::STROKE = "stroke";
const std::string CircleBuilder::STROKE_WIDTH = "stroke-width";

CircleBuilder::CircleBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                             const AttributeList& attributes, int drawingLevel)
    : level(drawingLevel)
{
    fill = graphicAdapter.getPaint();
    fill->setColor(graphicAdapter.getColor(GraphicAdapter::TRANSPARENT));
    fill->setStyle(RenderDefs::Style::FILL);

    stroke = graphicAdapter.getPaint();
    stroke->setColor(graphicAdapter.getColor(GraphicAdapter::TRANSPARENT));
    stroke->setStyle(RenderDefs::Style::STROKE);

    extractValues(graphicAdapter, elementName, attributes);
}

void CircleBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                  const AttributeList& attributes)
{
    RenderDefs::initMaps();
    const float scale = MapCore::MapSettings::getScaleFactor() * MapCore::MapSettings::getUserScaleFactor();

    for (const auto& [name, value] : attributes) {
        // "r" is accepted as a short form of "radius". If both appear, the later one wins.
        if (name == RADIUS || name == "r") {
            // Radius 5 with scale factor 2 and user factor 1 becomes 10. Circle then multiplies it
            // again by the zoom factor if scale-radius is true.
            radius = XmlUtils::parseNonNegativeFloat(name, value) * scale;
        } else if (name == SCALE_RADIUS) {
            // Defaults to whatever the header gives scaleRadius; this attribute alone decides
            // whether Circle rescales with zoom.
            scaleRadius = XmlUtils::parseBoolean(name, value);
        } else if (name == FILL) {
            fill->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE) {
            stroke->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE_WIDTH) {
            // Stored already scaled. Circle's scaleStrokeWidth multiplies this value again rather
            // than the raw attribute.
            strokeWidth = XmlUtils::parseNonNegativeFloat(name, value) * scale;
        }
    }
}

std::shared_ptr<Circle> CircleBuilder::build() const
{
    return std::make_shared<Circle>(*this);
}

} // namespace MapRenderTheme
