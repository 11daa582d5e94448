#include "mapview/MapView.h"

#include <algorithm>

// The engine thread classes land one by one; until a class exists, an empty stand-in
// lets the view's owning pointers compile (nothing can create one before then).
#if __has_include("mapview/MapMover.h")
#include "mapview/MapMover.h"
#else
namespace MapGenerator {
class MapMover {};
} // namespace MapGenerator
#endif
#if __has_include("mapview/AbstractMapWorker.h")
#include "mapview/AbstractMapWorker.h"
#else
namespace MapGenerator {
class AbstractMapWorker {};
} // namespace MapGenerator
#endif
#if __has_include("mapview/OverlayController.h")
#include "mapview/OverlayController.h"
#else
namespace MapGenerator {
class OverlayController {};
} // namespace MapGenerator
#endif
#if __has_include("mapview/ZoomAnimator.h")
#include "mapview/ZoomAnimator.h"
#else
namespace MapGenerator {
class ZoomAnimator {};
} // namespace MapGenerator
#endif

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
