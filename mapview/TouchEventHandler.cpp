/*
 * Handles single-button drags and pinch zooms for the map view. A drag moves the view position by
 * each pointer step. A pinch scales the frame buffer about a focus point while it runs, then asks
 * the position to zoom by the whole levels nearest the scale reached. Drag state and pinch state
 * are kept apart, and onScaleBegin must come before onScale and onScaleEnd so both scales start at
 * 1.
 */
#include "mapview/TouchEventHandler.h"

#include "mapview/FrameBuffer.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"
#include "mapview/RoundCust.h"

#include <cmath>

namespace MapGenerator {

namespace {

constexpr int kFirstButton = 1;
// ln 2, to turn the natural log of the scale into a count of base-2 levels.
constexpr double kLn2 = 0.6931471805599453;

} // namespace

// The position pointer is taken once, so the handler keeps the position the view had when it was
// made.
TouchEventHandler::TouchEventHandler(MapView* view) : mapView(view), mapViewPosition(view->mapViewPosition.get()) {}

bool TouchEventHandler::onActionDown(float x, float y, int button)
{
    if (button != kFirstButton)
        return false;
    activePointer = kFirstButton;
    lastX = x;
    lastY = y;
    return true;
}

bool TouchEventHandler::onActionMove(float x, float y)
{
    if (activePointer != kFirstButton)
        return false;
    if (mapViewPosition)
        mapViewPosition->moveCenter(static_cast<float>(x - lastX), static_cast<float>(y - lastY));
    lastX = x;
    lastY = y;
    return true;
}

bool TouchEventHandler::onActionUp(float /*x*/, float /*y*/)
{
    activePointer = -1;
    return true;
}

bool TouchEventHandler::onScaleBegin(float newFocusX, float newFocusY)
{
    scaleApplied = 1.0f;
    scaleAccumulated = 1.0f;
    // A focus at or below zero on either axis falls back to the view centre, half the width and
    // half the height.
    if (newFocusX > 0.0f && newFocusY > 0.0f) {
        focusX = newFocusX;
        focusY = newFocusY;
    } else {
        focusX = static_cast<float>(mapView->getWidth() >> 1);
        focusY = static_cast<float>(mapView->getHeight() >> 1);
    }
    return true;
}

bool TouchEventHandler::onScale(float factor)
{
    const float accumulated = scaleAccumulated * factor;
    // Also keeps the gathered scale from running out of range, where it could no
    // longer be divided by.
    if (!(factor > 0.0f) || !std::isfinite(factor) || !(accumulated > 0.0f) || !std::isfinite(accumulated))
        return true;
    scaleAccumulated = accumulated;
    if (scaleAccumulated < scaleApplied - scaleBand || scaleAccumulated > scaleApplied + scaleBand) {
        if (const std::shared_ptr<FrameBuffer> frameBuffer = mapView->frameBuffer) {
            // The frame buffer already carries scaleApplied, so only the ratio is posted: going
            // from 1.0 to 1.1 posts 1.1, then going on to 1.2 posts about 1.091.
            const float step = scaleAccumulated / scaleApplied;
            frameBuffer->matrixPostScale(step, step, focusX, focusY);
        }
        mapView->postInvalidate();
        scaleApplied = scaleAccumulated;
    }
    return true;
}

bool TouchEventHandler::onScaleEnd()
{
    // Rounds log2 of the shown scale: 1.5 gives 0.58, so 1 level; 0.7 gives -0.51, so -1 level;
    // 1.3 gives 0.38, so 0 levels.
    const int levels = static_cast<int>(roundCust(std::log(static_cast<double>(scaleApplied)) / kLn2));
    if (mapViewPosition)
        mapViewPosition->zoom(levels, scaleApplied);
    return true;
}

} // namespace MapGenerator
