/*
 * Holds the view's zoom limits; zoom level changes are ignored.
 */
#include "mapview/MapZoomControls.h"

namespace MapGenerator {

MapZoomControls::MapZoomControls(MapView* view) : mapView(view) {}

void MapZoomControls::onZoomLevelChange(int /*zoomLevel*/) {}

} // namespace MapGenerator
