#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Line;

// Reads a "line" element: a way's line, optionally dashed or drawn with a pattern.
class LineBuilder {
public:
    static const std::string SRC;
    static const std::string STROKE;
    static const std::string STROKE_WIDTH;
    static const std::string STROKE_DASHARRAY;
    static const std::string STROKE_LINECAP;

    LineBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes,
                int level, const std::string& relativePathPrefix);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes, const std::string& relativePathPrefix);
    std::shared_ptr<Line> build() const;

    int level;
    std::shared_ptr<Paint> stroke;
    float strokeWidth = 1.0f;
    // The pattern image named by "src" could not be had: the instruction draws nothing.
    bool imageMissing = false;
};

} // namespace MapRenderTheme
