/*
 * Places line symbols and way names along the first polyline of a way, in tile pixels.
 * renderSymbol walks the line segment by segment, carrying leftover distance across vertices, and
 * uses distanceToBox to jump over whole gaps where no symbol could reach the tile. renderText
 * measures the text once and names each segment longer than the text, keeping
 * DISTANCE_BETWEEN_WAY_NAMES between names. Both functions append to vectors the caller owns, stop
 * at fixed per-tile counts, and report each limit once per process through a shared notice.
 */
#include "renderer/WayDecorator.h"

#include "core/MapSettings.h"
#include "core/OnceNotice.h"
#include "renderer/PaintFontLock.h"
#include "renderer/TextMeasureCache.h"
#include "renderer/PixelMath.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayTextContainer.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/PathText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace MapGenerator {

namespace {

const float kPi = 3.14159265358979323846f;
// Pixels a drawn symbol may lie beyond its exact extent by rounding.
const double kRoundingReach = 2.0;

// What is left out for a limit is said once in the life of the process: a map that
// passes it usually does so on many tiles.
MapCore::OnceNotice lineSymbolsNotice("map");
MapCore::OnceNotice wayNamesNotice("map");
MapCore::OnceNotice longNamesNotice("map");

// Distance from a along the segment a -> b to where it first comes within the box, or
// a negative value when it never does.
double distanceToBox(const MapCore::Point& a, const MapCore::Point& b, double lo, double hi)
{
    // Liang-Barsky clipping of the segment against [lo, hi] on both axes.
    double t0 = 0.0;
    // The segment is a + t·d for t in [0, 1]; t0 and t1 narrow down to the part that lies inside
    // the box on every axis.
    double t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double s[2] = {a.x, a.y};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this axis lies inside on it for every t or for none.
        if (d[axis] == 0.0) {
            if (s[axis] < lo || s[axis] > hi) {
                return -1.0;
            }
            continue;
        }
        // These are the parameters where the line crosses lo and hi; they are swapped when d is
        // negative, so that ta is the entry.
        double ta = (lo - s[axis]) / d[axis];
        double tb = (hi - s[axis]) / d[axis];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        // Once the intervals stop overlapping, the segment misses the box.
        if (t0 > t1) {
            return -1.0;
        }
    }
    // The entry parameter times the length, which is 0 when a already lies inside. Example:
    // a=(-10,5), b=(10,5), box [0,256]: on x, ta=0.5, so 0.5×20 gives 10 pixels.
    return t0 * std::hypot(d[0], d[1]);
}

} // namespace

void WayDecorator::renderSymbol(const MapRenderTheme::LineSymbol& lineSymbol,
                                const std::vector<std::vector<MapCore::Point>>& coordinates,
                                std::vector<std::shared_ptr<SymbolContainer>>& waySymbols)
{
    // Only the first polyline is decorated, and it needs at least two points to have a direction.
    if (coordinates.empty() || coordinates.front().size() < 2) {
        return;
    }
    const std::vector<MapCore::Point>& line = coordinates.front();
    const float sf = MapCore::MapSettings::getScaleFactor();
    const float safety = SEGMENT_SAFETY_DISTANCE * sf;
    // A gap below one pixel would never move on along the way.
    const float gapValue = lineSymbol.repeatGap > 0 ? lineSymbol.repeatGap : DISTANCE_BETWEEN_SYMBOLS * sf;
    // The gap is clamped to at least one pixel.
    const int gap = static_cast<int>(std::max<int64_t>(1, PixelMath::t(gapValue)));
    // The first symbol is placed skip pixels along the line, not at the start vertex.
    int skip = static_cast<int>(PixelMath::t(safety));

    // Only symbols that can reach the tile are made; far from it the walk jumps ahead.
    // A turned or centred symbol covers at most half its diagonal around its point, an
    // upright one its width and height from its corner; a pixel or two more allow for
    // the rounding of where it is drawn.
    const double tileSize = MapCore::MapSettings::getTileSizeScaled();
    // Negative bitmap sizes count as 0; without a bitmap the box is the tile widened by the
    // rounding reach alone.
    const double width = lineSymbol.bitmap ? std::max(0, lineSymbol.bitmap->getWidth()) : 0.0;
    const double height = lineSymbol.bitmap ? std::max(0, lineSymbol.bitmap->getHeight()) : 0.0;
    const double halfDiagonal = 0.5 * std::hypot(width, height);
    // Going back by the larger side covers both an upright symbol's corner offset and a turned
    // symbol's half diagonal. Example: a 20×20 bitmap on a 256 tile gives lo -22 and hi about
    // 272.1.
    const double lo = -std::max(width, height) - kRoundingReach;
    const double hi = tileSize + halfDiagonal + kRoundingReach;

    MapCore::Point prev = line.front();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const MapCore::Point& cur = line[i];
        // remaining is the distance from prev to cur, and prev moves along the segment as symbols
        // are placed.
        float remaining = static_cast<float>(std::hypot(cur.x - prev.x, cur.y - prev.y));
        double dx = cur.x - prev.x;
        double dy = cur.y - prev.y;
        // A symbol is placed only if, after moving skip pixels, more than safety is left before
        // the vertex.
        while (remaining - skip > safety) {
            // The walk jumps ahead only in the steady state, once skip equals the repeat gap.
            if (lineSymbol.repeat && skip == gap) {
                const double enter = distanceToBox(prev, cur, lo, hi);
                // A segment that never enters the box may be used up whole.
                const double reach = enter < 0 ? static_cast<double>(remaining) : enter;
                // Counts the whole gaps to jump, stopping one short of the entry point and of the
                // end margin, so that the normal step still places the first symbol that can reach
                // the tile. Example: enter 1000, gap 100, remaining 1200, safety 10:
                // floor((1000-100)/100)-1 gives 8 steps, or 800 pixels.
                const double steps = std::floor((std::min<double>(reach, remaining - safety) - gap) / gap) - 1.0;
                if (steps >= 1.0) {
                    const double advance = steps * gap;
                    // Scaling the direction by advance over remaining, the distance left to cur,
                    // keeps prev on the segment.
                    prev = MapCore::Point(prev.x + dx * advance / remaining, prev.y + dy * advance / remaining);
                    remaining -= static_cast<float>(advance);
                    dx = cur.x - prev.x;
                    dy = cur.y - prev.y;
                    continue;
                }
            }
            // The normal step moves skip pixels towards cur.
            prev = MapCore::Point(prev.x + dx * skip / remaining, prev.y + dy * skip / remaining);
            dx = cur.x - prev.x;
            dy = cur.y - prev.y;
            // A point outside the box cannot reach the tile, so no symbol is made there, though
            // the walk still moves on.
            if (prev.x >= lo && prev.x <= hi && prev.y >= lo && prev.y <= hi) {
                // The limit counts the whole vector, including symbols that earlier calls added
                // for other ways.
                if (waySymbols.size() >= MAXIMUM_LINE_SYMBOLS) {
                    lineSymbolsNotice.give("line symbols past " + std::to_string(MAXIMUM_LINE_SYMBOLS)
                                                         + " on one tile are left out");
                    return;
                }
                // The angle is the direction towards cur, converted from radians to degrees.
                const float rotation =
                    std::atan2(static_cast<float>(dy), static_cast<float>(dx)) * 180.0f / kPi;
                auto symbol = std::make_shared<SymbolContainer>();
                // Line symbols are never forced and take priority -1.
                symbol->init(lineSymbol.bitmap, prev, lineSymbol.alignCenter, rotation, false, -1);
                waySymbols.push_back(symbol);
            }
            // Only the first position is tried; when it lies outside the box, nothing is placed.
            if (!lineSymbol.repeat) {
                return;
            }
            remaining -= skip;
            skip = gap;
        }
        // The part of skip this segment did not use carries over to the next one: a skip of 100
        // with 40 left gives 60. A carry that is negative or below safety is raised to safety, so
        // the next symbol lies at least that far past the vertex.
        skip = static_cast<int>(PixelMath::t(skip - remaining));
        if (skip < safety) {
            skip = static_cast<int>(PixelMath::t(safety));
        }
        prev = cur;
    }
}

void WayDecorator::renderText(const std::string& text, const MapRenderTheme::PathText& pathText,
                              const std::vector<std::vector<MapCore::Point>>& coordinates,
                              std::vector<std::shared_ptr<WayTextContainer>>& wayNames,
                              TextMeasureCache* measures)
{
    // The text is measured with the fill when there is one and with the stroke otherwise; a text
    // with neither is not placed.
    MapRenderTheme::Paint* measuring = pathText.fill ? pathText.fill.get() : pathText.stroke.get();
    if (measuring == nullptr) {
        return;
    }
    // The bound is on bytes, not on characters.
    if (text.size() > MAXIMUM_WAY_NAME_BYTES) {
        longNamesNotice.give(
                    "way names longer than " + std::to_string(MAXIMUM_WAY_NAME_BYTES) + " bytes are not written");
        return;
    }
    // Checked before measuring, so a tile that is already full costs no font work.
    if (wayNames.size() >= MAXIMUM_WAY_NAMES) {
        wayNamesNotice.give(
                    "way names past " + std::to_string(MAXIMUM_WAY_NAMES) + " on one tile are left out");
        return;
    }
    const float sf = MapCore::MapSettings::getScaleFactor();
    int64_t textWidth = 0;
    double boxWidth = 0.0;
    double boxHeight = 0.0;
    if (measures != nullptr) {
        const TextMeasureCache::Size size = measures->measure(*measuring, text);
        const double measured = size.width;
        // textWidth includes the margin and decides which segments are long enough; boxWidth and
        // boxHeight leave the margin out and give the text's own extent.
        textWidth = PixelMath::t(measured + TEXT_MARGIN * sf);
        boxWidth = measured;
        boxHeight = size.height;
    } else {
        PaintFontLock lock(*measuring);
        const double measured = measuring->getTextWidth(text);
        textWidth = PixelMath::t(measured + TEXT_MARGIN * sf);
        boxWidth = measured;
        boxHeight = measuring->getTextHeight(text);
    }
    // The halo widens the letters on every side.
    if (pathText.stroke) {
        // A negative stroke width adds nothing to the box.
        const double halo = std::max(0.0f, pathText.stroke->getStrokeWidth());
        boxWidth += halo;
        boxHeight += halo;
    }
    if (coordinates.empty() || coordinates.front().size() < 2) {
        return;
    }
    const std::vector<MapCore::Point>& line = coordinates.front();
    // The spacing, measured along the way, that must pass before the next name.
    const int64_t distance = PixelMath::t(DISTANCE_BETWEEN_WAY_NAMES * sf);
    int64_t skip = 0;
    MapCore::Point prev = line.front();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const MapCore::Point& cur = line[i];
        const double length = std::hypot(cur.x - prev.x, cur.y - prev.y);
        // While spacing is pending, whole segments are counted against it. The segment that uses
        // it up is not named itself; the next segment that is long enough is.
        if (skip > 0) {
            skip = PixelMath::t(static_cast<double>(skip) - length);
        } else if (length > static_cast<double>(textWidth)) {
            // Left to right, so that the text is never upside down.
            std::vector<double> segment;
            double angle = 0.0;
            // Equal x counts as left to right.
            if (cur.x >= prev.x) {
                segment = {prev.x, prev.y, cur.x, cur.y};
                angle = std::atan2(cur.y - prev.y, cur.x - prev.x);
            } else {
                segment = {cur.x, cur.y, prev.x, prev.y};
                angle = std::atan2(prev.y - cur.y, prev.x - cur.x);
            }
            if (pathText.fill) {
                // Checked again here, because one way can add several names.
                if (wayNames.size() >= MAXIMUM_WAY_NAMES) {
                    return;
                }
                // Each name carries its one straight segment and that segment's full length.
                auto name = std::make_shared<WayTextContainer>(segment, text, pathText.fill.get(),
                                                               pathText.stroke.get(), angle, length);
                name->textWidth = boxWidth;
                name->textHeight = boxHeight;
                wayNames.push_back(std::move(name));
            }
            // Spacing starts even when there is no fill, so a text with only a stroke still moves
            // through its positions but adds no names.
            skip = distance;
        }
        prev = cur;
    }
}

} // namespace MapGenerator
