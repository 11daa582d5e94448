#pragma once

#include "rendertheme/TextBuilder.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class PathText;

// Reads a "pathText" element: a name written along a way.
class PathTextBuilder : public TextBuilder {
public:
    PathTextBuilder(GraphicAdapter& graphicAdapter, const std::string& elementName, const AttributeList& attributes);

    void extractValues(GraphicAdapter& graphicAdapter, const std::string& elementName,
                       const AttributeList& attributes);
    std::shared_ptr<PathText> build() const;
};

} // namespace MapRenderTheme
