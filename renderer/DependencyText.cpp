/*
 * Builds the copy of a point label that is kept for drawing it again on a neighbouring tile.
 */
#include "renderer/DependencyText.h"

#include "renderer/PointTextContainer.h"

namespace MapGenerator {

// A label without a boundary gets a 1 by 1 box at the origin, so width() and height() return 1.
DependencyText::DependencyText(const PointTextContainer& label)
    : boundary(label.boundary ? *label.boundary : Rect<double>(0.0, 0.0, 1.0, 1.0)), strokePaint(label.strokePaint), fillPaint(label.fillPaint), text(label.text),
      forceDraw(label.forceDraw), priority(label.priority), bgRectFill(label.bgRectFill),
      bgRectStroke(label.bgRectStroke), bgRectOver(label.bgRectOver), bgRectRounded(label.bgRectRounded),
      bgBorder(label.bgBorder)
{
}

} // namespace MapGenerator
