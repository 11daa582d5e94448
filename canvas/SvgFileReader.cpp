/*
 * Opens SVG files with AGGSVGRenderer and draws them into 32-bit pixel buffers, holding one opened
 * document between calls. getImageDimensions and loadImageFromFile both go through loadDocument,
 * which reuses the held engine when the path matches. releaseDocument or a change of path discards
 * that engine. Loading from memory and saving are stubs.
 */
#include "canvas/SvgFileReader.h"

#include "canvas/AGGSVGRenderer.h"
#include "canvas/ImageLimits.h"

#include <cstdlib>
#include <utility>

SvgFileReader::SvgFileReader() = default;

SvgFileReader::~SvgFileReader() = default;

bool SvgFileReader::loadDocument(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    // A match is decided by the path text only, so a file changed on disk is not read again until
    // the document is released.
    if (m_renderer && m_path == path) {
        return true;
    }
    // A fresh engine for each document: the engine keeps the storage of every path it has
    // held until it goes.
    releaseDocument();
    auto renderer = std::make_unique<AGGSVGRenderer>();
    if (!renderer->openFile(path)) {
        // Nothing is remembered, so the next request opens its file again.
        return false;
    }
    m_renderer = std::move(renderer);
    m_path = path;
    return true;
}

bool SvgFileReader::getImageDimensions(const char* path, int& width, int& height)
{
    if (!loadDocument(path)) {
        return false;
    }
    return ImageLimits::truncateSize(m_renderer->getWidth(), m_renderer->getHeight(), width, height);
}

unsigned char* SvgFileReader::loadImageFromFile(const char* path, int& width, int& height,
                                                unsigned char* target, int requestedWidth,
                                                int requestedHeight)
{
    if (!loadDocument(path)) {
        return nullptr;
    }
    int w = requestedWidth;
    int h = requestedHeight;
    // If either requested value is below 1, both values come from the document, and
    // ImageLimits::truncateSize refuses sizes outside its limits.
    if (requestedWidth < 1 || requestedHeight < 1) {
        if (!ImageLimits::truncateSize(m_renderer->getWidth(), m_renderer->getHeight(), w, h)) {
            return nullptr;
        }
    }
    const std::size_t bytes = ImageLimits::bufferSize(w, h, 4);
    if (bytes == 0) {
        return nullptr;
    }
    // A caller's target must hold the full bytes count. A buffer allocated here belongs to the
    // caller on success.
    unsigned char* pixels = target;
    if (pixels == nullptr) {
        pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (pixels == nullptr) {
            return nullptr;
        }
    }
    // A document that fails to draw gives no picture rather than a partly drawn one.
    if (!m_renderer->renderImage(pixels, w, h)) {
        // Only a buffer allocated here is freed; a caller's target stays with the caller.
        if (pixels != target) {
            std::free(pixels);
        }
        return nullptr;
    }
    // width and height are written only on success.
    width = w;
    height = h;
    return pixels;
}

void SvgFileReader::releaseDocument()
{
    m_renderer.reset();
    m_path.clear();
}

unsigned char* SvgFileReader::loadImageFromMemory(const unsigned char*, int, int&, int&,
                                                  unsigned char*, int, int)
{
    return nullptr;
}

bool SvgFileReader::saveToFile(const char*, const unsigned char*, int, int, int, const char*)
{
    return false;
}
