#pragma once

#include "canvas/AGGMutex.h"
#include "core/BoundingBox.h"
#include "core/GeoPoint.h"
#include "core/MapPosition.h"

#include <atomic>
#include <memory>

namespace MapGenerator {

class MapView;

// Where the view looks: the geographic centre and the zoom level. Every change also
// moves or scales the frame buffer's pending picture, so the screen follows at once,
// before new tiles arrive, and then lets the view redraw.
//
// The lock is held while the values change; it is released before the frame buffer is
// touched and before the redraw, so this lock and the frame buffer's are never held
// together. Other threads read the values without the lock, through the getters, which
// treat a value out of range as 0. A change publishes latitude, longitude and zoom level
// together (a sequence count, odd while it is under way), and getMapPosition and
// getCenter return them as one set: a reader never pairs the latitude of one pan step
// with the longitude of another, nor a new level with the centre of the old one.
class MapViewPosition {
public:
    explicit MapViewPosition(MapView* mapView);

    // setCenterInternal, then a redraw.
    void setCenter(const MapCore::GeoPoint& point);
    // Moves the centre and the picture; no redraw.
    void setCenterInternal(const MapCore::GeoPoint& point);
    // Moves the map content by dx, dy view pixels (positive: right, down), stopping at
    // the edges of the map, then redraws.
    void moveCenter(float dx, float dy);
    void setZoomLevel(unsigned char zoomLevel);
    // Sets the (clamped) level and scales the picture about the view centre; no redraw.
    void setZoomLevelInternal(unsigned char zoomLevel);
    // The same, scaling about the view pixel (pivotX, pivotY).
    void setZoomLevelInternal(unsigned char zoomLevel, int pivotX, int pivotY);
    // Stores the clamped level and returns the scale factor from the old level to it
    // (1.0 when the level stays). The caller holds the lock.
    float setZoomLevelNew(int zoomLevel);
    // The level clamped to the zoom controls' lowest and the view's highest level.
    unsigned char limitZoomLevel(int zoomLevel) const;
    // A zoom step animated from startScale to the new level's scale about the centre.
    void zoom(int zoomLevelDiff, float startScale);
    void zoomWithoutAnimation(int zoomLevelDiff, int pivotX, int pivotY);
    void setMapPosition(const std::shared_ptr<MapCore::MapPosition>& mapPosition);

    // The point under view pixel (x, y). The flag has no effect.
    MapCore::GeoPoint getGeoPointForPosition(float x, float y, bool unused);
    // The geographic box the view shows, clamped to the map's edges.
    std::shared_ptr<MapCore::BoundingBox> getBoundingBox();

    // Readers for any thread, without the lock; out-of-range values read as 0. The
    // centre and the position are consistent snapshots; threads that need more than one
    // of the values read them through getMapPosition.
    double getLatitude() const;
    double getLongitude() const;
    MapCore::GeoPoint getCenter() const;
    unsigned char getZoomLevel() const { return zoomLevel.load(); }
    MapCore::MapPosition getMapPosition() const;

    AGGMutex mutex;
    std::atomic<double> latitude{0.0};
    std::atomic<double> longitude{0.0};
    MapView* const mapView;
    std::atomic<unsigned char> zoomLevel{0};

private:
    // Stores the three values as one change; the caller holds the lock. Calls nothing
    // else, so no reader on this thread can wait for its end.
    void publish(double newLatitude, double newLongitude, unsigned char newZoomLevel);
    // The zoom controls follow a new level; returns the scale from the old level to it.
    float zoomLevelChanged(unsigned char oldLevel, unsigned char newLevel);

    // Even when the values are whole; see publish.
    std::atomic<unsigned> changeCount{0};

    // The frame buffer's pending picture and the zoom animation follow every change;
    // without a frame buffer or an animator (no engine yet) these only skip.
    void postTranslate(float dx, float dy);
    void postScale(float factor, float pivotX, float pivotY);
    void startZoomAnimation(float startScale, float endScale);

    static double validLatitude(double latitude);
    static double validLongitude(double longitude);
};

} // namespace MapGenerator
