/*
 * Implements the shared parts of agg::svg::gradient: counting colour stops, reading numeric
 * attributes, and keeping the colour table built for the last opacity asked for.
 */
#include "canvas/SvgGradient.h"

#include "core/CNumbers.h"

#include <cmath>

namespace agg {
namespace svg {

void gradient::add_stop(double offset, const agg::rgba8& color)
{
    m_lut.add_color(offset, color);
    ++m_stop_count;
}

double gradient::number_attribute(const char* name, double fallback) const
{
    const auto it = m_attributes.find(name);
    if (it == m_attributes.end()) {
        return fallback;
    }
    const double value = MapCore::CNumbers::strtod(it->second.c_str());
    return std::isfinite(value) ? value : fallback;
}

void gradient::prepare_lut(double opacity)
{
    // The doubles are compared exactly, so only an identical repeated opacity skips the rebuild.
    if (opacity != m_lut_opacity) {
        m_lut_opacity = opacity;
        m_lut.build_lut(opacity);
    }
}

void gradient::finish(int type, double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_type = type;
    const double parallelogram[6] = { x1, y1, x2, y2, x3, y3 };
    agg::trans_affine mapping;
    // premultiply puts this square-to-parallelogram mapping before any gradientTransform already
    // set.
    mapping.rect_to_parl(-128.0, -128.0, 128.0, 128.0, parallelogram);
    m_transform.premultiply(mapping);
    m_lut_opacity = 1.0;
    m_lut.build_lut(1.0);
}

} // namespace svg
} // namespace agg
