#pragma once

#include "canvas/SvgGradient.h"

namespace agg {
namespace svg {

// "radialGradient": canonical distance 0 at (cx, cy), 128 at radius r. Focal points are
// not supported.
class radial_gradient : public gradient {
public:
    ~radial_gradient() override = default;
    void realize() override;
};

} // namespace svg
} // namespace agg
