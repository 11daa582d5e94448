/*
 * Prints a map position as its point's text followed by the zoom level as a plain number.
 */
#include "core/MapPosition.h"

#include "core/CNumbers.h"

namespace MapCore {

std::string MapPosition::toString() const
{
    return CNumbers::format("geoPoint=%s, zoomLevel=%d", geoPoint.toString().c_str(), static_cast<int>(zoomLevel));
}

} // namespace MapCore
