/*
 * Draws a trip computer panel into its own AGG bitmap. The constructor makes three paints
 * (translucent fill, dashed border, text), sizes the bitmap and fills in default units and
 * placeholder readings. The setters only turn units and values into UTF-32 text. drawControl lays
 * the four readings out from the bitmap size and the scales that changeSize sets, and paints
 * everything anew. Each paint draws onto the bitmap given to it by setCanvasShader, so every new
 * bitmap is handed to all three paints.
 */
#include "mapview/TripComputerControl.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/StringHelpers.h"

#include <array>
#include <cstdio>

namespace MapControls {

using MapGenerator::AGGBitmap;
using MapGenerator::AGGPaint;
using MapRenderTheme::RenderDefs;

namespace {

// One paint with a colour and a fill or stroke style; the three panel paints start from this and
// differ only in later settings.
std::shared_ptr<AGGPaint> makePaint(uint32_t rgba, RenderDefs::Style style)
{
    auto paint = std::make_shared<AGGPaint>();
    paint->setColor(static_cast<int>(rgba));
    paint->setStyle(style);
    return paint;
}

} // namespace

TripComputerControl::TripComputerControl(int width, int height, Align align_)
    : backgroundPaint(makePaint(0x141414B4u, RenderDefs::Style::FILL))
    , borderPaint(makePaint(0x808080B4u, RenderDefs::Style::STROKE))
    , textPaint(makePaint(0xFF0A0AFFu, RenderDefs::Style::STROKE))
    , align(align_)
{
    borderPaint->setDashPathEffect({4.0f, 4.0f});
    borderPaint->setStrokeWidth(2.0f);
    // The typeface is set between lockFont and unlockFont, the same pairing drawControl keeps
    // around its text calls.
    textPaint->lockFont();
    textPaint->setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, true);
    textPaint->unlockFont();
    textPaint->setTextSize(20.0f);
    changeSize(width, height, align_);
    setUnits("km/h", "km", "m");
    // Values and time are set without drawing, so the bitmap stays empty until the first
    // drawControl.
    setValues(0.0f, 0.0f, 0.0f, 0, false);
}

TripComputerControl::~TripComputerControl() = default;

void TripComputerControl::changeSize(int width, int height, Align align_)
{
    align = align_;
    if (bitmap && bitmap->getWidth() == width && bitmap->getHeight() == height) {
        return;
    }
    bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    if (bitmap->getPixels() == nullptr) {
        // A size the canvas cannot draw at: no panel.
        bitmap.reset();
        return;
    }
    backgroundPaint->setCanvasShader(bitmap);
    borderPaint->setCanvasShader(bitmap);
    textPaint->setCanvasShader(bitmap);
    if (align == ALIGN_TWO_COLUMNS) {
        // The scales compare the size with the layout's reference panel: 480 x 60 in two columns
        // gives scaleX 2 and scaleY 1.
        scaleX = static_cast<float>(width) / 240.0f;
        scaleY = static_cast<float>(height) / 60.0f;
    } else {
        scaleX = static_cast<float>(width) / 480.0f;
        scaleY = static_cast<float>(height) / 30.0f;
    }
    // The border width follows the horizontal scale, 2 pixels at scale 1.
    borderPaint->setStrokeWidth(2.0f * scaleX);
}

void TripComputerControl::setText(std::vector<uint32_t>& target, const char* text)
{
    target.clear();
    MapCore::StringHelpers::convertTextToUTF32(text, target);
}

void TripComputerControl::setValueText(std::vector<uint32_t>& target, float value)
{
    // Zero, negative and tiny values show "--"; others get two decimals, so 3.5 shows "3.50".
    if (static_cast<double>(value) > 0.001) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%0.2f", static_cast<double>(value));
        setText(target, buffer);
    } else {
        setText(target, "--");
    }
}

void TripComputerControl::setUnits(const std::string& speedUnitText, const std::string& distanceUnitText,
                                   const std::string& altitudeUnitText)
{
    setText(speedUnit, speedUnitText.c_str());
    setText(distanceUnit, distanceUnitText.c_str());
    setText(altitudeUnit, altitudeUnitText.c_str());
}

void TripComputerControl::setValues(float speed, float distance, float altitude, int64_t timeMs, bool redraw)
{
    setValueText(speedText, speed);
    setValueText(distanceText, distance);
    setValueText(altitudeText, altitude);
    setTime(timeMs, false);
    if (redraw) {
        drawControl();
    }
}

void TripComputerControl::setTime(int64_t timeMs, bool redraw)
{
    if (timeMs < 1) {
        setText(timeText, "--:--");
        setText(secondsText, "--");
    } else {
        // Whole seconds, split into hours:minutes and a separate seconds text: 3725000 ms is 3725
        // s, shown as "01:02" and "05".
        const long long seconds = static_cast<long long>(timeMs / 1000);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60);
        setText(timeText, buffer);
        std::snprintf(buffer, sizeof buffer, "%02lld", (seconds % 3600) % 60);
        setText(secondsText, buffer);
    }
    if (redraw) {
        drawControl();
    }
}

void TripComputerControl::drawControl()
{
    if (!bitmap) {
        return;
    }
    const double w = bitmap->getWidth();
    const double h = bitmap->getHeight();
    const double s = scaleX;
    const double t = scaleY;

    AGGPaint clearing;
    clearing.setCanvasShader(bitmap);
    // A temporary paint on the same bitmap clears it to all-zero transparency, so earlier readings
    // do not show through the translucent background.
    clearing.m_agg2d.clearAll(0, 0, 0, 0);

    // The background is inset by one scaled pixel on each side, with corners of radius 8.
    backgroundPaint->m_agg2d.roundedRect(s, s, w - s, h - s, 8, 8, 8, 8);

    Agg2D& text = textPaint->m_agg2d;
    textPaint->lockFont();

    const bool twoColumns = align == ALIGN_TWO_COLUMNS;
    if (twoColumns) {
        // One divider at the middle in two columns; in one row, three dividers at the quarter
        // points, each shifted left by one scaled pixel.
        borderPaint->m_agg2d.line((w - 2 * s) / 2, 5 * t, (w - 2 * s) / 2, h - 5 * t);
    } else {
        for (const double x : {(w / 2 - 2 * s) / 2, (w - 2 * s) / 2, (1.5 * w - 2 * s) / 2}) {
            borderPaint->m_agg2d.line(x, 5 * t, x, h - 5 * t);
        }
    }

    // Units are measured at the small size they are later drawn in. Each reading's x is its
    // column's right end less the unit width and 5 scaled pixels. The right-aligned value ends at
    // x, and the left-aligned unit after it ends 5 scaled pixels before the column's end.
    textPaint->setTextSize(static_cast<float>(10 * s));
    textPaint->updateFont();
    auto widthOf = [&text](const std::vector<uint32_t>& codePoints) { return text.textWidth(codePoints); };

    struct Reading {
        const std::vector<uint32_t>* value;
        const std::vector<uint32_t>* unit;
        double x;
        double y;
    };
    std::array<Reading, 4> readings;
    if (twoColumns) {
        const double column1 = (w - 2 * s) / 2 - widthOf(speedUnit) - 5 * s;
        const double column2 = (w - s) - widthOf(distanceUnit) - 5 * s;
        // q is a quarter of the inner height: the upper row sits at one quarter and the lower at
        // three quarters, each moved 2 scaled pixels toward the middle.
        const double q = (h - 2 * s) / 4;
        readings = {Reading{&timeText, &secondsText, column1, q + 2 * t},
                    Reading{&altitudeText, &altitudeUnit, column2, q + 2 * t},
                    Reading{&speedText, &speedUnit, column1, 3 * q - 2 * t},
                    Reading{&distanceText, &distanceUnit, column2, 3 * q - 2 * t}};
    } else {
        const double y = (h - 2 * s) / 2 + 2 * t;
        readings = {Reading{&timeText, &secondsText, (w / 2 - 2 * s) / 2 - widthOf(secondsText) - 5 * s, y},
                    Reading{&altitudeText, &altitudeUnit, (w - 2 * s) / 2 - widthOf(altitudeUnit) - 5 * s, y},
                    Reading{&speedText, &speedUnit, (1.5 * w - 2 * s) / 2 - widthOf(speedUnit) - 5 * s, y},
                    Reading{&distanceText, &distanceUnit, (w - s) - widthOf(distanceUnit) - 5 * s, y}};
    }

    textPaint->setTextSize(static_cast<float>(20 * s));
    textPaint->updateFont();
    textPaint->setTextAlign(RenderDefs::Align::RIGHT);
    for (const Reading& reading : readings) {
        // Values in the large text, right-aligned so each ends at its reading's x.
        text.text(reading.x, reading.y, *reading.value, false, 0.0, 0.0);
    }
    textPaint->setTextSize(static_cast<float>(10 * s));
    textPaint->updateFont();
    textPaint->setTextAlign(RenderDefs::Align::LEFT);
    for (const Reading& reading : readings) {
        // Units in the small text, left-aligned at the same x and 5 scaled pixels higher, so each
        // sits raised after its value; the time's unit is the seconds text.
        text.text(reading.x, reading.y - 5 * s, *reading.unit, false, 0.0, 0.0);
    }

    // Pairs with the lockFont before the layout.
    textPaint->unlockFont();
}

} // namespace MapControls
