#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapGenerator {
class AGGBitmap;
class AGGPaint;
} // namespace MapGenerator

namespace MapControls {

// A small translucent panel with four readings of a trip (elapsed time, speed, distance,
// altitude), drawn into a bitmap of its own for placing over the map.
class TripComputerControl {
public:
    // Two columns of two readings (240 x 60 at scale 1), or any other value: one row of
    // four (480 x 30 at scale 1).
    enum Align : int { ALIGN_TWO_COLUMNS = 0, ALIGN_ONE_ROW = 1 };

    TripComputerControl(int width, int height, Align align);
    ~TripComputerControl();
    TripComputerControl(const TripComputerControl&) = delete;
    TripComputerControl& operator=(const TripComputerControl&) = delete;

    // A new bitmap (and scale) unless the bitmap already has this size; the layout always
    // follows the new align.
    void changeSize(int width, int height, Align align);
    void setUnits(const std::string& speedUnitText, const std::string& distanceUnitText,
                  const std::string& altitudeUnitText);
    // Values of 0.001 or less show "--"; the time is in milliseconds.
    void setValues(float speed, float distance, float altitude, int64_t timeMs, bool redraw);
    void setTime(int64_t timeMs, bool redraw);
    // Draws the panel into the bitmap; nothing without one.
    void drawControl();

    std::shared_ptr<MapGenerator::AGGBitmap> bitmap;
    std::shared_ptr<MapGenerator::AGGPaint> backgroundPaint;
    std::shared_ptr<MapGenerator::AGGPaint> borderPaint;
    std::shared_ptr<MapGenerator::AGGPaint> textPaint;
    Align align;
    std::vector<uint32_t> speedUnit;
    std::vector<uint32_t> distanceUnit;
    std::vector<uint32_t> altitudeUnit;
    std::vector<uint32_t> speedText;
    std::vector<uint32_t> distanceText;
    std::vector<uint32_t> altitudeText;
    std::vector<uint32_t> timeText;
    std::vector<uint32_t> secondsText;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    static void setText(std::vector<uint32_t>& target, const char* text);
    static void setValueText(std::vector<uint32_t>& target, float value);
};

} // namespace MapControls
