/*
 * Builds a way-name record by copying the segment's four coordinates and the label text; the two
 * paints are kept as pointers and stay with the render theme.
 */
#include "renderer/WayTextContainer.h"

namespace MapGenerator {

WayTextContainer::WayTextContainer(const std::vector<double>& coords, const std::string& label,
                                   MapRenderTheme::Paint* fill, MapRenderTheme::Paint* stroke,
                                   double segmentAngle, double segmentLength)
    : coordinates(coords), fillPaint(fill), strokePaint(stroke), text(label), angle(segmentAngle),
      length(segmentLength)
{
}

} // namespace MapGenerator
