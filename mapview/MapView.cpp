#include "mapview/MapView.h"

#include <algorithm>

namespace MapGenerator {

MapView::MapView(void* /*parent*/) {}

MapView::~MapView() = default;

void MapView::redraw() {}

bool MapView::isZoomAnimatorRunning() const
{
    return false;
}

unsigned char MapView::getZoomLevelMax() const
{
    constexpr unsigned char kMaxZoom = 22;
    if (!mapJobProcessor)
        return kMaxZoom;
    return std::min<unsigned char>(kMaxZoom, mapJobProcessor->getZoomLevelMax());
}

} // namespace MapGenerator
