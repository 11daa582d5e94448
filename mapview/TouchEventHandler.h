#pragma once

#include <cstdint>

namespace MapGenerator {

class MapView;
class MapViewPosition;

// Turns pointer and pinch events into drags, pinch scaling and zoom steps. GUI thread.
class TouchEventHandler {
public:
    // Takes the view's current position; the handler is made anew with every engine.
    explicit TouchEventHandler(MapView* mapView);

    // Starts a drag with the first button; false for any other button.
    bool onActionDown(float x, float y, int button);
    // Moves the map content with the pointer while a drag is under way.
    bool onActionMove(float x, float y);
    bool onActionUp(float x, float y);

    // A pinch about the focus, or about the view centre when the focus is not inside.
    bool onScaleBegin(float focusX, float focusY);
    // One pinch step. The picture follows only once the gathered scale leaves a band of
    // 0.05 around the shown scale, so tiny finger jitter does not repaint; a factor that
    // is not a positive number is ignored.
    bool onScale(float factor);
    // Ends the pinch with a zoom step to the nearest whole level, animated from the
    // scale already shown.
    bool onScaleEnd();

    MapView* const mapView;
    MapViewPosition* const mapViewPosition;
    double lastX = -1.0;
    double lastY = -1.0;
    int activePointer = -1;
    int64_t lastTapTime = 0;
    float scaleBand = 0.05f;
    float focusX = 0.0f;
    float focusY = 0.0f;
    float scaleApplied = 1.0f;
    float scaleAccumulated = 1.0f;
};

} // namespace MapGenerator
