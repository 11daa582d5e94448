#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/XmlUtils.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class RenderTheme;

// Reads the "rendertheme" root element and makes the empty theme.
class RenderThemeBuilder {
public:
    static const std::string XMLNS;
    static const std::string XMLNS_XSI;
    static const std::string XSI_SCHEMALOCATION;
    static const std::string VERSION;
    static const std::string MAP_BACKGROUND;
    static const std::string BASE_STROKE_WIDTH;
    static const std::string BASE_TEXT_SIZE;

    RenderThemeBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);
    // Whether the theme has the format version this system is written for. Themes of
    // other versions load all the same.
    bool validate(const std::string& elementName) const;
    std::shared_ptr<RenderTheme> build() const;

    int version = 1;
    float baseStrokeWidth = 1.0f;
    float baseTextSize = 1.0f;
    int mapBackground = 0;
};

} // namespace MapRenderTheme
