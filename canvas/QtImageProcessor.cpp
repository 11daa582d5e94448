/*
 * Loads pictures through QImageReader in two checked steps: the size from the header must pass
 * ImageLimits before anything is decoded, and the decoded size must pass again. copyOut then
 * scales to a requested size if one is given, converts to ARGB32 and copies the rows tightly
 * packed into the caller's target or a new calloc buffer. Saving wraps the caller's pixels in a
 * QImage without copying and leaves the format choice to Qt.
 */
#include "canvas/QtImageProcessor.h"

#include "canvas/ImageLimits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace {

// Decodes only after the header has told a size within the limits, so a forged header
// cannot make Qt allocate a giant picture.
QImage readBounded(QImageReader& reader)
{
    // The file's content, not its suffix, chooses the plugin.
    reader.setDecideFormatFromContent(true);
    const QSize announced = reader.size();
    if (!announced.isValid() || !ImageLimits::sizeAllowed(announced.width(), announced.height())) {
        return QImage();
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QImage();
    }
    // The decoded picture can differ from the size its header gave, so it is checked again.
    if (!ImageLimits::sizeAllowed(image.width(), image.height())) {
        return QImage();
    }
    return image;
}

unsigned char* copyOut(QImage image, int& width, int& height, unsigned char* target,
                       int requestedWidth, int requestedHeight)
{
    if (image.isNull()) {
        return nullptr;
    }
    // Scales only when both requested sides are positive and differ from the picture. For example,
    // 1000 x 500 asked as 200 x 200 is stretched, because aspect is ignored.
    if (requestedWidth > 0 && requestedHeight > 0
        && (image.width() != requestedWidth || image.height() != requestedHeight)) {
        // Checked before scaled() allocates the new picture.
        if (!ImageLimits::sizeAllowed(requestedWidth, requestedHeight)) {
            return nullptr;
        }
        image = image.scaled(requestedWidth, requestedHeight, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        if (image.isNull()) {
            return nullptr;
        }
    }
    // One 32-bit 0xAARRGGBB value per pixel, not premultiplied, which is the layout the rows are
    // copied in.
    if (image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            return nullptr;
        }
    }
    const std::size_t total = ImageLimits::bufferSize(image.width(), image.height(), 4);
    if (total == 0) {
        return nullptr;
    }
    unsigned char* buffer = target;
    if (buffer == nullptr) {
        buffer = static_cast<unsigned char*>(std::calloc(total, 1));
        if (buffer == nullptr) {
            return nullptr;
        }
    }
    // Copied row by row so the buffer is packed at width x 4 bytes whatever QImage's bytesPerLine
    // is.
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(buffer + static_cast<std::size_t>(y) * rowBytes, image.constScanLine(y),
                    rowBytes);
    }
    width = image.width();
    height = image.height();
    return buffer;
}

} // namespace

bool QtImageProcessor::getImageDimensions(const char*, int&, int&)
{
    return false;
}

unsigned char* QtImageProcessor::loadImageFromFile(const char* path, int& width, int& height,
                                                   unsigned char* target, int requestedWidth,
                                                   int requestedHeight)
{
    if (path == nullptr) {
        return nullptr;
    }
    QImageReader reader(QString::fromUtf8(path));
    return copyOut(readBounded(reader), width, height, target, requestedWidth, requestedHeight);
}

unsigned char* QtImageProcessor::loadImageFromMemory(const unsigned char* data, int length,
                                                     int& width, int& height,
                                                     unsigned char* target, int requestedWidth,
                                                     int requestedHeight)
{
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    // Wraps the caller's bytes without copying; they stay valid while the reader uses them within
    // this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), length);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    QImageReader reader(&buffer);
    return copyOut(readBounded(reader), width, height, target, requestedWidth, requestedHeight);
}

bool QtImageProcessor::saveToFile(const char* path, const unsigned char* pixels, int width,
                                  int height, int quality, const char* format)
{
    if (path == nullptr || pixels == nullptr || ImageLimits::bufferSize(width, height, 4) == 0) {
        return false;
    }
    // Wraps the caller's pixels; QImage only reads them while saving.
    const QImage image(pixels, width, height, width * 4, QImage::Format_ARGB32);
    // With a null format, Qt chooses the format from the path's suffix.
    return image.save(QString::fromUtf8(path), format, quality);
}
