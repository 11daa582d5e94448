#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/RenderInstruction.h"

#include <memory>

namespace MapRenderTheme {

class LineSymbolBuilder;

// An image placed along a way, once or repeatedly.
class LineSymbol : public RenderInstruction {
public:
    explicit LineSymbol(const LineSymbolBuilder& builder);
    ~LineSymbol() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    // Centre each image on its position instead of placing its corner there.
    bool alignCenter;
    std::shared_ptr<Bitmap> bitmap;
    bool repeat;
    std::shared_ptr<BitmapProperties> bitmapProperties;
    // Pixels between repeated images; the renderer's default applies when not above 0.
    float repeatGap;
};

} // namespace MapRenderTheme
