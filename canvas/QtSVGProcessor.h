#pragma once

#include "canvas/ImageFormatInterface.h"

#include <QSvgRenderer>

#include <memory>
#include <string>

// SVG documents rendered through Qt's SVG renderer. Keeps the last document loaded until
// it is told to let it go, so that asking a symbol's size and then its pixels parses it
// once: a document holds every picture inside it decoded, which may be far more than the
// symbol. Not for use by two threads at the same time.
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
    // Lets the document go; the next request parses its file again.
    void releaseDocument() override;

private:
    bool loadDocument(const char* path);

    std::unique_ptr<QSvgRenderer> m_renderer;
    std::string m_path;
};
