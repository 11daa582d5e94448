#pragma once

#include "canvas/ImageFormatInterface.h"

#include <QSvgRenderer>

#include <string>

// SVG documents rendered through Qt's SVG renderer. Keeps the last document loaded, so
// asking for the size and then the pixels of one symbol parses it once. Not for use by
// two threads at the same time.
class QtSVGProcessor : public ImageFormatInterface {
public:
    QtSVGProcessor();

    // The document's own size.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    // Renders the whole document stretched to the requested size (or its own size).
    unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                     unsigned char* target, int requestedWidth,
                                     int requestedHeight) override;
    // Not supported: returns nullptr.
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width,
                                       int& height, unsigned char* target, int requestedWidth,
                                       int requestedHeight) override;
    // Not supported: returns false.
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height,
                    int quality, const char* format) override;

private:
    bool loadDocument(const char* path);

    QSvgRenderer m_renderer;
    std::string m_path;
};
