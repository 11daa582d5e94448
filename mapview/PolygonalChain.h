#pragma once

#include "canvas/AGGMutex.h"
#include "core/GeoPoint.h"
#include "core/Point.h"

#include <cstdint>
#include <vector>

namespace MapGenerator {

// The geometry of one line: its geographic points and their world pixels at the zoom it
// was last projected at. World pixels are doubles so that lines sit exactly on the map at
// the deepest zoom levels with a scaled tile size.
class PolygonalChain {
public:
    explicit PolygonalChain(const std::vector<MapCore::GeoPoint>& points);
    PolygonalChain(const PolygonalChain&) = delete;
    PolygonalChain& operator=(const PolygonalChain&) = delete;

    // Appends x, y pairs relative to the origin to `output`. Points closer to the last
    // kept point than the minimum step are left out; a closed line repeats its first pair.
    // False, output untouched, when the chain has fewer than 2 points. A chain keeps its
    // projection (and its thinning) per zoom level until its point count changes or it is
    // invalidated.
    bool draw(uint8_t zoomLevel, const MapCore::Point& origin, bool close, std::vector<double>& output,
              float minimumStepKm);
    // At least 2 points and the first equals the last.
    bool isClosed();

    // x, y pairs of the kept points in world pixels, from the last projection.
    std::vector<double> pixelCache;
    uint8_t cachedZoom = 0;
    int32_t cachedCount = 0;
    // Set (under mutex) by whoever changes geoPoints, to force a new projection.
    bool invalidated = false;
    // Guards every field.
    AGGMutex mutex;
    std::vector<MapCore::GeoPoint> geoPoints;

private:
    bool isClosedLocked() const;
    // The ground distance in km between two points of the chain, computed exactly as
    // the haversine distance of the coordinate helpers is, with the cosines of the
    // points' latitudes taken from m_cosines.
    double haversineKm(std::size_t from, std::size_t to) const;
    // haversineKm cut to float, as the thinning adds it up, without the library's sine
    // and arc tangent for nearby points: a zoom step measures every point of a long track
    // again, and its result must keep the very same points.
    float thinningStepKm(std::size_t from, std::size_t to) const;

    // The cosine of each point's latitude, for the thinning: a zoom step measures the
    // same distances again, and these are the half of their cost that depends on one
    // point alone. Made anew whenever the points may have changed.
    std::vector<double> m_cosines;
    // Each point's latitude in radians, converted as the coordinate helpers convert it:
    // two nearby latitudes differ in few digits, and those must be the haversine's own.
    // Made anew with m_cosines.
    std::vector<double> m_latitudes;
    // Each point's x and y as fractions of the map's size (x not a number until the point
    // is first kept), so that a zoom step costs a multiplication per kept point instead
    // of a sine and a logarithm. Made anew with m_cosines.
    std::vector<double> m_mapFractions;
};

} // namespace MapGenerator
