#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Area;

// Reads an "area" element: a filled and outlined polygon, optionally with a pattern.
class AreaBuilder {
public:
    static const std::string SRC;
    static const std::string IMG_W;
    static const std::string SYMBOL_WIDTH;
    static const std::string IMG_H;
    static const std::string SYMBOL_HEIGHT;
    static const std::string SYMBOL_SCALING;
    static const std::string FILL;
    static const std::string STROKE;
    static const std::string STROKE_WIDTH;

    AreaBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes,
                int level, const std::string& relativePathPrefix);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes, const std::string& relativePathPrefix);
    std::shared_ptr<Area> build() const;
    // Reads a size or scaling attribute of a pattern's picture ("w", "symbol-width", "h",
    // "symbol-height" as plain integers, "symbol-scaling") into the properties; false for
    // any other attribute. Lines read their pattern's the same way.
    static bool readPictureSize(const std::string& name, const std::string& value, BitmapProperties& properties);

    std::shared_ptr<Paint> fill;
    int level;
    std::shared_ptr<Paint> stroke;
    float strokeWidth = 1.0f;
    // The pattern image named by "src" could not be had: the instruction draws nothing.
    bool imageMissing = false;
};

} // namespace MapRenderTheme
