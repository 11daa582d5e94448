#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderInstruction.h"

#include <memory>

namespace MapRenderTheme {

class CircleBuilder;

// A circle at a point of interest. With scaleRadius its radius and outline follow the
// zoom-dependent stroke scaling; without, they stay as built.
class Circle : public RenderInstruction {
public:
    explicit Circle(const CircleBuilder& builder);
    ~Circle() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    std::shared_ptr<Paint> fill;
    int level;
    // Radius at stroke scale 1.
    float radius;
    // The radius handed to the renderer.
    float renderRadius;
    bool scaleRadius;
    std::shared_ptr<Paint> stroke;
    float strokeWidth;
};

} // namespace MapRenderTheme
