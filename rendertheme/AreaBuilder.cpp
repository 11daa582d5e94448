/*
 * Turns an area element's attributes into the paints and values that Area copies. The constructor
 * first sets defaults: an opaque black, round-capped fill and a transparent stroke. extractValues
 * then overwrites them from the attributes. Widths are multiplied by the global and user scale
 * factors when they are read. A "src" pattern is decoded only after every attribute has been read,
 * so size and scaling attributes take effect in any order. build passes the finished builder to
 * Area's constructor.
 */
#include "rendertheme/AreaBuilder.h"

#include "core/MapSettings.h"
#include "rendertheme/Area.h"
#include "rendertheme/RenderDefs.h"

namespace MapRenderTheme {

const std::string AreaBuilder::SRC = "src";
const std::string AreaBuilder::IMG_W = "w";
const std::string AreaBuilder::SYMBOL_WIDTH = "symbol-width";
const std::string AreaBuilder::IMG_H = "h";
const std::string AreaBuilder::SYMBOL_HEIGHT = "symbol-height";
const std::string AreaBuilder::SYMBOL_SCALING = "symbol-scaling";
const std::string AreaBuilder::FILL = "fill";
const std::string AreaBuilder::STROKE = "stroke";
const std::string AreaBuilder::STROKE_WIDTH = "stroke-width";

AreaBuilder::AreaBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                         const AttributeList& attributes, int drawingLevel, const std::string& relativePathPrefix)
    : level(drawingLevel)
{
    fill = graphicAdapter.getPaint();
    fill->setColor(graphicAdapter.getColor(GraphicAdapter::BLACK));
    fill->setStyle(RenderDefs::Style::FILL);
    fill->setStrokeCap(RenderDefs::Cap::ROUND);

    stroke = graphicAdapter.getPaint();
    stroke->setColor(graphicAdapter.getColor(GraphicAdapter::TRANSPARENT));
    stroke->setStyle(RenderDefs::Style::STROKE);
    stroke->setStrokeCap(RenderDefs::Cap::ROUND);

    extractValues(graphicAdapter, elementName, attributes, relativePathPrefix);
}

void AreaBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                const AttributeList& attributes, const std::string& relativePathPrefix)
{
    // Runs before ScalingMap is used by readPictureSize.
    RenderDefs::initMaps();
    auto properties = std::make_shared<BitmapProperties>();
    // For example, scale factor 2 and user factor 1.5 turn stroke-width 2 into 6 pixels.
    const float scale = MapCore::MapSettings::getScaleFactor() * MapCore::MapSettings::getUserScaleFactor();

    // Unknown attributes are skipped. A repeated attribute overwrites the earlier value.
    for (const auto& [name, value] : attributes) {
        if (name == SRC) {
            properties->src = value;
        } else if (readPictureSize(name, value, *properties)) {
            continue;
        } else if (name == FILL) {
            fill->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE) {
            stroke->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE_WIDTH) {
            strokeWidth = XmlUtils::parseNonNegativeFloat(name, value) * scale;
        }
    }

    // Without src, imageMissing stays false and the fill remains a plain colour.
    if (!properties->src.empty()) {
        std::shared_ptr<Bitmap> pattern = XmlUtils::createBitmap(graphicAdapter, relativePathPrefix, properties);
        // Without its pattern the fill would be the default opaque black.
        imageMissing = !pattern;
        // The shader is set even when the pattern is empty, but imageMissing then keeps Area from
        // drawing.
        fill->setBitmapShader(std::move(pattern));
    }
}

bool AreaBuilder::readPictureSize(const std::string& name, const std::string& value, BitmapProperties& properties)
{
    if (name == IMG_W || name == SYMBOL_WIDTH) {
        // A size that is not positive means "the image's own size".
        const int width = XmlUtils::parsePlainInteger(value);
        properties.width = width > 0 ? static_cast<float>(width) : 0.0f;
    } else if (name == IMG_H || name == SYMBOL_HEIGHT) {
        const int height = XmlUtils::parsePlainInteger(value);
        properties.height = height > 0 ? static_cast<float>(height) : 0.0f;
    } else if (name == SYMBOL_SCALING) {
        // scalingGiven is set whatever the lookup yields, so naming a scaling at all counts as
        // giving one.
        XmlUtils::lookupName(RenderDefs::ScalingMap, value, properties.scaling);
        properties.scalingGiven = true;
    } else {
        return false;
    }
    return true;
}

std::shared_ptr<Area> AreaBuilder::build() const
{
    // The Area copies the paint pointers, so builder and area share the same paint objects.
    return std::make_shared<Area>(*this);
}

} // namespace MapRenderTheme
