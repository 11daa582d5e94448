#pragma once

// Resizes pixel buffers for the bitmap loaders (static slot of MapGenerator::AGGBitmap).
class ImageScalerInterface {
public:
    virtual ~ImageScalerInterface() = default;

    // Scales the source (sourceWidth x sourceHeight pixels of bytesPerPixel bytes) to
    // targetWidth x targetHeight. Returns the source pointer itself when the sizes are
    // equal; otherwise the target buffer, or a new calloc'ed one (released with free)
    // when target is nullptr. Returns nullptr when the sizes are not usable or memory
    // runs out.
    virtual unsigned char* scaleImage(unsigned char* source, int sourceWidth,
                                      int sourceHeight, int bytesPerPixel,
                                      int sourceStride, int targetWidth, int targetHeight,
                                      unsigned char* target) = 0;
};
