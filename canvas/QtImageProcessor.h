#pragma once

#include "canvas/ImageFormatInterface.h"

// PNG and JPEG (and whatever else Qt's image plugins read) through QImage. Paths are
// UTF-8; Qt resource paths (":/...") are read as well.
class QtImageProcessor : public ImageFormatInterface {
public:
    QtImageProcessor() = default;

    // Qt cannot tell the size without a reader per call; the loaders do not need it.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                     unsigned char* target, int requestedWidth,
                                     int requestedHeight) override;
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width,
                                       int& height, unsigned char* target, int requestedWidth,
                                       int requestedHeight) override;
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height,
                    int quality, const char* format) override;
};
