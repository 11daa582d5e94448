/*
 * Declares the builder for a circle instruction: the constructor and extractValues take a theme
 * element's attributes, and build() makes a Circle from the builder's fields. Until attributes say
 * otherwise, the radius is 0 and unscaled and the stroke width is 1.
 */
#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Circle;

// Reads a "circle" element: a circle at a point of interest.
class CircleBuilder {
public:
    static const std::string RADIUS;
    static const std::string SCALE_RADIUS;
    static const std::string FILL;
    static const std::string STROKE;
    static const std::string STROKE_WIDTH;

    CircleBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes,
                  int level);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);
    // Const, so building leaves the builder's values in place.
    std::shared_ptr<Circle> build() const;

    std::shared_ptr<Paint> fill;
    int level;
    float radius = 0.0f;
    bool scaleRadius = false;
    std::shared_ptr<Paint> stroke;
    float strokeWidth = 1.0f;
};

} // namespace MapRenderTheme
