#pragma once

#include "core/Matrix.h"

#include <agg_trans_affine.h>

namespace MapGenerator {

// A 2-D affine transform over AGG's: every operation but resetMatrix and isIdentity
// appends a step applied after the transform built so far. Angles are in radians.
class AGGMatrix : public MapCore::Matrix {
public:
    AGGMatrix() = default;

    void resetMatrix() override;
    // Each of the six values within 1e-14 of the identity's.
    bool isIdentity() const override;
    void rotate(float angle) override;
    void rotate(float angle, float pivotX, float pivotY) override;
    void scale(float scaleX, float scaleY) override;
    void scale(float scaleX, float scaleY, float pivotX, float pivotY) override;
    void translate(float dx, float dy) override;

    // Read by the frame buffer and the map widget, and handed to image blending.
    agg::trans_affine m_affine;
};

} // namespace MapGenerator
