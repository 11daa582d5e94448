#pragma once

#include "canvas/AGGMutex.h"
#include "core/MapPosition.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MapGenerator {

class AGGBitmap;
class AGGPaint;
class MapView;

// A small transparent picture of a scale bar for the current view: a bar of a round
// length in metres or feet, short enough to fit the picture, labelled above in m, km,
// ft or mi. The map widget draws the picture in the view's lower left corner.
//
// Redraws hold the lock for their whole run; readers of the bitmap take the same lock,
// so they never see a half-drawn bar.
class MapScaleBar {
public:
    // Keys of the unit texts.
    enum TextField { FOOT = 0, KILOMETER = 1, METER = 2, MILE = 3 };

    static const int BITMAP_WIDTH;  // before the scale factor
    static const int BITMAP_HEIGHT; // before the scale factor
    static const double METER_FOOT_RATIO;
    // A north-south move of more than this many degrees changes the ground resolution
    // enough to redraw.
    static const double LATITUDE_REDRAW_THRESHOLD;
    // The map scale factor as a whole number (at least 1), stored by every constructor.
    static int SCALE_FACTOR;
    // Bar lengths, longest first: metres, and feet (5000 miles down to 1 foot).
    static const std::vector<int> SCALE_BAR_VALUES_METRIC;
    static const std::vector<int> SCALE_BAR_VALUES_IMPERIAL;

    explicit MapScaleBar(MapView* mapView);
    ~MapScaleBar();
    MapScaleBar(const MapScaleBar&) = delete;
    MapScaleBar& operator=(const MapScaleBar&) = delete;

    void setDefaultTexts();
    // Sets up the four paints shared by every scale bar for the current scale factor.
    void configurePaints();

    // Redraws the picture when the view moved enough since the last time, or when asked.
    void redrawScaleBar();
    bool isRedrawNecessary();
    // Draws a bar of the given pixel length and its label for the length.
    void redrawMapScaleBitmap(float pixels, int length);
    void drawScaleBar(float pixels, AGGPaint& paint);
    void drawScaleText(int value, const std::string& unit, AGGPaint& paint);
    // Nothing to release before the destructor.
    void destroy() {}

    // The longest bar length of the unit system that takes fewer than maxPixels pixels
    // at the resolution (metres per pixel), or the shortest of all; pixels is its length
    // in pixels.
    static int chooseLength(double metersPerPixel, bool imperial, float maxPixels, float& pixels);
    // The label of a length: "1 km", "500 m", "2 mi", "2000 ft".
    std::string getScaleText(int length, bool imperial) const;

    std::shared_ptr<AGGBitmap> getBitmap() const { return mapScaleBitmap; }

    AGGMutex mutex;
    MapView* const mapView;
    // Feet and miles instead of metres and kilometres; the view sets it from the settings.
    std::atomic<bool> imperialUnits{false};
    std::shared_ptr<MapCore::MapPosition> lastPosition;
    std::shared_ptr<AGGBitmap> mapScaleBitmap;
    // Set by the view when the settings change, so the next redraw draws anew.
    std::atomic<bool> redrawNeeded{false};
    std::atomic<bool> shown{true};
    std::map<TextField, std::string> texts;

private:
    // A length as the number and unit of its label: kilometres from 1000 m, miles from
    // 5280 ft.
    static void splitLength(int length, bool imperial, int& value, TextField& unit);

    // Shared by all scale bars, made at first use: a paint reads the map settings when
    // it is built, which must not happen before the program has set them.
    static AGGPaint& scaleBarPaint();
    static AGGPaint& scaleBarStrokePaint();
    static AGGPaint& scaleTextPaint();
    static AGGPaint& scaleTextStrokePaint();
};

} // namespace MapGenerator
