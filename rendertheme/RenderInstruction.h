#pragma once

#include "core/Tag.h"
#include "rendertheme/RenderCallback.h"

#include <vector>

namespace MapRenderTheme {

// One drawing instruction of a theme. Held as shared pointers to the concrete class.
class RenderInstruction {
public:
    virtual ~RenderInstruction() = default;

    // Releases the paints and bitmaps the instruction holds; called when the theme is discarded.
    virtual void destroy() = 0;
    // The instruction applies to a point of interest / way with these tags. The tag list
    // is not kept.
    virtual void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) = 0;
    virtual void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) = 0;
    // Set stroke widths (and radii) / text sizes to the base values times the factor;
    // repeated calls do not accumulate.
    virtual void scaleStrokeWidth(float scaleFactor) = 0;
    virtual void scaleTextSize(float scaleFactor) = 0;
};

} // namespace MapRenderTheme
