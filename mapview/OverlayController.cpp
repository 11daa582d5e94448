#include "mapview/OverlayController.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "core/BoundingBox.h"
#include "core/CoordinatesUtil.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "core/Point.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapViewProjection.h"
#include "mapview/Overlay.h"
#include "mapview/WorldPixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MapGenerator {

const std::string OverlayController::THREAD_NAME = "OverlayController";

OverlayController::OverlayController(MapView* view_, QObject* parent)
    : PausableThread(parent)
    , view(view_)
    , matrix(std::make_shared<AGGMatrix>())
{
}

OverlayController::~OverlayController()
{
    stopThread();
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
}

void OverlayController::requestRedraw()
{
    redrawNeeded.store(true);
    wakeUp();
}

void OverlayController::requestSizeCheck()
{
    sizeChanged.store(true);
    wakeUp();
}

void OverlayController::postScale(float scaleX, float scaleY, float pivotX, float pivotY)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    matrix->scale(scaleX, scaleY, pivotX, pivotY);
}

void OverlayController::postTranslate(float dx, float dy)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    matrix->translate(dx, dy);
}

bool OverlayController::hasPicture() const
{
    return frontBitmap && !frontBlank;
}

bool OverlayController::hasWork()
{
    return sizeChanged.load() || redrawNeeded.load();
}

void OverlayController::doWork()
{
    if (checkSize()) {
        checkRedraw();
    }
}

std::string OverlayController::getThreadName()
{
    return THREAD_NAME;
}

QThread::Priority OverlayController::getThreadPriority()
{
    return QThread::LowPriority;
}

void OverlayController::afterRun()
{
    recycleBitmaps();
}

void OverlayController::recycleBitmaps() {}

bool OverlayController::checkSize()
{
    lock(__FILE__, __LINE__);
    const bool goOn = sizeChanged.load() ? changeSize() : true;
    unlock(__FILE__, __LINE__);
    if (!goOn && sizeChanged.load() && noSizePollMs > 0) {
        // The view has no size yet; rest instead of spinning until it gets one.
        QThread::msleep(static_cast<unsigned long>(noSizePollMs));
    }
    return goOn;
}

bool OverlayController::changeSize()
{
    const int w = view->getViewWidth();
    const int h = view->getViewHeight();
    if (w <= 0 || h <= 0) {
        return false;
    }
    if (w == width && h == height) {
        // Nothing to remake. A redraw asked for since the last one still follows: the
        // view asks for a size check whenever it opens a source, and a bookmark added
        // just then must not wait for the next pan to show.
        sizeChanged.store(false);
        return true;
    }
    // Neither is cleared here: a blank front bitmap is not shown, and every redraw
    // clears the back one before it becomes the front. Untouched, a view-sized pair
    // costs no memory until an overlay first has something to show.
    auto front = std::make_shared<AGGBitmap>(w, h, 4);
    auto back = std::make_shared<AGGBitmap>(w, h, 4);
    if (front->getPixels() == nullptr || back->getPixels() == nullptr) {
        // A size beyond the image limits: nothing can be drawn at it.
        front.reset();
        back.reset();
    }
    recycleBitmaps();
    {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        width = w;
        height = h;
        frontBitmap = front;
        backBitmap = back;
        frontBlank = true;
        sizeChanged.store(false);
        redrawNeeded.store(true);
    }
    return true;
}

void OverlayController::checkRedraw()
{
    lock(__FILE__, __LINE__);
    if (redrawNeeded.exchange(false)) {
        redraw();
    }
    unlock(__FILE__, __LINE__);
}

void OverlayController::redraw()
{
    std::vector<std::shared_ptr<Overlay>> overlays;
    std::shared_ptr<AGGBitmap> target;
    {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        if (!frontBitmap || !backBitmap) {
            return;
        }
        target = backBitmap;
        overlays = view->overlays;
    }
    // Nothing to draw onto a picture that shows nothing: clearing and swapping a
    // view-sized bitmap would change no pixel. A transparent picture fits the map
    // wherever it is, so no move stays pending.
    if (frontBlank && view->getMapViewPosition() &&
        std::all_of(overlays.begin(), overlays.end(),
                    [](const std::shared_ptr<Overlay>& overlay) { return !overlay || overlay->isEmpty(); })) {
        {
            MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
            matrix->resetMatrix();
        }
        view->postInvalidate();
        return;
    }

    canvas.attach(target->getPixels(), static_cast<unsigned>(target->getWidth()),
                  static_cast<unsigned>(target->getHeight()), target->getWidth() * target->getBpp());
    canvas.clearAll(0, 0, 0, 0);

    const std::shared_ptr<MapViewPosition> position = view->getMapViewPosition();
    if (position) {
        const MapCore::MapPosition before = position->getMapPosition();
        const float minimumStepKm = minimumStepAt(before);
        // The frame the frame buffer places the tiles in, so that the overlays lie on
        // them also where the view shows past the map's edge.
        const MapCore::Point origin = viewOriginWorldPixel(before, target->getWidth(), target->getHeight());
        const std::shared_ptr<MapCore::BoundingBox> box = position->getBoundingBox();
        if (box) {
            for (const std::shared_ptr<Overlay>& overlay : overlays) {
                if (overlay) {
                    overlay->drawAt(*box, before.zoomLevel, target, origin, minimumStepKm);
                }
            }
        }

        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        // Read under the lock: a pan from now on is appended to the matrix made here.
        const MapCore::MapPosition after = position->getMapPosition();
        adjustMatrix(before, after);
        backBitmap = frontBitmap;
        frontBitmap = target;
        // An overlay may have got items while the others drew.
        frontBlank = false;
    }
    canvas.attach(nullptr, 0, 0, 0);
    view->postInvalidate();
}

float OverlayController::minimumStepAt(const MapCore::MapPosition& centre)
{
    // The ground length of 10 pixels along the centre's row. Past the map's edge a pixel
    // has no geographic point, so near the edge the 10 pixels are taken just inside it:
    // the length is the same anywhere along a row.
    const int32_t tileSize = scaledTileSizeInt();
    const double mapSize = static_cast<double>(MapCore::MercatorProjection::getMapSize(centre.zoomLevel, tileSize));
    const double centreX =
        MapCore::MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude, centre.zoomLevel, tileSize);
    const double westX = std::min(std::max(centreX - 5.0, 0.0), mapSize - 10.0);
    const double latitude = MapCore::MercatorProjection::pixelYToLatitude(
        MapCore::MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel, tileSize),
        centre.zoomLevel, tileSize);
    return static_cast<float>(MapCore::CoordinatesUtil::getHaversineDistanceKM(
        latitude, MapCore::MercatorProjection::pixelXToLongitude(westX, centre.zoomLevel, tileSize), latitude,
        MapCore::MercatorProjection::pixelXToLongitude(westX + 10.0, centre.zoomLevel, tileSize)));
}

void OverlayController::adjustMatrix(const MapCore::MapPosition& before, const MapCore::MapPosition& after)
{
    if (!frontBitmap) {
        return;
    }
    const MapViewProjection projection(view);
    const std::shared_ptr<MapCore::Point> p1 = projection.toPoint(before.geoPoint, nullptr, before.zoomLevel);
    const std::shared_ptr<MapCore::Point> p2 = projection.toPoint(after.geoPoint, nullptr, before.zoomLevel);
    const float factor = static_cast<float>(std::pow(2.0, static_cast<int>(after.zoomLevel) - before.zoomLevel));
    matrix->resetMatrix();
    matrix->translate(static_cast<float>(p1->x - p2->x), static_cast<float>(p1->y - p2->y));
    matrix->scale(factor, factor, static_cast<float>(frontBitmap->getWidth() / 2),
                  static_cast<float>(frontBitmap->getHeight() / 2));
}

} // namespace MapGenerator
