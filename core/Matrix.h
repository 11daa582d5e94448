#pragma once

namespace MapCore {

// A 2-D affine transform; the canvas implements it. Operations append to the current
// transform.
class Matrix {
public:
    virtual ~Matrix() = default;
    virtual void resetMatrix() = 0;
    virtual bool isIdentity() const = 0;
    virtual void rotate(float angle) = 0;
    virtual void rotate(float angle, float pivotX, float pivotY) = 0;
    virtual void scale(float scaleX, float scaleY) = 0;
    virtual void scale(float scaleX, float scaleY, float pivotX, float pivotY) = 0;
    virtual void translate(float dx, float dy) = 0;
};

} // namespace MapCore
