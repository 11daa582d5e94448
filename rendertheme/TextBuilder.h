#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"
#include "rendertheme/RenderDefs.h"
#include "rendertheme/TextKey.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

// What the text elements ("caption" and "pathText") share: the text key, the font, the
// fill and halo paints and the optional background box.
class TextBuilder {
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

    std::shared_ptr<Paint> fill;
    float fontSize = 10.0f;
    std::shared_ptr<Paint> stroke;
    std::shared_ptr<TextKey> textKey;
    float dx = 0.0f;
    float dy = 0.0f;
    bool upperCase = false;
    std::vector<float> scaleFontSize;
    std::shared_ptr<Paint> bgRectFill;
    std::shared_ptr<Paint> bgRectStroke;
    float bgRectOver = 0.0f;
    float bgRectRounded = 0.0f;

protected:
    TextBuilder(GraphicAdapter& graphicAdapter, RenderDefs::Align align);

    // Reads every attribute of the list: the shared ones here, the rest through
    // extractOwnValue of the element's builder. Then sets the typeface.
    void extractTextValues(GraphicAdapter& graphicAdapter, const AttributeList& attributes);
    virtual void extractOwnValue(const std::string& name, const std::string& value);

public:
    virtual ~TextBuilder() = default;
};

} // namespace MapRenderTheme
