#pragma once

#include <cmath>

namespace MapGenerator {

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
inline double roundCust(double value)
{
    return value < 0.0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
}

} // namespace MapGenerator
