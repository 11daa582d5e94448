#pragma once

#include "canvas/ImageFormatInterface.h"

// An image codec that decodes nothing and counts every call, so that a test can show that
// no codec was reached.
class CountingCodec : public ImageFormatInterface {
public:
    bool getImageDimensions(const char* path, int& width, int& height) override;
    unsigned char* loadImageFromFile(const char* path, int& width, int& height, unsigned char* target,
                                     int requestedWidth, int requestedHeight) override;
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width, int& height,
                                       unsigned char* target, int requestedWidth, int requestedHeight) override;
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height, int quality,
                    const char* format) override;

    int calls = 0;
};
