#pragma once

// A codec that the bitmap loaders call through a static slot of MapGenerator::AGGBitmap.
//
// Pixel buffers hold width x height pixels of 4 bytes in the memory order blue, green,
// red, alpha (not premultiplied), rows top-down, each row exactly width x 4 bytes.
// A load either fills the target buffer the caller passes (which must hold at least
// width x height x 4 bytes of the resulting size) or, given none, returns a new
// zero-filled buffer from calloc that the caller releases with free.
class ImageFormatInterface {
public:
    virtual ~ImageFormatInterface() = default;

    // The size of the image at the path without decoding it; false when unknown.
    virtual bool getImageDimensions(const char* path, int& width, int& height) = 0;

    // A requested width and height both above 0 ask for the picture at exactly that size;
    // otherwise it comes at its natural size. width and height receive the size of the
    // returned pixels. Returns nullptr on failure.
    virtual unsigned char* loadImageFromFile(const char* path, int& width, int& height,
                                             unsigned char* target, int requestedWidth,
                                             int requestedHeight) = 0;
    virtual unsigned char* loadImageFromMemory(const unsigned char* data, int length,
                                               int& width, int& height, unsigned char* target,
                                               int requestedWidth, int requestedHeight) = 0;

    // format is a name such as "png" or "jpg"; quality is the encoder's 0..100 scale.
    virtual bool saveToFile(const char* path, const unsigned char* pixels, int width,
                            int height, int quality, const char* format) = 0;
    // Lets go of what a codec keeps from one call for the next (a parsed document).
    virtual void releaseDocument() {}
};
