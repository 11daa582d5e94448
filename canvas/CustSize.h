#pragma once

namespace MapGenerator {

// A width and a height in (possibly fractional) pixels.
class CustSize {
public:
    CustSize(float w = 0.0f, float h = 0.0f)
        : width(w)
        , height(h)
    {
    }

    float width;
    float height;
};

} // namespace MapGenerator
