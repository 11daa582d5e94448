#pragma once

#include "canvas/AGGMutex.h"
#include "renderer/MapJobProcessor.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QTransform;

namespace MapReader {
class FileOpenResult;
class MapDatabase;
} // namespace MapReader

namespace MapTrack {
class GpsTrack;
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
    // Stops and joins the engine threads before anything else goes. The threads call the
    // platform view's overrides (size, repaint), so a platform view calls destroy() in
    // its own destructor, before its part of the object is gone.
    virtual ~MapView();
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // --- Supplied by the platform view (GUI thread) ---
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    // A repaint request; may come from any thread.
    virtual void postInvalidate() = 0;

    // The view got a new size: with an engine and a size of at least 1 x 1, the frame
    // buffer and the overlays take it and the view redraws. Nothing is drawn before the
    // first such call.
    virtual void onSizeChanged(int width, int height);
    // Track editing through the installed track manager; nothing without one.
    virtual void startTrackEditingMode(std::shared_ptr<AGGBitmap> waypointBitmap);
    virtual void stopTrackEditingMode();
    // Installs the track manager that shows and edits tracks on this view.
    void setTrackManager(std::shared_ptr<TrackManagerInterface> manager) { trackManager = std::move(manager); }
    // Called back by the view's own pointer handling.
    virtual void wayPointClicked(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) = 0;
    virtual void wayPointMoved(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) = 0;
    virtual void trackPointAdded(std::shared_ptr<MapTrack::TrackPoint> trackPoint) = 0;

    // Online tiles could not be loaded (GUI thread): `failedCount` counts the failures of
    // the open source so far, `httpStatus` is what the server answered to the last one
    // (0 when none answered). Nothing here; a platform view may tell the user.
    virtual void tileDownloadsFailed(int failedCount, int httpStatus);

    // The size engine threads may read: set by onSizeChanged.
    int getViewWidth() const { return viewWidth.load(); }
    int getViewHeight() const { return viewHeight.load(); }

    // --- Sources and themes (GUI thread) ---
    // Builds the engine anew for a map file (type 1), an SQLite tile database (type 2)
    // or an online source (any other type; `name` is its URL template, `source` may be
    // empty). A negative cacheId is replaced by the string hash of the name. False when
    // the file or database cannot be opened; the new engine then shows no map.
    bool switchMapGenerator(MapJobProcessor::MapType type, int cacheId, void* parent, const std::string& name,
                            std::shared_ptr<DownloadMapSource> source = nullptr);
    // Tries a source the way switchMapGenerator opens it, without touching the engine, so
    // that a caller can keep the map on the screen when the new one would fail. SUCCESS
    // (the shared object) when it opens; the reader's result when a map file or tile
    // database is no valid one; an empty pointer when the file cannot be opened at all.
    // Online sources always pass.
    static std::shared_ptr<MapReader::FileOpenResult> checkSource(MapJobProcessor::MapType type,
                                                                  const std::string& name);
    void initialize(MapJobProcessor::MapType type, void* parent);
    // Stops and joins every engine thread, then releases the engine.
    void destroy();
    // Opens a map file into the map database. SUCCESS (the shared object) when it is open,
    // the reader's result when it is no valid map file, an empty pointer when it cannot
    // be opened at all.
    std::shared_ptr<MapReader::FileOpenResult> setMapFile(const std::string& path);
    // Places the view for a newly set tile database or online source; always true.
    bool setupNonFileMap();
    // False, with the theme unchanged, when the file cannot be read.
    bool setRenderTheme(const std::string& themeFile, const std::string& relativePathPrefix, bool redrawNow);
    // Settings changed: cache persistence and scale-bar units follow at once.
    void handleSettingsChanged();
    // The tile source's type, 0 without one.
    int getLoadedMapType() const;
    void onPause();
    void onResume();

    // --- View ---
    // Draws the cached visible tiles into the frame buffer and queues the others; any
    // thread that changed the view.
    virtual void redraw();
    // Drops everything queued and shown, then redraws.
    void clearAndRedrawMapView();

    std::shared_ptr<MapViewPosition> getMapViewPosition() const { return mapViewPosition; }
    bool isZoomAnimatorRunning() const;
    // The smaller of 22 and the tile source's own limit.
    unsigned char getZoomLevelMax() const;

    // --- The view as an image ---
    // What the view shows, painted over a width x height area: the background, the
    // picture, the overlays from zoom level 4 and the scale bar 5 x scale pixels from the
    // bottom left corner. Each layer is read under its own lock, one after another.
    // `pictureTransform` places the picture and the overlays (a pinch in progress, or
    // none to show them as drawn); null places each by its own pending moves.
    void composeMap(QPainter& painter, int width, int height, const QTransform* pictureTransform);
    // The picture with the overlays and the scale bar over it, composed as the view shows
    // it; empty without a picture.
    std::shared_ptr<AGGBitmap> getMapAsImage();
    // PNG or JPEG by the file name; false without a picture or when writing fails.
    bool saveMapToImage(const std::string& fileName);

    // --- Overlays and editing ---
    // The first overlay item under the view pixel, in overlay order; empty when none.
    std::shared_ptr<OverlayItem> getOverlayItemUnderPixelPosition(float x, float y);
    void setLocationOverlayPosition(double latitude, double longitude, float accuracy, float bearing,
                                    bool centerView);
    void cancelMouseOperation();
    void removeWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, bool deleteFromDatabase);
    void addOrUpdateWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, std::shared_ptr<AGGBitmap> bitmap,
                             bool databaseOnly);
    void refreshBookmarkOverlay(std::shared_ptr<AGGBitmap> bitmap);

    // The pointer, in view pixels. A press of button 1 picks up the waypoint under it
    // (while a track is edited, only one of its own) or else begins to drag the map; a
    // move drags what the press picked; a release reports a click or a move of the
    // waypoint, or adds a point to the edited track, and ends the press.
    //
    // A platform view that reports clicks its own way ends a press with endMousePress
    // instead of handleMouseRelease. The desktop widget is one: it presses, drags the map
    // and zooms on a double click through these handlers, but keeps two steps itself. It
    // moves a picked waypoint only while a track is edited, since outside editing a
    // waypoint belongs to a file or the track database and a click only shows it. And it
    // decides what a release does, because the main window owns what follows: the edited
    // track's point list and distance when a click adds a point, the edit dialog when a
    // waypoint is clicked, and taking back the point of a double click's first click.
    bool handleMousePress(float x, float y, int button);
    bool handleMouseMove(float x, float y, bool pressed);
    bool handleMouseRelease(float x, float y);
    void endMousePress(float x, float y);
    // Zooms one level in, or out, about the view pixel, without animation; false without
    // a map.
    bool handleDoubleClick(float x, float y, bool zoomOut);

    // --- Members (public: the engine objects and the track manager reach them) ---
    MapGenerator::AGGMutex viewMutex;
    std::atomic<bool> sizeKnown{false};
    std::atomic<bool> paused{false};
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

private:
    // The source name changes under the view lock, so a redraw sees it whole.
    void setMapFileName(const std::string& name);
    // Parks the animator, the tile worker and the mover, stops the mover and empties
    // the queue; the threads stay parked until proceedEngineThreads.
    void pauseEngineThreads();
    void proceedEngineThreads();
    // The settings' start position, else the source's start point and zoom level.
    void placeViewAtStart();
    std::shared_ptr<MapTrack::GpsTrack> editedTrack() const;
    void requestOverlayRedraw();
    // The waypoint whose marker is under the view pixel; while a track is edited only one
    // of its own. `halfHeight` receives half the marker's height.
    std::shared_ptr<MapTrack::TrackWayPoint> waypointAtPixel(float x, float y, float* halfHeight);
    // Route waypoints stay where the route put them.
    static bool isDraggable(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint);
};

} // namespace MapGenerator
