#pragma once

#include "canvas/AGGMutex.h"
#include "renderer/MapJobProcessor.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace MapReader {
class FileOpenResult;
class MapDatabase;
} // namespace MapReader

namespace MapTrack {
class TrackPoint;
class TrackWayPoint;
} // namespace MapTrack

namespace MapGenerator {

class AbstractMapWorker;
class AGGBitmap;
class BookmarksOverlay;
class DebugSettings;
class DownloadMapSource;
class FileSystemTileCache;
class FrameBuffer;
class InMemoryTileCache;
class JobParameters;
class JobQueue;
class LocationOverlay;
class MapMover;
class MapScaleBar;
class MapViewPosition;
class MapViewProjection;
class MapZoomControls;
class Overlay;
class OverlayController;
class OverlayItem;
class TouchEventHandler;
class TrackManagerInterface;
class ZoomAnimator;

// The map view controller: owns the whole engine of one view (position, projection,
// job queue, caches, frame buffer, tile source, engine threads, overlays, scale bar)
// and builds it anew for every source. A platform view derives from it and supplies
// the size and the repaint request.
//
// The engine objects point back to the view and reach its members directly; engine
// threads call only redraw, postInvalidate, getMapViewPosition, isZoomAnimatorRunning
// and the size (getViewWidth/getViewHeight, atomics set on resize).
class MapView {
public:
    explicit MapView(void* parent = nullptr);
    virtual ~MapView();
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // --- Supplied by the platform view (GUI thread) ---
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    // A repaint request; may come from any thread.
    virtual void postInvalidate() = 0;

    // The size engine threads may read: set by onSizeChanged.
    int getViewWidth() const { return viewWidth.load(); }
    int getViewHeight() const { return viewHeight.load(); }

    virtual void redraw();

    std::shared_ptr<MapViewPosition> getMapViewPosition() const { return mapViewPosition; }
    bool isZoomAnimatorRunning() const;
    // The smaller of 22 and the tile source's own limit.
    unsigned char getZoomLevelMax() const;

    // --- Members (public: the engine objects and the track manager reach them) ---
    MapGenerator::AGGMutex viewMutex;
    bool sizeKnown = false;
    bool paused = false;
    std::atomic<int> viewWidth{0};
    std::atomic<int> viewHeight{0};
    std::string mapFile;
    int cacheId = 0;
    std::shared_ptr<MapJobProcessor> mapJobProcessor;
    std::shared_ptr<DebugSettings> debugSettings;
    std::shared_ptr<FileSystemTileCache> fileSystemTileCache;
    std::shared_ptr<FrameBuffer> frameBuffer;
    std::shared_ptr<InMemoryTileCache> inMemoryTileCache;
    std::shared_ptr<JobParameters> jobParameters;
    std::shared_ptr<JobQueue> jobQueue;
    std::shared_ptr<MapReader::MapDatabase> mapDatabase;
    std::shared_ptr<MapMover> mapMover;
    std::shared_ptr<MapScaleBar> mapScaleBar;
    std::shared_ptr<MapViewPosition> mapViewPosition;
    std::shared_ptr<AbstractMapWorker> mapWorker;
    std::shared_ptr<MapZoomControls> mapZoomControls;
    std::shared_ptr<OverlayController> overlayController;
    std::vector<std::shared_ptr<Overlay>> overlays;
    std::shared_ptr<MapViewProjection> mapViewProjection;
    std::shared_ptr<TouchEventHandler> touchEventHandler;
    std::shared_ptr<ZoomAnimator> zoomAnimator;
    std::shared_ptr<LocationOverlay> locationOverlay;
    std::shared_ptr<BookmarksOverlay> bookmarksOverlay;
    // Reached through an interface so that this library does not depend on the track
    // library; every call site does nothing while none is installed.
    std::shared_ptr<TrackManagerInterface> trackManager;

    // State of the view's own pointer handling.
    bool mapMoved = false;
    bool zoomStarted = false;
    bool multiTouch = false;
    double lastPressX = -1.0;
    double lastPressY = -1.0;
    int pressedButton = -1;
    std::shared_ptr<MapTrack::TrackWayPoint> draggedWaypoint;
    int movedFlag = 0;
    float pressedItemHalfHeight = 0.0f;
};

} // namespace MapGenerator
