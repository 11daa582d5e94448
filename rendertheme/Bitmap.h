#pragma once

#include "rendertheme/BitmapProperties.h"

#include <utility>

namespace MapRenderTheme {

// A decoded pixel image. Pixels are rows of getBpp() bytes per pixel, top row first,
// each row exactly width * bpp bytes long.
class Bitmap {
public:
    virtual ~Bitmap() = default;

    // The bitmap is no longer to be drawn; memory may be freed only with the object.
    virtual void destroy() = 0;
    virtual int getHeight() const = 0;
    virtual unsigned char* getPixels() = 0;
    virtual int getWidth() const = 0;
    virtual int getBpp() const { return 4; }
    virtual void setBitmapProperties(BitmapProperties properties) { bitmapProperties = std::move(properties); }

    BitmapProperties bitmapProperties;
};

} // namespace MapRenderTheme
