#pragma once

#include "rendertheme/Bitmap.h"

#include <memory>

namespace MapGenerator {

class SymbolContainer;

// What is needed to draw a symbol again on a neighbouring tile.
class DependencySymbol {
public:
    explicit DependencySymbol(const SymbolContainer& symbol);

    int width() const { return bitmap ? bitmap->getWidth() : 0; }
    int height() const { return bitmap ? bitmap->getHeight() : 0; }

    std::shared_ptr<MapRenderTheme::Bitmap> bitmap;
    bool forceDraw;
    int priority;
};

} // namespace MapGenerator
