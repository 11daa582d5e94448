#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderInstruction.h"

#include <memory>

namespace MapRenderTheme {

class LineBuilder;

// Strokes a way's line.
class Line : public RenderInstruction {
public:
    explicit Line(const LineBuilder& builder);
    ~Line() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    int level;
    std::shared_ptr<Paint> stroke;
    // Line width at stroke scale 1.
    float strokeWidth;
    // Its pattern image is missing: nothing is drawn for it.
    bool imageMissing;
};

} // namespace MapRenderTheme
