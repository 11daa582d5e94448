/*
 * Default item size: no width or height unless overridden.
 */
#include "mapview/OverlayItem.h"

namespace MapGenerator {

float OverlayItem::getHeight()
{
    return 0.0f;
}

float OverlayItem::getWidth()
{
    return 0.0f;
}

} // namespace MapGenerator
