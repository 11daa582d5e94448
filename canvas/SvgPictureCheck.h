#pragma once

#include <string>

// The pictures inside an SVG symbol, checked before Qt's SVG renderer sees the document.
// Qt decodes every <image> of a document while it loads it, whatever size the picture
// declares and before anyone can ask for the document's size: a picture of 389 KB that
// declares 20000 x 20000 pixels costs 400 MB, and so does a symbol of 200 bytes that
// names such a picture or another SVG document of that size beside it. A symbol's
// pictures therefore pass the checks of a theme's raster pictures first.
class SvgPictureCheck {
public:
    // Empty when every picture inside the SVG document at `path` may be handed to Qt's
    // SVG renderer; otherwise why not, in a few words naming the picture (such as
    // "picture 2 inside it, data: PNG, larger than 4096 pixels a side"). A path that is
    // not a regular file is refused without being opened.
    static std::string refusal(const std::string& path);
};
