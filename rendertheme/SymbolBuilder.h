/*
 * Declares the builder for a symbol element. It holds the attribute names it reads, the
 * constructor that reads them and loads the image, and the fields a Symbol is built from.
 */
#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Symbol;

// Reads a "symbol" element: an image at a point of interest or in the middle of an area.
class SymbolBuilder {
public:
    // Attribute names. IMG_W and SYMBOL_WIDTH are alternatives for one size, as are IMG_H and
    // SYMBOL_HEIGHT.
    static const std::string SRC;
    static const std::string IMG_W;
    static const std::string SYMBOL_WIDTH;
    static const std::string IMG_H;
    static const std::string SYMBOL_HEIGHT;
    static const std::string SYMBOL_SCALING;
    static const std::string SCALE;
    static const std::string SCALE_ICON_SIZE;
    static const std::string PRIORITY;
    static const std::string FORCE_DRAW;

    SymbolBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes,
                  const std::string& relativePathPrefix);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes, const std::string& relativePathPrefix);
    std::shared_ptr<Symbol> build() const;

    std::shared_ptr<Bitmap> bitmap;
    // Allocated by the constructor before any attribute is read.
    std::shared_ptr<BitmapProperties> bitmapProperties;
    bool forceDraw = false;
    // Stays -1 unless a priority attribute is given.
    int priority = -1;
};

} // namespace MapRenderTheme
