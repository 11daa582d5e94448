#pragma once

#include "canvas/ImageFormatInterface.h"

#include <cstddef>

// JPEG files and bytes through libjpeg, without the GUI toolkit. Pictures come at their
// natural size with alpha 255 (requested sizes are ignored); grey pictures come as grey
// colour pixels. Files are written with 2 x 2 chroma subsampling at the given quality.
// libjpeg's errors end the operation with a false or empty result; its warnings are
// not shown.
class JpgFileReader : public ImageFormatInterface {
public:
    JpgFileReader() = default;
    ~JpgFileReader() override = default;

    // Not supported: false.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                     unsigned char* target, int requestedWidth,
                                     int requestedHeight) override;
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width,
                                       int& height, unsigned char* target, int requestedWidth,
                                       int requestedHeight) override;
    // quality: 1..100 (values outside are clamped); format is not used.
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height,
                    int quality, const char* format) override;

private:
    static unsigned char* decode(const unsigned char* data, std::size_t length, int& width,
                                 int& height, unsigned char* target);
};
