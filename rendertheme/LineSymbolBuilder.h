/*
 * Declares the builder for line symbols: the constructor reads the element's attributes through
 * extractValues, and build() makes a LineSymbol from the public fields, which hold their defaults
 * until attributes replace them.
 */
#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class LineSymbol;

// Reads a "lineSymbol" element: an image placed, once or repeatedly, along a way.
class LineSymbolBuilder {
public:
    static const std::string SRC;
    static const std::string IMG_W;
    static const std::string SYMBOL_WIDTH;
    static const std::string IMG_H;
    static const std::string SYMBOL_HEIGHT;
    static const std::string SYMBOL_SCALING;
    static const std::string SCALE;
    static const std::string SCALE_ICON_SIZE;
    static const std::string ALIGN_CENTER;
    static const std::string REPEAT;
    static const std::string REPEAT_GAP;

    LineSymbolBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                      const AttributeList& attributes, const std::string& relativePathPrefix);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes, const std::string& relativePathPrefix);
    std::shared_ptr<LineSymbol> build() const;

    bool alignCenter = false;
    std::shared_ptr<Bitmap> bitmap;
    bool repeat = false;
    // Always set by the constructor; build() passes on the same object, so later changes to it
    // show in the built symbol.
    std::shared_ptr<BitmapProperties> bitmapProperties;
    // Already multiplied by the device and user scale.
    float repeatGap = 0.0f;
};

} // namespace MapRenderTheme
