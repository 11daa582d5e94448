#pragma once

#include "canvas/SvgPathRenderer.h"

// One SVG document, opened from a file and drawn at any size into 32-bit pixels (blue,
// green, red, alpha, rows top-down, no padding). Errors of the SVG engine never leave this
// class: they become false results.
class AGGSVGRenderer {
public:
    AGGSVGRenderer();
    ~AGGSVGRenderer();
    AGGSVGRenderer(const AGGSVGRenderer&) = delete;
    AGGSVGRenderer& operator=(const AGGSVGRenderer&) = delete;

    // Loads and measures the document; true when it has a positive width and height. The
    // size is that of the view box, or without one the bounding box of the shapes.
    bool openFile(const char* path);

    // The size found by the last openFile.
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }

    // Draws the document stretched to width x height pixels over transparent black. False
    // when no document is open, the size is unusable or drawing fails; the pixels are then
    // left transparent black rather than partly drawn.
    bool renderImage(unsigned char* pixels, int width, int height);

private:
    agg::svg::path_renderer m_path;
    float m_width = 0.0f;
    float m_height = 0.0f;
    // The document point that lands on the top-left corner of the picture.
    double m_originX = 0.0;
    double m_originY = 0.0;
    bool m_loaded = false;
};
