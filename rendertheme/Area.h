#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderInstruction.h"

#include <memory>

namespace MapRenderTheme {

class AreaBuilder;

// Fills and outlines a way's polygon.
class Area : public RenderInstruction {
public:
    explicit Area(const AreaBuilder& builder);
    ~Area() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    std::shared_ptr<Paint> fill;
    int level;
    std::shared_ptr<Paint> stroke;
    // Outline width at stroke scale 1.
    float strokeWidth;
    // Its pattern image is missing: nothing is drawn for it.
    bool imageMissing;
};

} // namespace MapRenderTheme
