#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/Overlay.h"

#include <atomic>
#include <memory>

namespace MapGenerator {

class CircleOverlay;
class Marker;

// A current position: an accuracy circle in metres and a marker that can turn to a
// direction. Hidden until its owner gives the marker an image and makes it visible.
class LocationOverlay : public Overlay {
public:
    LocationOverlay();

    // Moves marker and circle (coordinates out of range become 0), turns the marker to
    // the direction in degrees and sets the accuracy radius in metres. Asks for no
    // redraw: the caller does.
    bool setLocation(double latitude, double longitude, float accuracy, float direction);

    void draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm) override;
    void drawAt(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                float minimumStepKm) override;
    bool isEmpty() override { return !visible; }
    // The circle is tested before the marker.
    std::shared_ptr<OverlayItem> isUnderPixelPosition(float x, float y) override;

    // Held while the overlay draws.
    AGGMutex mutex;
    std::shared_ptr<CircleOverlay> accuracyCircle;
    std::shared_ptr<Marker> positionMarker;
    std::atomic<bool> visible{false};
    std::atomic<bool> showCircle{true};
    std::atomic<bool> showMarker{true};
};

} // namespace MapGenerator
