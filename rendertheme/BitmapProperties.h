#pragma once

#include "rendertheme/RenderDefs.h"

#include <string>
#include <vector>

namespace MapRenderTheme {

// Describes one image to be decoded: where it comes from and how to size it.
class BitmapProperties {
public:
    BitmapProperties() = default;
    ~BitmapProperties() = default;

    // Image file path; a Qt resource path begins with ':'.
    std::string src;
    // Values of the theme's "scale-icon-size" attribute; decoding does not use them.
    std::vector<float> scaleIconSize;
    // Extra size factor for DEFAULT scaling (applied when above 0).
    float scale = 1.0f;
    // Target size in pixels for SIZE scaling, or percent of the image's own size for PERCENT.
    float width = 0.0f;
    float height = 0.0f;
    // Set by the decoder when the source is an SVG file.
    bool isSvg = false;
    RenderDefs::Scaling scaling = RenderDefs::Scaling::DEFAULT;
};

} // namespace MapRenderTheme
