#pragma once

#include <cstdint>

namespace MapGenerator {

// Whole-pixel arithmetic of the collision tests.
class PixelMath {
public:
    // The value truncated toward zero to a 32-bit integer. Values beyond that range
    // saturate and NaN gives 0, so coordinates from a damaged map file cannot make the
    // conversion undefined. The result is widened so that adding margins cannot overflow.
    static int64_t t(double value)
    {
        if (!(value == value)) {
            return 0;
        }
        if (value >= 2147483647.0) {
            return INT32_MAX;
        }
        if (value <= -2147483648.0) {
            return INT32_MIN;
        }
        return static_cast<int64_t>(static_cast<int32_t>(value));
    }
};

} // namespace MapGenerator
