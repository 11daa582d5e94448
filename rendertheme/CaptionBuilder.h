#pragma once

#include "rendertheme/TextBuilder.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Caption;

// Reads a "caption" element: a label at a point of interest or in the middle of an area.
class CaptionBuilder : public TextBuilder {
public:
    static const std::string PRIORITY;
    static const std::string FORCE_DRAW;

    CaptionBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);
    std::shared_ptr<Caption> build() const;

    bool forceDraw = false;
    int priority = -1;

protected:
    void extractOwnValue(const std::string& name, const std::string& value) override;
};

} // namespace MapRenderTheme
