#pragma once

#include "canvas/ImageFormatInterface.h"

#include <cstddef>

// PNG files and bytes through LodePNG, without the GUI toolkit; zlib inflates for it.
// Pictures come at their natural size (requested sizes are ignored); saved files are
// always opaque.
class PngFileReader : public ImageFormatInterface {
public:
    PngFileReader() = default;
    ~PngFileReader() override = default;

    // Not supported: false.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                     unsigned char* target, int requestedWidth,
                                     int requestedHeight) override;
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width,
                                       int& height, unsigned char* target, int requestedWidth,
                                       int requestedHeight) override;
    // quality and format are not used.
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height,
                    int quality, const char* format) override;

private:
    static unsigned char* decode(const unsigned char* data, std::size_t length, int& width,
                                 int& height, unsigned char* target);
};
