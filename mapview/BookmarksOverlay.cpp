/*
 * Keeps bookmark pins in two containers that must agree. One is the overlay's drawn item list,
 * guarded by the overlay mutex. The other is the bookmarks map from waypoint to marker, ordered by
 * the waypoint's unique id. Adding appends to both, removing finds the map entry and then drops
 * that same marker object from the list, and clearing empties both. Updates change an existing
 * marker in place.
 */
#include "mapview/BookmarksOverlay.h"

#include "core/CoreMutexLocker.h"
#include "mapview/Marker.h"

#include <algorithm>

namespace MapGenerator {

void BookmarksOverlay::addBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint,
                                   const std::shared_ptr<AGGBitmap>& bitmap)
{
    if (!waypoint) {
        return;
    }
    // The point's constructor replaces coordinates out of range (or not a number) by 0.
    auto marker =
        std::make_shared<Marker>(MapCore::GeoPoint(waypoint->latitude, waypoint->longitude), bitmap, markerPaint);
    marker->payload = waypoint;
    marker->anchorBottom = true;
    marker->centered = false;
    marker->visible = waypoint->visible;
    {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        items.push_back(marker);
    }
    // Identity is the uniqueId, not the pointer, so another waypoint object with the same id
    // counts as already known.
    bookmarks.emplace(waypoint, marker);
}

void BookmarksOverlay::updateBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint)
{
    if (!waypoint) {
        return;
    }
    const auto entry = bookmarks.find(waypoint);
    if (entry == bookmarks.end()) {
        return;
    }
    Marker& marker = *entry->second;
    {
        MapCore::CoreMutexLocker locker(marker.mutex, __FILE__, __LINE__);
        // Coordinates out of range become 0 here, just as in addBookmark.
        marker.position = MapCore::GeoPoint(waypoint->latitude, waypoint->longitude);
    }
    marker.visible = waypoint->visible;
}

void BookmarksOverlay::removeBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint)
{
    if (!waypoint) {
        return;
    }
    const auto entry = bookmarks.find(waypoint);
    if (entry == bookmarks.end()) {
        return;
    }
    {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        // Matched by address, because the list holds the very marker object the map entry points
        // to; only the first match is erased.
        const Marker* marker = entry->second.get();
        const auto it = std::find_if(items.begin(), items.end(),
                                     [marker](const std::shared_ptr<OverlayItem>& item) { return item.get() == marker; });
        if (it != items.end()) {
            items.erase(it);
        }
    }
    bookmarks.erase(entry);
}

void BookmarksOverlay::clearBookmarks()
{
    {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        items.clear();
    }
    bookmarks.clear();
}

std::shared_ptr<MapTrack::TrackWayPoint> BookmarksOverlay::getBookmarkForDBRowId(int64_t rowId) const
{
    // A linear walk in uniqueId order, so among waypoints sharing a row id the one with the
    // smallest uniqueId wins; an empty pointer when none matches.
    for (const auto& entry : bookmarks) {
        if (entry.first->dbRowId == rowId) {
            return entry.first;
        }
    }
    return {};
}

} // namespace MapGenerator
