#pragma once

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

// Pictures written by the tests themselves, and the Qt application some Qt image code
// needs (fonts in SVG documents, image plugins).
class ImageTestFiles {
public:
    // Creates the process's QGuiApplication once (offscreen under ctest).
    static void ensureGuiApplication();

    // A width x height picture with a distinct colour per pixel: red = 10 x, green = 10 y,
    // blue = 100, alpha 255 (values wrap above 255).
    static QImage gradientImage(int width, int height);
    static QImage filledImage(int width, int height, const QColor& colour);

    // Saves with Qt; returns the path as UTF-8.
    static std::string save(const QImage& image, const QString& path, const char* format,
                            int quality = 100);
    static std::string writeSvg(const QString& path, int width, int height,
                                const QString& fillColour);
    static std::string writeBytes(const QString& path, const std::vector<unsigned char>& bytes);

    // Encodes a picture in memory.
    static std::vector<unsigned char> encode(const QImage& image, const char* format,
                                             int quality = 100);

    // The start of a PNG stream whose (valid) header announces width x height, followed
    // by a little filler.
    static std::vector<unsigned char> pngHeader(uint32_t width, uint32_t height);
    // A JPEG whose frame header announces width x height over the data of a small picture.
    static std::vector<unsigned char> jpegHeader(uint16_t width, uint16_t height);

    // Reads back a file's bytes.
    static std::vector<unsigned char> readBytes(const std::string& path);
};
