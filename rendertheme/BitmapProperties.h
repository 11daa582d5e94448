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
    // 0 means "not given".
    float width = 0.0f;
    float height = 0.0f;
    // Set by the decoder when the source is an SVG file.
    bool isSvg = false;
    RenderDefs::Scaling scaling = RenderDefs::Scaling::DEFAULT;
    // Whether the theme named a "symbol-scaling" for the image; without one, a width or
    // height above 0 alone sizes it.
    bool scalingGiven = false;
    // Set by the decoder when it gave no image, or gave it smaller than asked: why, in a
    // few words for the theme's author. Empty otherwise.
    std::string decodeIssue;
};

} // namespace MapRenderTheme
