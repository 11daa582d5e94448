/*
 * Keeps a scale bar picture up to date under the bar's mutex. redrawScaleBar checks whether the
 * zoom or latitude changed enough, records the position, derives metres per pixel from the
 * Mercator ground resolution, picks a round length and repaints the bitmap. Painting clears the
 * pixels and draws both the bar and its label twice, white and wide first, then black on top, so
 * they stay readable on any map. The four paints are shared statics that every constructor
 * configures for the current scale factor.
 */
#include "mapview/MapScaleBar.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/StringHelpers.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace MapGenerator {

using MapRenderTheme::RenderDefs;

const int MapScaleBar::BITMAP_WIDTH = 150;
const int MapScaleBar::BITMAP_HEIGHT = 50;
const double MapScaleBar::METER_FOOT_RATIO = 0.3048;
const double MapScaleBar::LATITUDE_REDRAW_THRESHOLD = 0.2;
// Shared by all instances and rewritten by each constructor. The bitmap size, the paints and every
// drawing coordinate read it.
int MapScaleBar::SCALE_FACTOR = 1;

// Longest first: chooseLength relies on this order to return the longest length that fits.
const std::vector<int> MapScaleBar::SCALE_BAR_VALUES_METRIC = {
    10000000, 5000000, 2000000, 1000000, 500000, 200000, 100000, 50000, 20000, 10000, 5000,
    2000,     1000,    500,     200,     100,    50,     20,     10,    5,     2,     1};
const std::vector<int> MapScaleBar::SCALE_BAR_VALUES_IMPERIAL = {
    26400000, 10560000, 5280000, 2640000, 1056000, 528000, 264000, 105600, 52800, 26400, 10560, 5280,
    2000,     1000,     500,     200,     100,     50,     20,     10,     5,      2,     1};

AGGPaint& MapScaleBar::scaleBarPaint()
{
    static AGGPaint paint;
    return paint;
}

AGGPaint& MapScaleBar::scaleBarStrokePaint()
{
    static AGGPaint paint;
    return paint;
}

AGGPaint& MapScaleBar::scaleTextPaint()
{
    static AGGPaint paint;
    return paint;
}

AGGPaint& MapScaleBar::scaleTextStrokePaint()
{
    static AGGPaint paint;
    return paint;
}

MapScaleBar::MapScaleBar(MapView* view) : mapView(view)
{
    // Below a factor of 1 the picture would have no pixels at all.
    SCALE_FACTOR = std::max(1, static_cast<int>(MapCore::MapSettings::getScaleFactor()));
    // 150x50 pixels at factor 1 and 300x100 at factor 2, 4 bytes per pixel, the same size the
    // memset clears.
    mapScaleBitmap = std::make_shared<AGGBitmap>(BITMAP_WIDTH * SCALE_FACTOR, BITMAP_HEIGHT * SCALE_FACTOR, 4);
    if (unsigned char* pixels = mapScaleBitmap->getPixels()) {
        // Shown before the first redraw: transparent, not whatever the memory held.
        std::memset(pixels, 0,
                    static_cast<std::size_t>(mapScaleBitmap->getWidth()) *
                        static_cast<std::size_t>(mapScaleBitmap->getHeight()) * 4u);
    }
    // Set before the first redraw, so every label has its unit text.
    setDefaultTexts();
    configurePaints();
}

MapScaleBar::~MapScaleBar() = default;

void MapScaleBar::setDefaultTexts()
{
    texts[FOOT] = " ft";
    texts[KILOMETER] = " km";
    texts[METER] = " m";
    texts[MILE] = " mi";
}

void MapScaleBar::configurePaints()
{
    const float s = static_cast<float>(SCALE_FACTOR);

    AGGPaint& bar = scaleBarPaint();
    bar.setStrokeWidth(2.0f * s);
    bar.setStrokeCap(RenderDefs::Cap::SQUARE);
    bar.setColor(AGGPaint::BLACK);

    AGGPaint& barStroke = scaleBarStrokePaint();
    barStroke.setStrokeWidth(5.0f * s);
    barStroke.setStrokeCap(RenderDefs::Cap::SQUARE);
    barStroke.setColor(AGGPaint::WHITE);

    AGGPaint& text = scaleTextPaint();
    text.lockFont();
    text.setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::BOLD, false);
    text.setTextSize(17.0f * s);
    text.setColor(AGGPaint::BLACK);
    // Letters are filled only; an outline in black would cover the white halo drawn first.
    text.setStyle(RenderDefs::Style::FILL);
    text.unlockFont();

    AGGPaint& textStroke = scaleTextStrokePaint();
    textStroke.lockFont();
    textStroke.setTypeface(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::BOLD, false);
    textStroke.setStyle(RenderDefs::Style::STROKE);
    textStroke.setColor(AGGPaint::WHITE);
    textStroke.setStrokeWidth(2.0f * s);
    textStroke.setTextSize(17.0f * s);
    textStroke.unlockFont();
}

bool MapScaleBar::isRedrawNecessary()
{
    // The first call always redraws, because no position has been recorded yet.
    if (redrawNeeded || !lastPosition) {
        return true;
    }
    const std::shared_ptr<MapViewPosition> position = mapView ? mapView->getMapViewPosition() : nullptr;
    if (!position) {
        // With no position there is nothing to measure, so the old picture stays.
        return false;
    }
    const MapCore::MapPosition current = position->getMapPosition();
    // Example: a move from latitude 48.0 to 48.15 keeps the picture, while a move to 48.25 redraws
    // it.
    return current.zoomLevel != lastPosition->zoomLevel ||
           std::fabs(current.geoPoint.latitude - lastPosition->geoPoint.latitude) > LATITUDE_REDRAW_THRESHOLD;
}

void MapScaleBar::redrawScaleBar()
{
    // isRedrawNecessary runs under this lock, so `lastPosition` cannot change between the check
    // and the update below.
    MapCore::CoreMutexLocker lock(mutex, __FILE__, __LINE__);
    if (!isRedrawNecessary()) {
        return;
    }
    const std::shared_ptr<MapViewPosition> position = mapView ? mapView->getMapViewPosition() : nullptr;
    if (!position) {
        return;
    }
    // Stores a copy of the position, so later moves of the view do not change what the next check
    // compares against.
    lastPosition = std::make_shared<MapCore::MapPosition>(position->getMapPosition());
    const int tileSize = std::max(1, static_cast<int>(MapCore::MapSettings::getTileSizeScaled()));
    const double resolution = MapCore::MercatorProjection::calculateGroundResolution(
        lastPosition->geoPoint.latitude, lastPosition->zoomLevel, tileSize);
    float pixels = 0.0f;
    // Leaves a margin of 10 unscaled pixels, so the limit is 140 px at factor 1 and 280 px at
    // factor 2.
    const int length = chooseLength(resolution, imperialUnits, static_cast<float>((BITMAP_WIDTH - 10) * SCALE_FACTOR),
                                    pixels);
    redrawMapScaleBitmap(pixels, length);
    redrawNeeded = false;
}

int MapScaleBar::chooseLength(double metersPerPixel, bool imperial, float maxPixels, float& pixels)
{
    const double resolution = imperial ? metersPerPixel / METER_FOOT_RATIO : metersPerPixel;
    const std::vector<int>& lengths = imperial ? SCALE_BAR_VALUES_IMPERIAL : SCALE_BAR_VALUES_METRIC;
    for (const int length : lengths) {
        // Example: at 10 m per pixel with a limit of 140, the lengths fail down to 2000 (200 px),
        // and 1000 m passes with 100 px. For imperial units the resolution is first converted to
        // feet per pixel.
        pixels = static_cast<float>(length / resolution);
        if (pixels < maxPixels) {
            return length;
        }
    }
    // Reached only when even the shortest length takes maxPixels or more. `pixels` then already
    // holds that length's size from the last pass of the loop.
    return lengths.back();
}

void MapScaleBar::splitLength(int length, bool imperial, int& value, TextField& unit)
{
    value = length;
    unit = imperial ? FOOT : METER;
    // Integer division: 5280 ft gives 1 mi and 10560 gives 2 mi, while 2000 ft stays in feet.
    // Every list value above a threshold divides evenly, so no label is rounded.
    if (imperial && length > 5279) {
        value = length / 5280;
        unit = MILE;
    } else if (!imperial && length > 999) {
        value = length / 1000;
        unit = KILOMETER;
    }
}

std::string MapScaleBar::getScaleText(int length, bool imperial) const
{
    int value = 0;
    TextField unit = METER;
    splitLength(length, imperial, value, unit);
    const auto text = texts.find(unit);
    // A unit without a text gives the bare number.
    return std::to_string(value) + (text != texts.end() ? text->second : std::string());
}

void MapScaleBar::redrawMapScaleBitmap(float pixels, int length)
{
    if (!mapScaleBitmap || !mapScaleBitmap->getPixels()) {
        return;
    }
    // Clears the whole picture, so nothing of the previous bar remains and everything outside the
    // bar and label is transparent.
    std::memset(mapScaleBitmap->getPixels(), 0,
                static_cast<std::size_t>(mapScaleBitmap->getWidth()) *
                    static_cast<std::size_t>(mapScaleBitmap->getHeight()) * 4u);
    // The 5*s wide white stroke goes first and the 2*s black line over it, which leaves a white
    // border around the black bar.
    drawScaleBar(pixels, scaleBarStrokePaint());
    drawScaleBar(pixels, scaleBarPaint());

    int value = 0;
    TextField unit = METER;
    splitLength(length, imperialUnits, value, unit);
    AGGPaint& textStroke = scaleTextStrokePaint();
    AGGPaint& text = scaleTextPaint();
    // Each paint's font is updated just before its text is drawn, the outline first and the fill
    // second, so the black letters sit over the white halo.
    textStroke.lockFont();
    textStroke.updateFont();
    drawScaleText(value, texts[unit], textStroke);
    text.updateFont();
    drawScaleText(value, texts[unit], text);
    textStroke.unlockFont();
}

void MapScaleBar::drawScaleBar(float pixels, AGGPaint& paint)
{
    // If the paint does not take this bitmap as its canvas, nothing is drawn.
    paint.setCanvasShader(mapScaleBitmap);
    if (paint.getCanvasShader() != mapScaleBitmap) {
        return;
    }
    const double s = SCALE_FACTOR;
    const double length = pixels;
    // Example at factor 1 with a length of 100: the horizontal line runs from x 7 to 103 at y 25,
    // and the end ticks at x 5 and 105 run from y 10 to 40.
    paint.m_agg2d.drawLineCust(7 * s, 25 * s, 3 * s + length, 25 * s);
    paint.m_agg2d.drawLineCust(5 * s, 10 * s, 5 * s, 40 * s);
    paint.m_agg2d.drawLineCust(5 * s + length, 10 * s, 5 * s + length, 40 * s);
}

void MapScaleBar::drawScaleText(int value, const std::string& unit, AGGPaint& paint)
{
    paint.setCanvasShader(mapScaleBitmap);
    if (paint.getCanvasShader() != mapScaleBitmap) {
        return;
    }
    // A label longer than 99 characters is cut off by snprintf.
    char label[100];
    std::snprintf(label, sizeof(label), "%d%s", value, unit.c_str());
    std::vector<uint32_t> codePoints;
    MapCore::StringHelpers::convertTextToUTF32(label, codePoints);
    // The text starts at (12*s, 18*s), which puts it above the bar's horizontal line at y 25*s.
    paint.m_agg2d.text(12.0 * SCALE_FACTOR, 18.0 * SCALE_FACTOR, codePoints, false, 0.0, 0.0);
}

} // namespace MapGenerator
