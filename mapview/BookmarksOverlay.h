#pragma once

#include "core/TrackWayPoint.h"
#include "mapview/ListOverlay.h"

#include <cstdint>
#include <map>
#include <memory>

namespace MapGenerator {

class AGGBitmap;
class Marker;

// Bookmarks (waypoints of no track) as pins, one per waypoint. None of its operations
// asks for a redraw: the caller does.
class BookmarksOverlay : public ListOverlay {
public:
    struct WaypointIdentityOrder {
        bool operator()(const std::shared_ptr<MapTrack::TrackWayPoint>& a,
                        const std::shared_ptr<MapTrack::TrackWayPoint>& b) const
        {
            return a->uniqueId < b->uniqueId;
        }
    };

    BookmarksOverlay() = default;

    // A pin for the waypoint, drawn from now on; a waypoint already known keeps its first
    // entry (the new pin is still drawn).
    void addBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint, const std::shared_ptr<AGGBitmap>& bitmap);
    // Moves and shows or hides the waypoint's pin; nothing for an unknown waypoint.
    void updateBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint);
    // Removes the pin of the waypoint's entry; nothing for an unknown waypoint.
    void removeBookmark(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint);
    // Removes every pin, also the extra pins of waypoints that were added more than once.
    void clearBookmarks();
    // The first bookmark, in identity order, stored under the database row id.
    std::shared_ptr<MapTrack::TrackWayPoint> getBookmarkForDBRowId(int64_t rowId) const;

    std::map<std::shared_ptr<MapTrack::TrackWayPoint>, std::shared_ptr<Marker>, WaypointIdentityOrder> bookmarks;
};

} // namespace MapGenerator
