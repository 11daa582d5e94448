#pragma once

namespace MapGenerator {

// The geometry of something drawn with a paint: a circle or a way.
class ShapeContainer {
public:
    static constexpr int CIRCLE = 0;
    static constexpr int WAY = 1;

    virtual ~ShapeContainer() = default;
    virtual int getShapeType() const = 0;
};

} // namespace MapGenerator
