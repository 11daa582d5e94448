/*
 * Renders SVG files into 32-bit pixel buffers with Qt's QSvgRenderer, holding one parsed document
 * between calls. getImageDimensions and loadImageFromFile both go through loadDocument, which
 * reuses the held renderer when the path matches and otherwise replaces it. releaseDocument drops
 * the held renderer. Loading from memory and saving are stubs that fail.
 */
#include "canvas/QtSVGProcessor.h"

#include "canvas/ImageLimits.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <utility>

QtSVGProcessor::QtSVGProcessor() = default;

bool QtSVGProcessor::loadDocument(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    // A cache hit is decided by the path text alone, so a file changed on disk under the same path
    // keeps its old parse until releaseDocument.
    if (m_renderer && m_path == path) {
        return true;
    }
    // The document before goes first: two of them need not be held at once.
    releaseDocument();
    auto renderer = std::make_unique<QSvgRenderer>();
    // On a failed load nothing is kept, so m_renderer stays empty and the next call tries the file
    // again.
    if (!renderer->load(QString::fromUtf8(path)) || !renderer->isValid()) {
        return false;
    }
    m_renderer = std::move(renderer);
    m_path = path;
    return true;
}

void QtSVGProcessor::releaseDocument()
{
    m_renderer.reset();
    m_path.clear();
}

bool QtSVGProcessor::getImageDimensions(const char* path, int& width, int& height)
{
    if (!loadDocument(path)) {
        return false;
    }
    const QSize size = m_renderer->defaultSize();
    width = size.width();
    height = size.height();
    return true;
}

unsigned char* QtSVGProcessor::loadImageFromFile(const char* path, int& width, int& height,
                                                 unsigned char* target, int requestedWidth,
                                                 int requestedHeight)
{
    if (!loadDocument(path)) {
        return nullptr;
    }
    QSize size = m_renderer->defaultSize();
    // The requested size replaces the document's size only when both values are positive;
    // otherwise the document's default size is used.
    if (requestedWidth > 0 && requestedHeight > 0) {
        size = QSize(requestedWidth, requestedHeight);
    }
    // A document may announce any size; only render what a bitmap may hold.
    const std::size_t total = ImageLimits::bufferSize(size.width(), size.height(), 4);
    if (total == 0) {
        return nullptr;
    }
    width = size.width();
    height = size.height();
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        return nullptr;
    }
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        m_renderer->render(&painter);
    }
    // A caller's target must hold at least total bytes and is returned as it is. When target is
    // null, the calloc'd buffer belongs to the caller and is released with free.
    unsigned char* buffer = target;
    if (buffer == nullptr) {
        buffer = static_cast<unsigned char*>(std::calloc(total, 1));
        if (buffer == nullptr) {
            return nullptr;
        }
    }
    // Each output row is width * 4 bytes of 32-bit ARGB values in native byte order, copied row by
    // row so the rows lie back to back.
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(buffer + static_cast<std::size_t>(y) * rowBytes, image.constScanLine(y),
                    rowBytes);
    }
    return buffer;
}

unsigned char* QtSVGProcessor::loadImageFromMemory(const unsigned char*, int, int&, int&,
                                                   unsigned char*, int, int)
{
    return nullptr;
}

bool QtSVGProcessor::saveToFile(const char*, const unsigned char*, int, int, int, const char*)
{
    return false;
}
