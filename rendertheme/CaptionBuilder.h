#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"
#include "rendertheme/TextKey.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

class Caption;

// Reads a "caption" element: a label at a point of interest or in the middle of an area.
class CaptionBuilder {
public:
    static const std::string K;
    static const std::string FONT_FAMILY;
    static const std::string FONT_STYLE;
    static const std::string FONT_SIZE;
    static const std::string FILL;
    static const std::string STROKE;
    static const std::string STROKE_WIDTH;
    static const std::string DX;
    static const std::string DY;
    static const std::string UPPER_CASE;
    static const std::string SCALE_FONT_SIZE;
    static const std::string BG_RECT_FILL;
    static const std::string BG_RECT_STROKE;
    static const std::string BG_RECT_STROKE_WIDTH;
    static const std::string BG_RECT_OVER;
    static const std::string BG_RECT_ROUNDED;
    static const std::string PRIORITY;
    static const std::string FORCE_DRAW;

    CaptionBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);
    std::shared_ptr<Caption> build() const;

    float dy = 0.0f;
    std::shared_ptr<Paint> fill;
    float fontSize = 10.0f;
    std::shared_ptr<Paint> stroke;
    std::shared_ptr<TextKey> textKey;
    float dx = 0.0f;
    bool upperCase = false;
    std::vector<float> scaleFontSize;
    std::shared_ptr<Paint> bgRectFill;
    std::shared_ptr<Paint> bgRectStroke;
    float bgRectOver = 0.0f;
    float bgRectRounded = 0.0f;
    bool forceDraw = false;
    int priority = -1;
};

} // namespace MapRenderTheme
