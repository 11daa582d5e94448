#pragma once

#include "canvas/ImageFormatInterface.h"

#include <QSvgRenderer>

#include <memory>
#include <string>

// SVG documents rendered through Qt's SVG renderer. Keeps the document that the size was
// asked of until its pixels are made, so that one symbol is parsed once, and no longer: a
// document holds every picture inside it decoded, which may be far more than the symbol.
// Not for use by two threads at the same time.
class QtSVGProcessor : public ImageFormatInterface {
public:
    QtSVGProcessor();
    ~QtSVGProcessor() override;

    // The document's own size.
    bool getImageDimensions(const char* path, int& width, int& height) override;
    // Renders the whole document stretched to the requested size (or its own size), then
    // lets the document go.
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
    // Lets the document kept since its size was asked go, for a symbol whose pixels are
    // not made after all.
    void releaseDocument() override;

private:
    bool loadDocument(const char* path);

    std::unique_ptr<QSvgRenderer> m_renderer;
    std::string m_path;
};
