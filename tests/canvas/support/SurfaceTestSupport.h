#pragma once

#include "canvas/Agg2D.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SurfaceTest {

// One pixel as stored: blue, green, red, alpha.
struct Bgra {
    int b = 0;
    int g = 0;
    int r = 0;
    int a = 0;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const Bgra& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& os, const Bgra& p);

// A small pixel buffer with a surface attached to it, for probing what was drawn.
class Canvas {
public:
    Canvas(unsigned width, unsigned height, Bgra background = Bgra{255, 255, 255, 255});

    Agg2D& gr() { return m_gr; }
    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    std::vector<std::uint8_t>& pixels() { return m_pixels; }

    Bgra at(int x, int y) const;
    void fill(Bgra c);
    // Pixels that differ from the colour.
    std::size_t countNot(Bgra c) const;
    std::size_t countIf(const std::function<bool(const Bgra&)>& pred) const;
    // Bounding box of the pixels that differ from the colour: x1, y1, x2, y2 (inclusive);
    // x1 > x2 when there are none.
    void inkBox(Bgra background, int& x1, int& y1, int& x2, int& y2) const;

private:
    unsigned m_width;
    unsigned m_height;
    std::vector<std::uint8_t> m_pixels;
    Agg2D m_gr;
};

// Fills, in black, the outline an AGG vertex source makes (a stroke of a path, say): what
// the surface draws as a stroke, made with AGG's own converters for comparison.
template <class VertexSource> void fillOutline(Agg2D& gr, VertexSource& outline)
{
    double x = 0.0;
    double y = 0.0;
    unsigned cmd = 0;
    outline.rewind(0);
    while (!agg::is_stop(cmd = outline.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            gr.moveTo(x, y);
        } else if (agg::is_vertex(cmd)) {
            gr.lineTo(x, y);
        } else if (agg::is_end_poly(cmd)) {
            gr.closePolygon();
        }
    }
    gr.lineColor(0, 0, 0, 255);
    gr.drawPath(Agg2D::FillWithLineColor);
}

// "r,g,b,a" of a colour, for comparisons with readable failures.
std::string colorText(const Agg2D::Color& c);

// Path of a font file of the fonts directory next to the program.
std::string fontPath(const std::string& fileName);
bool fileExists(const std::string& path);

// Code points of a UTF-8 string.
std::vector<unsigned int> utf32(const std::string& utf8);

} // namespace SurfaceTest
