/*
 * Reads a line element into a stroke paint, a width, a level and, for a pattern, a bitmap shader;
 * build() then makes a Line from these. Defaults are set first, so each attribute present
 * overrides them, and a later duplicate attribute overrides an earlier one.
 */
#include "rendertheme/LineBuilder.h"

#include "core/MapSettings.h"
#include "rendertheme/AreaBuilder.h"
#include "rendertheme/Line.h"
#include "rendertheme/RenderDefs.h"

#include <vector>

namespace MapRenderTheme {

const std::string LineBuilder::SRC = "src";
const std::string LineBuilder::STROKE = "stroke";
const std::string LineBuilder::STROKE_WIDTH = "stroke-width";
const std::string LineBuilder::STROKE_DASHARRAY = "stroke-dasharray";
const std::string LineBuilder::STROKE_LINECAP = "stroke-linecap";

LineBuilder::LineBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                         const AttributeList& attributes, int drawingLevel, const std::string& relativePathPrefix)
    : level(drawingLevel)
{
    // A fresh paint, drawn as an opaque black, round-capped stroke until attributes change it.
    stroke = graphicAdapter.getPaint();
    stroke->setColor(graphicAdapter.getColor(GraphicAdapter::BLACK));
    stroke->setStyle(RenderDefs::Style::STROKE);
    stroke->setStrokeCap(RenderDefs::Cap::ROUND);

    extractValues(graphicAdapter, elementName, attributes, relativePathPrefix);
}

void LineBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                const AttributeList& attributes, const std::string& relativePathPrefix)
{
    // Filled before CapMap is looked up below.
    RenderDefs::initMaps();
    auto properties = std::make_shared<BitmapProperties>();
    const float scale = MapCore::MapSettings::getScaleFactor() * MapCore::MapSettings::getUserScaleFactor();

    for (const auto& [name, value] : attributes) {
        if (name == SRC) {
            properties->src = value;
        } else if (AreaBuilder::readPictureSize(name, value, *properties)) {
            // The pattern's picture is sized as an area's is.
            continue;
        } else if (name == STROKE) {
            stroke->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE_WIDTH) {
            // Scaled at parse time: a width of 2 at scale factor 1.5 and user scale 1 gives 3.
            strokeWidth = XmlUtils::parseNonNegativeFloat(name, value) * scale;
        } else if (name == STROKE_DASHARRAY) {
            std::vector<float> dashes;
            // Dash lengths get the same scale as the width.
            XmlUtils::parseFloatArray(name, value, dashes, scale);
            stroke->setDashPathEffect(dashes);
        } else if (name == STROKE_LINECAP) {
            RenderDefs::Cap cap = RenderDefs::Cap::ROUND;
            // An unknown cap name keeps the cap already set.
            if (XmlUtils::lookupName(RenderDefs::CapMap, value, cap))
                stroke->setStrokeCap(cap);
        }
    }

    // Without src no shader is set and imageMissing stays false.
    if (!properties->src.empty()) {
        std::shared_ptr<Bitmap> pattern = XmlUtils::createBitmap(graphicAdapter, relativePathPrefix, properties);
        // Without its pattern the line would be drawn in the default opaque black.
        imageMissing = !pattern;
        // Called even when decoding failed; imageMissing then keeps the Line from drawing.
        stroke->setBitmapShader(std::move(pattern));
    }
}

std::shared_ptr<Line> LineBuilder::build() const
{
    // The Line shares this builder's paint object rather than copying it.
    return std::make_shared<Line>(*this);
}

} // namespace MapRenderTheme
