#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderInstruction.h"
#include "rendertheme/TextKey.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

class PathTextBuilder;

// A name written along a way, showing one tag's value.
class PathText : public RenderInstruction {
public:
    explicit PathText(const PathTextBuilder& builder);
    ~PathText() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    std::shared_ptr<Paint> fill;
    // Text size at text scale 1.
    float fontSize;
    // Width of the text's halo (the stroke paint's) before it is bounded.
    float haloWidth = 0.0f;
    std::shared_ptr<Paint> stroke;
    std::shared_ptr<TextKey> textKey;
    float dx;
    float dy;
    bool upperCase;
    std::vector<float> scaleFontSize;
    std::shared_ptr<Paint> bgRectFill;
    std::shared_ptr<Paint> bgRectStroke;
    float bgRectOver;
    float bgRectRounded;
};

} // namespace MapRenderTheme
