/*
 * Loads an SVG file into an AGG path renderer and rasterises it at a requested pixel size.
 * openFile parses the document and records its width, height and origin, taken from the view box
 * or else from the shapes' bounding box. renderImage maps that box onto the whole buffer with a
 * translate-then-scale transform. Any exception from parsing or rendering is caught and returned
 * as false.
 */
#include "canvas/AGGSVGRenderer.h"

#include "canvas/ImageLimits.h"
#include "canvas/SvgException.h"
#include "canvas/SvgParser.h"

#include <cmath>
#include <cstring>

AGGSVGRenderer::AGGSVGRenderer() = default;

AGGSVGRenderer::~AGGSVGRenderer() = default;

bool AGGSVGRenderer::openFile(const char* path)
{
    // Cleared first so that a failed open leaves no earlier document drawable.
    m_loaded = false;
    if (path == nullptr) {
        return false;
    }
    // A width and height of -1 mean there is no usable view box until the parser supplies one.
    double viewBox[4] = { 0.0, 0.0, -1.0, -1.0 };
    try {
        // The previous document's paths are dropped before parsing into the same renderer.
        m_path.remove_all();
        agg::svg::parser parser(m_path);
        parser.parse(path);
        std::memcpy(viewBox, parser.view_box(), sizeof(viewBox));
        m_path.arrange_orientations();
    } catch (...) {
        return false;
    }

    // The view box is x, y, width, height: its top-left corner is drawn at the picture's.
    double width = viewBox[2];
    double height = viewBox[3];
    m_originX = viewBox[0];
    m_originY = viewBox[1];
    // The !(x > 0) form also catches NaN. A view box of 0 0 0 0 falls back to the bounding box.
    if (!(width > 0.0) || !(height > 0.0)) {
        double x1 = 0.0;
        double y1 = 0.0;
        double x2 = 0.0;
        double y2 = 0.0;
        if (m_path.bounding_rect(x1, y1, x2, y2)) {
            width = x2 - x1;
            height = y2 - y1;
            m_originX = x1;
            m_originY = y1;
        } else {
            // With no shapes and no usable view box the size is negative, so m_loaded stays false.
            width = -1.0;
            height = -1.0;
            m_originX = 0.0;
            m_originY = 0.0;
        }
    }
    m_width = static_cast<float>(width);
    m_height = static_cast<float>(height);
    // Every value must be finite and the size positive after conversion to float. A double beyond
    // float range becomes infinite here and is refused.
    m_loaded = std::isfinite(m_width) && std::isfinite(m_height) && std::isfinite(m_originX)
        && std::isfinite(m_originY) && m_width > 0.0f && m_height > 0.0f;
    return m_loaded;
}

bool AGGSVGRenderer::renderImage(unsigned char* pixels, int width, int height)
{
    if (pixels == nullptr) {
        return false;
    }
    const std::size_t bytes = ImageLimits::bufferSize(width, height, 4);
    // A zero size from bufferSize means the request is refused, and nothing is written to pixels.
    if (bytes == 0) {
        return false;
    }
    // The buffer is cleared before the loaded check, so it ends transparent even when no document
    // is open.
    std::memset(pixels, 0, bytes);
    if (!m_loaded) {
        return false;
    }
    // Example: a 24 x 12 document drawn at 48 x 48 gives scaleX 2 and scaleY 4, so the picture is
    // stretched without keeping its aspect ratio.
    const float scaleX = static_cast<float>(width) / m_width;
    const float scaleY = static_cast<float>(height) / m_height;
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY)) {
        return false;
    }
    try {
        agg::row_accessor<unsigned char> buffer(pixels, static_cast<unsigned>(width),
                                                static_cast<unsigned>(height), width * 4);
        agg::svg::path_renderer::pixfmt pixf(buffer);
        agg::svg::path_renderer::renderer_base ren(pixf);
        agg::svg::path_renderer::rasterizer ras;
        agg::svg::path_renderer::scanline sl;

        // The translation comes first so that the origin point lands on pixel (0, 0). Scaling
        // first would scale the offset as well.
        agg::trans_affine mtx = agg::trans_affine_translation(-m_originX, -m_originY);
        mtx *= agg::trans_affine_scaling(scaleX, scaleY);
        // The clip box is in pixel coordinates: (width, height) is the far edge of the
        // last pixel column and row.
        m_path.render(ras, sl, ren, mtx, agg::rect_i(0, 0, width, height), 1.0);
    } catch (...) {
        // Cleared again so that a throw partway through leaves no half-drawn picture.
        std::memset(pixels, 0, bytes);
        return false;
    }
    return true;
}
