/*
 * Reads a symbol element's attributes into the builder's fields and bitmap properties, then loads
 * the image once all attributes are known. build wraps the result in a Symbol that copies those
 * fields, so the Symbol shares the same bitmap and properties objects.
 */
#include "rendertheme/SymbolBuilder.h"

#include "core/MapSettings.h"
#include "rendertheme/RenderDefs.h"
#include "rendertheme/Symbol.h"

namespace MapRenderTheme {

const std::string SymbolBuilder::SRC = "src";
const std::string SymbolBuilder::IMG_W = "w";
const std::string SymbolBuilder::SYMBOL_WIDTH = "symbol-width";
const std::string SymbolBuilder::IMG_H = "h";
const std::string SymbolBuilder::SYMBOL_HEIGHT = "symbol-height";
const std::string SymbolBuilder::SYMBOL_SCALING = "symbol-scaling";
const std::string SymbolBuilder::SCALE = "scale";
const std::string SymbolBuilder::SCALE_ICON_SIZE = "scale-icon-size";
const std::string SymbolBuilder::PRIORITY = "priority";
const std::string SymbolBuilder::FORCE_DRAW = "force-draw";

SymbolBuilder::SymbolBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                             const AttributeList& attributes, const std::string& relativePathPrefix)
    : bitmapProperties(std::make_shared<BitmapProperties>())
{
    extractValues(graphicAdapter, elementName, attributes, relativePathPrefix);
}

void SymbolBuilder::extractValues(GraphicAdapter& graphicAdapter, const std::string& /*elementName*/,
                                  const AttributeList& attributes, const std::string& relativePathPrefix)
{
    // Fills the lookup tables, ScalingMap among them, before the loop reads them.
    RenderDefs::initMaps();
    const float userScale = MapCore::MapSettings::getUserScaleFactor();

    for (const auto& [name, value] : attributes) {
        if (name == SRC) {
            bitmapProperties->src = value;
        } else if (name == IMG_W || name == SYMBOL_WIDTH) {
            // A size that is not positive means "the image's own size".
            const int width = XmlUtils::parseInteger(name, value);
            // Example: w=20 at user scale 1.5 gives 30. "w" and "symbol-width" write the same
            // field, so the later one in the list wins.
            bitmapProperties->width = width > 0 ? static_cast<float>(width) * userScale : 0.0f;
        } else if (name == IMG_H || name == SYMBOL_HEIGHT) {
            const int height = XmlUtils::parseInteger(name, value);
            bitmapProperties->height = height > 0 ? static_cast<float>(height) * userScale : 0.0f;
        } else if (name == SYMBOL_SCALING) {
            XmlUtils::lookupName(RenderDefs::ScalingMap, value, bitmapProperties->scaling);
            // Set whenever the attribute appears, so a given scaling can be told apart from the
            // default.
            bitmapProperties->scalingGiven = true;
        } else if (name == SCALE) {
            bitmapProperties->scale = XmlUtils::parseNonNegativeFloat(name, value);
        } else if (name == SCALE_ICON_SIZE) {
            XmlUtils::parseFloatArray(name, value, bitmapProperties->scaleIconSize, 1.0f);
        } else if (name == PRIORITY) {
            priority = XmlUtils::parseInteger(name, value);
        } else if (name == FORCE_DRAW) {
            forceDraw = XmlUtils::parseBoolean(name, value);
        }
    }

    // Loading waits until the loop ends, so sizes and scaling given after src still apply; without
    // src the bitmap stays empty.
    if (!bitmapProperties->src.empty())
        bitmap = XmlUtils::createBitmap(graphicAdapter, relativePathPrefix, bitmapProperties);
}

std::shared_ptr<Symbol> SymbolBuilder::build() const
{
    // Each call makes a new Symbol, but every one of them shares this builder's bitmap and
    // properties objects.
    return std::make_shared<Symbol>(*this);
}

} // namespace MapRenderTheme
