#pragma once

#include "core/MercatorProjection.h"

namespace MapGenerator {

class MapView;

// The zoom limits of the view.
class MapZoomControls {
public:
    explicit MapZoomControls(MapView* mapView);

    // Told of every change of the zoom level; nothing shows zoom controls yet.
    void onZoomLevelChange(int zoomLevel);

    unsigned char getZoomLevelMax() const { return zoomLevelMax; }
    unsigned char getZoomLevelMin() const { return zoomLevelMin; }

    MapView* const mapView;
    bool showZoomControls = true;
    unsigned char zoomLevelMax = MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
    unsigned char zoomLevelMin = 0;
};

} // namespace MapGenerator
