#pragma once

#include "core/Point.h"
#include "rendertheme/Bitmap.h"

#include <memory>

namespace MapGenerator {

// A symbol bitmap at a point of the tile.
class SymbolContainer {
public:
    // Empty: no bitmap, at (0, 0); filled by init.
    SymbolContainer() = default;

    void init(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap, const MapCore::Point& point,
              bool alignCenter, float rotation, bool forceDraw, int priority);

    // Higher priority first.
    static bool SymbolContainerComparator(const std::shared_ptr<SymbolContainer>& a,
                                          const std::shared_ptr<SymbolContainer>& b);

    // Bitmap size in pixels; 0 without a bitmap.
    int bitmapWidth() const { return bitmap ? bitmap->getWidth() : 0; }
    int bitmapHeight() const { return bitmap ? bitmap->getHeight() : 0; }

    // Drawn centred on point when set, otherwise point is the bitmap's top-left corner.
    bool alignCenter = false;
    MapCore::Point point;
    // Degrees, clockwise.
    float rotation = 0.0f;
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap;
    bool forceDraw = false;
    int priority = 0;
};

} // namespace MapGenerator
