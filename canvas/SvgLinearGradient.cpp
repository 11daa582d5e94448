#include "canvas/SvgLinearGradient.h"

namespace agg {
namespace svg {

void linear_gradient::realize()
{
    // The defaults map the canonical square onto itself.
    const double x1 = number_attribute("x1", -128.0);
    const double y1 = number_attribute("y1", -128.0);
    const double x2 = number_attribute("x2", 128.0);
    const double y2 = number_attribute("y2", -128.0);
    finish(LINEAR, x1, y1, x2, y2, x2 - (y2 - y1), y2 + (x2 - x1));
}

} // namespace svg
} // namespace agg
