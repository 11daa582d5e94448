#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/Paint.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapRenderTheme {

// Makes paints, decodes bitmaps and reads colours for the theme.
class GraphicAdapter {
public:
    enum Color : int32_t { BLACK = 0, CYAN = 1, TRANSPARENT = 2, WHITE = 3 };

    virtual ~GraphicAdapter() = default;

    // Empty result when the image cannot be read. May set isSvg in the properties.
    virtual std::shared_ptr<Bitmap> decodeStream(const std::shared_ptr<BitmapProperties>& properties,
                                                 bool scaleFactor) = 0;
    virtual int getColor(Color color) = 0;
    // A new, independent paint on every call.
    virtual std::shared_ptr<Paint> getPaint() = 0;
    virtual int parseColor(const std::string& colorText) = 0;
};

} // namespace MapRenderTheme
