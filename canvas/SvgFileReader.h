#pragma once

#include "canvas/ImageFormatInterface.h"

#include <memory>
#include <string>

class AGGSVGRenderer;

// SVG files drawn by the system's own SVG engine. Keeps the last document it opened and
// uses it again while the same path is asked for, until it is told to let the document go:
// measuring a symbol and then drawing it parses the file once. Not for two threads at
// once.
class SvgFileReader : public ImageFormatInterface {
public:
    SvgFileReader();
    ~SvgFileReader() override;

    // The document's size in whole pixels; false when it does not open or its size is
    // below 1 or beyond the image limits.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    // Draws the document at the requested size, or at its own size when either requested
    // value is below 1. Nothing (and an untouched or cleared target) when it can not be
    // drawn.
    unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                     unsigned char* target, int requestedWidth,
                                     int requestedHeight) override;
    // Not supported: nullptr and false.
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width,
                                       int& height, unsigned char* target, int requestedWidth,
                                       int requestedHeight) override;
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height,
                    int quality, const char* format) override;
    // Lets the document go with all its paths; the next request parses its file again.
    void releaseDocument() override;

private:
    bool loadDocument(const char* path);

    std::string m_path;
    std::unique_ptr<AGGSVGRenderer> m_renderer;
};
