#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/RenderInstruction.h"

#include <memory>

namespace MapRenderTheme {

class SymbolBuilder;

// An image at a point of interest, or in the middle of an area.
class Symbol : public RenderInstruction {
public:
    explicit Symbol(const SymbolBuilder& builder);
    ~Symbol() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    // Empty when the element has no source or the image cannot be read.
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<BitmapProperties> bitmapProperties;
    bool forceDraw;
    // Higher priorities are placed first.
    int priority;
};

} // namespace MapRenderTheme
