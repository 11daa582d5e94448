/*
 * Reads cx, cy and r (defaulting to 0, 0 and 100) and passes finish three corners of the circle's
 * bounding square.
 */
#include "canvas/SvgRadialGradient.h"

namespace agg {
namespace svg {

void radial_gradient::realize()
{
    const double cx = number_attribute("cx", 0.0);
    const double cy = number_attribute("cy", 0.0);
    const double r = number_attribute("r", 100.0);
    finish(RADIAL, cx - r, cy - r, cx + r, cy - r, cx + r, cy + r);
}

} // namespace svg
} // namespace agg
