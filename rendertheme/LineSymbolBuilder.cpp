/*
 * Reads a lineSymbol element into bitmap properties and placement flags and decodes the image
 * named by src; build() then hands all of it to a LineSymbol. Attributes are read in order, so a
 * later duplicate wins.
 */
#include "rendertheme/LineSymbolBuilder.h"

#include "core/MapSettings.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/RenderDefs.h"

namespace MapRenderTheme {

const std::string LineSymbolBuilder::SRC = "src";
const std::string LineSymbolBuilder::IMG_W = "w";
const std::string LineSymbolBuilder::SYMBOL_WIDTH = "symbol-width";
const std::string LineSymbolBuilder::IMG_H = "h";
const std::string LineSymbolBuilder::SYMBOL_HEIGHT = "symbol-height";
const std::string LineSymbolBuilder::SYMBOL_SCALING = "symbol-scaling";
const std::string LineSymbolBuilder::SCALE = "scale";
const std::string LineSymbolBuilder::SCALE_ICON_SIZE = "scale-icon-size";
const std::string LineSymbolBuilder::ALIGN_CENTER = "align-center";
const std::string LineSymbolBuilder::REPEAT = "repeat";
const std::string LineSymbolBuilder::REPEAT_GAP = "repeat-gap";

LineSymbolBuilder::LineSymbolBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                                     const AttributeList& attributes, const std::string& relativePathPrefix)
    : bitmapProperties(std::make_shared<BitmapProperties>())
{
    extractValues(graphicAdapter, elementName, attributes, relativePathPrefix);
}

void LineSymbolBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                      const AttributeList& attributes, const std::string& relativePathPrefix)
{
    // Filled before ScalingMap is looked up below.
    RenderDefs::initMaps();
    // Device scale times the user's scale; only repeat-gap uses it.
    const float scale = MapCore::MapSettings::getScaleFactor() * MapCore::MapSettings::getUserScaleFactor();

    for (const auto& [name, value] : attributes) {
        if (name == SRC) {
            bitmapProperties->src = value;
        } else if (name == IMG_W || name == SYMBOL_WIDTH) {
            // A size that is not positive means "the image's own size".
            const int width = XmlUtils::parseInteger(name, value);
            // For example, a width of -5 and a width of 0 both store 0.
            bitmapProperties->width = width > 0 ? static_cast<float>(width) : 0.0f;
        } else if (name == IMG_H || name == SYMBOL_HEIGHT) {
            const int height = XmlUtils::parseInteger(name, value);
            bitmapProperties->height = height > 0 ? static_cast<float>(height) : 0.0f;
        } else if (name == SYMBOL_SCALING) {
            // An unknown name leaves the scaling as it was, but the scaling still counts as given.
            XmlUtils::lookupName(RenderDefs::ScalingMap, value, bitmapProperties->scaling);
            bitmapProperties->scalingGiven = true;
        } else if (name == SCALE) {
            // Unlike repeat-gap, this is not multiplied by the device scale.
            bitmapProperties->scale = XmlUtils::parseNonNegativeFloat(name, value);
        } else if (name == SCALE_ICON_SIZE) {
            // A factor of 1, so these sizes are stored as written.
            XmlUtils::parseFloatArray(name, value, bitmapProperties->scaleIconSize, 1.0f);
        } else if (name == ALIGN_CENTER) {
            // Only the text true, in any letter case, turns centring on; anything else turns it
            // off.
            alignCenter = XmlUtils::toLowerAscii(value) == "true";
        } else if (name == REPEAT) {
            repeat = XmlUtils::parseBoolean(name, value);
        } else if (name == REPEAT_GAP) {
            // In pixels after scaling: a gap of 200 at a combined scale of 2 becomes 400.
            repeatGap = XmlUtils::parseFloat(name, value) * scale;
        }
    }

    // Without src the bitmap stays empty.
    if (!bitmapProperties->src.empty())
        bitmap = XmlUtils::createBitmap(graphicAdapter, relativePathPrefix, bitmapProperties);
}

std::shared_ptr<LineSymbol> LineSymbolBuilder::build() const
{
    // The LineSymbol shares the builder's bitmap and properties objects.
    return std::make_shared<LineSymbol>(*this);
}

} // namespace MapRenderTheme
