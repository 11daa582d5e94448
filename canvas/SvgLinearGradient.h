#pragma once

#include "canvas/SvgGradient.h"

namespace agg {
namespace svg {

// "linearGradient": the canonical x axis runs from -128 at (x1, y1) to 128 at (x2, y2).
class linear_gradient : public gradient {
public:
    ~linear_gradient() override = default;
    void realize() override;
};

} // namespace svg
} // namespace agg
