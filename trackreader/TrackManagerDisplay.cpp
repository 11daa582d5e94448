/*
 * Puts GPS tracks and routes on the map view as list overlays, with one polyline per segment and
 * one pin per waypoint, and keeps the overlay of one edited track in step with edits. The paints
 * are shared with the lines already drawn, so they are restyled under the overlay controller's
 * thread lock. The view's overlay list changes only under OverlayListLock, and an overlay's item
 * list only under that overlay's own mutex. displayedTracks maps each shown track to its overlay,
 * which makes a second display a no-op and lets removal find the overlay. The edited overlay holds
 * segment lines at indices 0 to segments-1, followed by waypoint pins in waypoint order, and the
 * incremental redraw methods depend on that layout.
 */
#include "trackreader/TrackManager.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/FreedMemory.h"
#include "core/MapSettings.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapView.h"
#include "mapview/Marker.h"
#include "mapview/OverlayController.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <new>
#include <utility>

namespace MapTrack {

using MapGenerator::AGGBitmap;
using MapGenerator::AGGPaint;
using MapGenerator::ListOverlay;
using MapGenerator::Marker;
using MapGenerator::Overlay;
using MapGenerator::OverlayController;
using MapGenerator::OverlayItem;
using MapGenerator::PolygonalChain;
using MapGenerator::Polyline;

namespace {

// Each channel is clamped to 0..255 and packed from high byte to low as red, green, blue, alpha.
// For example, (0, 0, 255, 255) becomes 0x0000FFFF, and a red of 300 is taken as 255.
int packColor(int red, int green, int blue, int alpha)
{
    auto channel = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
    // The shifts are done on uint32_t, so a red above 127 reaches the top bit without shifting a
    // signed int.
    return static_cast<int>(channel(red) << 24 | channel(green) << 16 | channel(blue) << 8 | channel(alpha));
}

// The packed colour is what the style applies, so it is set before the style.
void styleLinePaint(AGGPaint& paint, int red, int green, int blue, int alpha, float width)
{
    paint.setColor(packColor(red, green, blue, alpha));
    paint.setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
    // The width is in unscaled units and is multiplied by the map's scale factor, so 4.0 at a
    // factor of 2 strokes 8.
    paint.setStrokeWidth(MapCore::MapSettings::getScaleFactor() * width);
}

// Every polyline built with a paint receives the same shared object. Restyling that object later
// changes every line that was drawn with it.
std::shared_ptr<AGGPaint> makeLinePaint(int red, int green, int blue, int alpha)
{
    auto paint = std::make_shared<AGGPaint>();
    styleLinePaint(*paint, red, green, blue, alpha, 4.0f);
    return paint;
}

// Copies the segment's points into a new chain. The polyline is handed the shared paint.
std::shared_ptr<Polyline> makeLine(const TrackSegment& segment, const std::shared_ptr<AGGPaint>& paint)
{
    std::vector<MapCore::GeoPoint> points;
    segment.getPointsAsGeoPoints(points);
    return std::make_shared<Polyline>(std::make_shared<PolygonalChain>(points), paint);
}

// A pin of the overlay standing on the waypoint, carrying it for hit tests.
std::shared_ptr<Marker> makePin(const std::shared_ptr<TrackWayPoint>& waypoint,
                                const std::shared_ptr<AGGBitmap>& bitmap, const ListOverlay& overlay)
{
    // The point's constructor turns coordinates out of range into 0.
    auto marker = std::make_shared<Marker>(MapCore::GeoPoint(waypoint->latitude, waypoint->longitude), bitmap,
                                           overlay.markerPaint);
    // requestEditedTrackWaypointRedraw sets these two flags again and must keep them matching
    // these values.
    marker->anchorBottom = true;
    marker->centered = false;
    marker->payload = waypoint;
    return marker;
}

// The view's overlay list is guarded by the overlay controller's lock; before the view has
// an engine there is no overlay thread to guard against.
class OverlayListLock {
public:
    // If the view is null or has no controller, nothing is locked and the destructor does nothing.
    // The controller is held by shared_ptr, so the same object is unlocked even if the view's
    // pointer changes meanwhile.
    explicit OverlayListLock(MapGenerator::MapView* view)
        : m_controller(view != nullptr ? view->overlayController : nullptr)
    {
        if (m_controller) {
            m_controller->mutex.lock(__FILE__, __LINE__);
        }
    }
    ~OverlayListLock()
    {
        if (m_controller) {
            m_controller->mutex.unlock(__FILE__, __LINE__);
        }
    }
    // A copy would unlock the mutex a second time.
    OverlayListLock(const OverlayListLock&) = delete;
    OverlayListLock& operator=(const OverlayListLock&) = delete;

private:
    std::shared_ptr<OverlayController> m_controller;
};

// Matches by raw pointer and erases only the first match. It returns false and leaves the list
// untouched when the overlay is absent. The caller must hold OverlayListLock.
bool eraseOverlay(std::vector<std::shared_ptr<Overlay>>& overlays, const Overlay* overlay)
{
    const auto it = std::find_if(overlays.begin(), overlays.end(),
                                 [overlay](const std::shared_ptr<Overlay>& o) { return o.get() == overlay; });
    if (it == overlays.end()) {
        return false;
    }
    overlays.erase(it);
    return true;
}

} // namespace

// Blue lines serve the edited track, magenta lines serve tracks displayed without their own paint,
// and red lines serve routes without one.
TrackManager::TrackManager(MapGenerator::MapView* view_)
    : defaultTrackPaint(makeLinePaint(0, 0, 255, 255))
    , fallbackTrackPaint(makeLinePaint(255, 0, 255, 255))
    , defaultRoutePaint(makeLinePaint(255, 0, 0, 255))
    , view(view_)
{
}

TrackManager::~TrackManager() = default;

void TrackManager::requestOverlayRedraw()
{
    if (view == nullptr) {
        return;
    }
    // The local copy keeps the controller alive for the call even if the view drops it.
    if (const std::shared_ptr<OverlayController> controller = view->overlayController) {
        controller->requestRedraw();
    }
}

// Lines already on the map draw with this paint, and the controller lock places the change between
// two redraws. No redraw is requested here, so the new style shows at the next one.
void TrackManager::changePaintsBetweenRedraws(const std::shared_ptr<AGGPaint>& paint, int red, int green, int blue,
                                              int alpha, float width)
{
    const std::shared_ptr<OverlayController> controller = view != nullptr ? view->overlayController : nullptr;
    // The overlay thread holds its thread lock for each whole redraw.
    if (controller) {
        controller->lock(__FILE__, __LINE__);
    }
    styleLinePaint(*paint, red, green, blue, alpha, width);
    if (controller) {
        controller->unlock(__FILE__, __LINE__);
    }
}

void TrackManager::updateDefaultTrackColorAndWidth(int red, int green, int blue, int alpha, float width)
{
    // Affects the edited track's lines and every later line built from defaultTrackPaint. Tracks
    // shown with the fallback paint keep magenta.
    changePaintsBetweenRedraws(defaultTrackPaint, red, green, blue, alpha, width);
}

void TrackManager::updateDefaultRouteColorAndWidth(int red, int green, int blue, int alpha, float width)
{
    changePaintsBetweenRedraws(defaultRoutePaint, red, green, blue, alpha, width);
}

// Returns false when there is no view, no track, or the memory runs out. A line without its own
// paint gets the route default for routes and the fallback paint for tracks.
bool TrackManager::displayTrack(const std::shared_ptr<GpsTrack>& track, const std::shared_ptr<AGGBitmap>& waypointBitmap,
                                const std::shared_ptr<AGGPaint>& paint, bool isRoute,
                                const std::shared_ptr<AGGBitmap>& pattern)
{
    if (view == nullptr || !track) {
        return false;
    }
    // A track already shown keeps its earlier overlay, and the paint and pattern given now are
    // ignored. The result is still true because the track is on the map.
    if (displayedTracks.count(track) != 0) {
        return true;
    }
    const std::shared_ptr<AGGPaint> linePaint = paint ? paint : (isRoute ? defaultRoutePaint : fallbackTrackPaint);
    std::shared_ptr<ListOverlay> overlay;
    std::shared_ptr<Polyline> lastLine;
    try {
        overlay = std::make_shared<ListOverlay>();
        // The overlay is not on the map yet: its items need no lock.
        overlay->items.reserve(track->segments.size() + track->waypoints.size());
        for (const std::shared_ptr<TrackSegment>& segment : track->segments) {
            if (!segment) {
                continue;
            }
            std::shared_ptr<Polyline> line = makeLine(*segment, linePaint);
            line->pattern = pattern;
            overlay->items.push_back(line);
            // Ends as the line of the last non-null segment, and that line becomes
            // currentRouteLine below.
            lastLine = std::move(line);
        }
        for (const std::shared_ptr<TrackWayPoint>& waypoint : track->waypoints) {
            if (!waypoint) {
                continue;
            }
            // The waypoint object is marked in place, so the track's own data records whether it
            // was last shown as a route or as a track.
            waypoint->kind = isRoute ? TrackWayPoint::KIND_ROUTE : TrackWayPoint::KIND_TRACK;
            overlay->items.push_back(makePin(waypoint, waypointBitmap, *overlay));
        }
        // Recorded before insertion into the view's list. If the insertion throws, the catch block
        // erases the entry again.
        displayedTracks[track] = overlay;
        OverlayListLock lock(view);
        std::vector<std::shared_ptr<Overlay>>& overlays = view->overlays;
        auto at = overlays.end();
        // A route is inserted just before the edited track's overlay, which stays later in the
        // list. If that overlay is not found, find yields end and the route is appended.
        if (isRoute && editedTrack && editedOverlay) {
            at = std::find(overlays.begin(), overlays.end(), std::static_pointer_cast<Overlay>(editedOverlay));
        }
        // May throw bad_alloc. Unwinding then releases the list lock before the catch block runs.
        overlays.insert(at, overlay);
    } catch (const std::bad_alloc&) {
        // A track that does not fit into the memory left stays off the map, and what its
        // overlay took so far goes back to the system; the program goes on.
        displayedTracks.erase(track);
        overlay.reset();
        lastLine.reset();
        MapCore::FreedMemory::giveBack();
        return false;
    }
    // Set only after success. A previous current route stays on the map and in displayedTracks,
    // but is no longer current.
    if (isRoute) {
        currentRoute = track;
    }
    // Any displayed track with a non-null segment, route or not, makes its last line the one that
    // setRoutePattern changes.
    if (lastLine) {
        currentRouteLine = lastLine;
    }
    requestOverlayRedraw();
    return true;
}

// The caller must hold OverlayListLock and must have checked that view is non-null, because view
// is dereferenced here. If the overlay is not in the view's list, the map entry is kept and false
// is returned.
bool TrackManager::removeTrackFromList(const std::shared_ptr<GpsTrack>& track)
{
    if (!track) {
        return false;
    }
    const auto entry = displayedTracks.find(track);
    if (entry == displayedTracks.end()) {
        return false;
    }
    if (!eraseOverlay(view->overlays, entry->second.get())) {
        return false;
    }
    displayedTracks.erase(entry);
    return true;
}

// The list lock is released before the redraw is requested. A redraw is requested only when
// something was removed.
bool TrackManager::removeTrack(const std::shared_ptr<GpsTrack>& track)
{
    if (view == nullptr) {
        return false;
    }
    bool removed;
    {
        OverlayListLock lock(view);
        removed = removeTrackFromList(track);
    }
    if (removed) {
        requestOverlayRedraw();
    }
    return removed;
}

// currentRoute and its line are cleared even when nothing was removed, for example when
// currentRoute is null. setRoutePattern then does nothing until another track is displayed.
bool TrackManager::removeCurrentRoute()
{
    if (view == nullptr) {
        return false;
    }
    bool removed;
    {
        OverlayListLock lock(view);
        removed = removeTrackFromList(currentRoute);
    }
    currentRoute.reset();
    currentRouteLine.reset();
    if (removed) {
        requestOverlayRedraw();
    }
    return removed;
}

// Only this line's pattern changes, so the line's own mutex is enough and the overlay's is not
// taken. The pattern may be null.
void TrackManager::setRoutePattern(const std::shared_ptr<AGGBitmap>& pattern)
{
    if (!currentRouteLine) {
        return;
    }
    {
        MapCore::CoreMutexLocker locker(currentRouteLine->mutex, __FILE__, __LINE__);
        currentRouteLine->pattern = pattern;
    }
    requestOverlayRedraw();
}

// With no track given, a new empty track is stamped with the current time. A track without
// segments gets one empty segment. The overlay starts with a single empty line at index 0. With a
// null view, the edit state is set but nothing is placed on the map.
void TrackManager::startTrackEditingMode(std::shared_ptr<AGGBitmap> waypointBitmap, std::shared_ptr<GpsTrack> track)
{
    // Taken before track is replaced, because after that replacement the pointer is never null.
    const bool trackGiven = static_cast<bool>(track);
    // A track that was being edited leaves the map with its editing.
    std::shared_ptr<ListOverlay> previousOverlay = editedOverlay;
    // Wall-clock seconds: the time is written to track files and the database.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!track) {
        track = std::make_shared<GpsTrack>();
        track->time = now;
    }
    if (track->segments.empty()) {
        auto segment = std::make_shared<TrackSegment>();
        segment->startTime = now;
        track->segments.push_back(segment);
    }
    editedTrack = track;
    editedOverlay = std::make_shared<ListOverlay>();
    editedWaypointBitmap = std::move(waypointBitmap);
    // Placeholder line for segment 0. For a new track, changeEditedSegmentPoints grows this line
    // point by point.
    editedOverlay->items.push_back(
        std::make_shared<Polyline>(std::make_shared<PolygonalChain>(std::vector<MapCore::GeoPoint>()), defaultTrackPaint));
    if (view == nullptr) {
        return;
    }
    {
        OverlayListLock lock(view);
        // The old overlay is removed and the new one appended under one lock hold, so the overlay
        // thread never sees both or neither.
        if (previousOverlay) {
            eraseOverlay(view->overlays, previousOverlay.get());
        }
        view->overlays.push_back(editedOverlay);
    }
    if (trackGiven) {
        // A given track may already hold points and waypoints, so both lines and pins are rebuilt.
        requestEditedTrackRedraw(true, true);
    } else {
        requestOverlayRedraw();
    }
}

// With a null view, the edited track and overlay are kept. Otherwise the overlay leaves the map
// before the redraw is requested, and the edit state is cleared after. editedWaypointBitmap is not
// cleared.
void TrackManager::stopTrackEditingMode()
{
    if (view == nullptr) {
        return;
    }
    {
        OverlayListLock lock(view);
        if (editedOverlay) {
            eraseOverlay(view->overlays, editedOverlay.get());
        }
    }
    requestOverlayRedraw();
    editedTrack.reset();
    editedOverlay.reset();
}

// Lines are written index by index over the existing items. Pins are rebuilt by cutting the list
// back to the lines and appending a pin for each non-null waypoint. For example, 2 segments and 3
// waypoints give items 0-1 as lines and items 2-4 as pins.
void TrackManager::requestEditedTrackRedraw(bool rebuildLines, bool rebuildWaypoints)
{
    if (view == nullptr) {
        return;
    }
    if (editedTrack && editedOverlay) {
        // Read before the overlay mutex is taken, because that mutex does not guard the edited
        // track.
        const std::size_t segmentCount = editedTrack->segments.size();
        MapCore::CoreMutexLocker locker(editedOverlay->mutex, __FILE__, __LINE__);
        std::vector<std::shared_ptr<OverlayItem>>& items = editedOverlay->items;
        if (rebuildLines) {
            for (std::size_t i = 0; i < segmentCount; ++i) {
                const std::shared_ptr<TrackSegment>& segment = editedTrack->segments[i];
                // A null segment still gets an empty line, so later lines keep the index of their
                // segment.
                std::shared_ptr<Polyline> line =
                    segment ? makeLine(*segment, defaultTrackPaint)
                            : std::make_shared<Polyline>(
                                  std::make_shared<PolygonalChain>(std::vector<MapCore::GeoPoint>()), defaultTrackPaint);
                if (i < items.size()) {
                    items[i] = line;
                } else {
                    items.push_back(line);
                }
            }
        }
        if (rebuildWaypoints) {
            // Drops every pin. For example, 2 segments and 5 items leave items 0 and 1.
            if (items.size() > segmentCount) {
                items.resize(segmentCount);
            }
            for (const std::shared_ptr<TrackWayPoint>& waypoint : editedTrack->waypoints) {
                if (waypoint) {
                    items.push_back(makePin(waypoint, editedWaypointBitmap, *editedOverlay));
                }
            }
        }
    }
    requestOverlayRedraw();
}

// Shared by the point edits. It finds the line at the segment index and runs change on its points,
// holding the overlay mutex and then the chain mutex. Only the drawn chain changes, not the edited
// track's segment data.
void TrackManager::changeEditedSegmentPoints(int segmentIndex,
                                             const std::function<void(std::vector<MapCore::GeoPoint>&)>& change)
{
    if (view == nullptr || !editedTrack || !editedOverlay || segmentIndex < 0
        || static_cast<std::size_t>(segmentIndex) >= editedTrack->segments.size()) {
        return;
    }
    {
        MapCore::CoreMutexLocker locker(editedOverlay->mutex, __FILE__, __LINE__);
        const std::vector<std::shared_ptr<OverlayItem>>& items = editedOverlay->items;
        // The overlay can hold fewer lines than the track has segments, for example the single
        // placeholder line before any rebuild.
        if (static_cast<std::size_t>(segmentIndex) >= items.size()) {
            return;
        }
        // The item at this index may not be a polyline, in which case nothing changes.
        const auto line = std::dynamic_pointer_cast<Polyline>(items[static_cast<std::size_t>(segmentIndex)]);
        if (!line || !line->chain) {
            return;
        }
        MapCore::CoreMutexLocker chainLocker(line->chain->mutex, __FILE__, __LINE__);
        change(line->chain->geoPoints);
        // Set while the chain mutex is still held, so the flag and the points change together for
        // anyone taking the same mutex.
        line->chain->invalidated = true;
    }
    requestOverlayRedraw();
}

void TrackManager::requestEditedTrackRedrawLastTrackPointOnly(const MapCore::GeoPoint& point, int segmentIndex)
{
    // The lambda runs inside this call, so capturing point by reference outlives no scope. Only
    // latitude and longitude are copied into the new point.
    changeEditedSegmentPoints(segmentIndex, [&point](std::vector<MapCore::GeoPoint>& points) {
        points.emplace_back(point.latitude, point.longitude);
    });
}

void TrackManager::requestEditedTrackRedrawDeleteTrackPointOnly(int pointIndex, int segmentIndex)
{
    // An out-of-range pointIndex leaves the points unchanged, but a redraw is still requested.
    changeEditedSegmentPoints(segmentIndex, [pointIndex](std::vector<MapCore::GeoPoint>& points) {
        if (pointIndex >= 0 && static_cast<std::size_t>(pointIndex) < points.size()) {
            points.erase(points.begin() + pointIndex);
        }
    });
}

// The waypoint is found by pointer identity. Its pin is expected at segments + waypoint index; for
// example, 2 segments and waypoint 1 give item 3.
void TrackManager::requestEditedTrackWaypointRedraw(TrackWayPoint* waypoint)
{
    if (view == nullptr || !editedTrack || !editedOverlay || waypoint == nullptr) {
        return;
    }
    const std::vector<std::shared_ptr<TrackWayPoint>>& waypoints = editedTrack->waypoints;
    const auto it = std::find_if(waypoints.begin(), waypoints.end(),
                                 [waypoint](const std::shared_ptr<TrackWayPoint>& w) { return w.get() == waypoint; });
    if (it == waypoints.end()) {
        return;
    }
    const std::size_t position = editedTrack->segments.size() + static_cast<std::size_t>(it - waypoints.begin());
    {
        MapCore::CoreMutexLocker locker(editedOverlay->mutex, __FILE__, __LINE__);
        if (position >= editedOverlay->items.size()) {
            return;
        }
        const auto marker = std::dynamic_pointer_cast<Marker>(editedOverlay->items[position]);
        if (!marker) {
            return;
        }
        MapCore::CoreMutexLocker markerLocker(marker->mutex, __FILE__, __LINE__);
        // The pin takes the waypoint's current coordinates, which are changed elsewhere.
        marker->position = MapCore::GeoPoint(waypoint->latitude, waypoint->longitude);
        marker->anchorBottom = true;
        marker->centered = false;
    }
    requestOverlayRedraw();
}

// Works with no view, because only the overlay's items change. When redrawNow is set, the pin is
// found by the waypoint's index in editedTrack->waypoints. That lookup reaches this appended pin
// only if the waypoint is already last in that list and the pins ahead of it match.
void TrackManager::editedTrackAddWaypointForDrawing(std::shared_ptr<TrackWayPoint> waypoint, bool redrawNow)
{
    if (!editedOverlay || !waypoint) {
        return;
    }
    {
        MapCore::CoreMutexLocker locker(editedOverlay->mutex, __FILE__, __LINE__);
        editedOverlay->items.push_back(makePin(waypoint, editedWaypointBitmap, *editedOverlay));
    }
    if (redrawNow) {
        requestEditedTrackWaypointRedraw(waypoint.get());
    }
}

} // namespace MapTrack
