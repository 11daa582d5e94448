/*
 * Wraps one AGG affine transform that every operation updates in place. Each call post-multiplies
 * a new step, so steps apply to points in the order the calls were made, and m_affine always holds
 * the combined result.
 */
#include "canvas/AGGMatrix.h"

namespace MapGenerator {

void AGGMatrix::resetMatrix()
{
    m_affine.reset();
}

bool AGGMatrix::isIdentity() const
{
    // A tolerance rather than an exact comparison, so the rounding left after rotating by an angle
    // and back still counts as the identity.
    return m_affine.is_identity(1e-14);
}

void AGGMatrix::rotate(float angle)
{
    m_affine *= agg::trans_affine_rotation(static_cast<double>(angle));
}

void AGGMatrix::rotate(float angle, float pivotX, float pivotY)
{
    // The pivot form moves the pivot to the origin, rotates, and moves it back. For example,
    // rotating by pi about (10, 0) sends (20, 0) to (0, 0).
    m_affine *= agg::trans_affine_translation(-static_cast<double>(pivotX), -static_cast<double>(pivotY));
    m_affine *= agg::trans_affine_rotation(static_cast<double>(angle));
    m_affine *= agg::trans_affine_translation(static_cast<double>(pivotX), static_cast<double>(pivotY));
}

void AGGMatrix::scale(float scaleX, float scaleY)
{
    m_affine *= agg::trans_affine_scaling(static_cast<double>(scaleX), static_cast<double>(scaleY));
}

void AGGMatrix::scale(float scaleX, float scaleY, float pivotX, float pivotY)
{
    // The same pivot pattern as rotate: scaling by 2 about (10, 10) sends (11, 10) to (12, 10) and
    // leaves the pivot where it is.
    m_affine *= agg::trans_affine_translation(-static_cast<double>(pivotX), -static_cast<double>(pivotY));
    m_affine *= agg::trans_affine_scaling(static_cast<double>(scaleX), static_cast<double>(scaleY));
    m_affine *= agg::trans_affine_translation(static_cast<double>(pivotX), static_cast<double>(pivotY));
}

void AGGMatrix::translate(float dx, float dy)
{
    m_affine *= agg::trans_affine_translation(static_cast<double>(dx), static_cast<double>(dy));
}

} // namespace MapGenerator
