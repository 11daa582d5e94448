/*
 * Implements the pixel probes for surface tests. A Canvas owns a BGRA byte buffer, fills it with
 * the background first and then attaches its Agg2D surface to it with four bytes per pixel a row,
 * so drawing through gr() writes into the same bytes that at(), countIf() and inkBox() read back.
 * The free helpers format colours, build font paths and turn UTF-8 into code points.
 */
#include "SurfaceTestSupport.h"

#include "core/StringHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

namespace SurfaceTest {

std::ostream& operator<<(std::ostream& os, const Bgra& p)
{
    return os << "bgra(" << p.b << ", " << p.g << ", " << p.r << ", " << p.a << ")";
}

Canvas::Canvas(unsigned width, unsigned height, Bgra background)
    : m_width(width)
    , m_height(height)
    , m_pixels(std::size_t(width) * height * 4)
{
    fill(background);
    // The surface keeps a pointer into m_pixels, so the vector must keep its size for as long as
    // the canvas draws.
    m_gr.attach(m_pixels.data(), width, height, int(width * 4));
}

Bgra Canvas::at(int x, int y) const
{
    // Byte offset of pixel (x, y) in rows of m_width pixels: (2, 1) on a 4-wide canvas is (1 × 4 +
    // 2) × 4 = 24. Nothing checks the range; callers keep x and y inside the canvas.
    const std::uint8_t* p = m_pixels.data() + (std::size_t(y) * m_width + std::size_t(x)) * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

void Canvas::fill(Bgra c)
{
    for (std::size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = std::uint8_t(c.b);
        m_pixels[i + 1] = std::uint8_t(c.g);
        m_pixels[i + 2] = std::uint8_t(c.r);
        m_pixels[i + 3] = std::uint8_t(c.a);
    }
}

std::size_t Canvas::countNot(Bgra c) const
{
    return countIf([&](const Bgra& p) { return p != c; });
}

std::size_t Canvas::countIf(const std::function<bool(const Bgra&)>& pred) const
{
    std::size_t n = 0;
    for (unsigned y = 0; y < m_height; ++y) {
        for (unsigned x = 0; x < m_width; ++x) {
            if (pred(at(int(x), int(y)))) {
                ++n;
            }
        }
    }
    return n;
}

void Canvas::inkBox(Bgra background, int& x1, int& y1, int& x2, int& y2) const
{
    // The box starts inverted so the first differing pixel sets all four edges; with none, x1
    // stays 2^30 and x2 stays -2^30.
    x1 = y1 = 1 << 30;
    x2 = y2 = -(1 << 30);
    for (unsigned y = 0; y < m_height; ++y) {
        for (unsigned x = 0; x < m_width; ++x) {
            if (at(int(x), int(y)) != background) {
                x1 = std::min(x1, int(x));
                y1 = std::min(y1, int(y));
                x2 = std::max(x2, int(x));
                y2 = std::max(y2, int(y));
            }
        }
    }
}

std::string colorText(const Agg2D::Color& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

std::string fontPath(const std::string& fileName)
{
    // The macro's value and the name are joined with nothing between them.
    return std::string(TESSELIN_FONTS_DIR) + fileName;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<unsigned int> utf32(const std::string& utf8)
{
    std::vector<uint32_t> cps;
    MapCore::StringHelpers::convertTextToUTF32(utf8, cps);
    return std::vector<unsigned int>(cps.begin(), cps.end());
}

} // namespace SurfaceTest
