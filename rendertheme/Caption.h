#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderInstruction.h"
#include "rendertheme/TextKey.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

class CaptionBuilder;

// A label at a point of interest, or in the middle of an area, showing one tag's value.
class Caption : public RenderInstruction {
public:
    explicit Caption(const CaptionBuilder& builder);
    ~Caption() override;

    void destroy() override;
    void renderNode(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void renderWay(RenderCallback& callback, const std::vector<MapCore::Tag>& tags) override;
    void scaleStrokeWidth(float scaleFactor) override;
    void scaleTextSize(float scaleFactor) override;

    // Offset of a point label from its point, in pixels.
    float dy;
    std::shared_ptr<Paint> fill;
    // Text size at text scale 1.
    float fontSize;
    // Width of the text's halo (the stroke paint's) before it is bounded.
    float haloWidth = 0.0f;
    std::shared_ptr<Paint> stroke;
    std::shared_ptr<TextKey> textKey;
    float dx;
    bool upperCase;
    std::vector<float> scaleFontSize;
    // Box behind the label; each is empty unless the theme asks for it.
    std::shared_ptr<Paint> bgRectFill;
    std::shared_ptr<Paint> bgRectStroke;
    float bgRectOver;
    float bgRectRounded;
    bool forceDraw;
    // Higher priorities are placed first.
    int priority;
};

} // namespace MapRenderTheme
