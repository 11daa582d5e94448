#pragma once

#include "canvas/Agg2D.h"

// Pixel source of a line pattern: the pixels of an Agg2D::Image, colour and alpha as
// they are stored.
class pattern_src_brightness_to_alpha_rgba8 {
public:
    explicit pattern_src_brightness_to_alpha_rgba8(Agg2D::Image& img)
        : m_rbuf(&img.renBuf)
        , m_pixf(img.renBuf)
    {
    }

    double width() const { return m_rbuf->width(); }
    double height() const { return m_rbuf->height(); }

    Agg2D::Color pixel(int x, int y) const { return m_pixf.pixel(x, y); }

private:
    const agg::rendering_buffer* m_rbuf;
    Agg2D::PixFormat m_pixf;
};
