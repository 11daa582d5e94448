#pragma once

#include "core/GeoPoint.h"
#include "core/Point.h"
#include "core/Tile.h"

#include <array>
#include <cstdint>

namespace MapGenerator {

// Tile pixels of geographic points for one tile. Longitudes map linearly; latitudes go
// through the Mercator formula, a sine and a logarithm for every point. Around the tile
// the formula is replaced by a polynomial fitted to it, which is used only when it
// agrees with the formula to far below a pixel's 256th (the rasteriser's finest step)
// and so gives the same drawing; farther points, and tiles where no such fit exists,
// take the formula.
class TileProjection {
public:
    // The band around the tile, in tiles on each side, whose points take the polynomial.
    static constexpr double BAND_IN_TILES = 4.0;
    // The largest difference from the formula, in pixels, at which the polynomial is used.
    static constexpr double TOLERANCE_PIXELS = 1.0 / 65536.0;

    // Prepares the mapping for the tile, with the pixels scaled by the factor; with `fit`
    // false every point takes the formula.
    void setTile(const MapCore::Tile& tile, double scaleFactor, bool fit = true);

    // The point in tile pixels, rounded to float precision as the drawing takes it.
    MapCore::Point project(const MapCore::GeoPoint& point) const
    {
        return MapCore::Point(static_cast<float>(pixelX(point.longitude)), static_cast<float>(pixelY(point.latitude)));
    }

    double pixelX(double longitude) const;
    double pixelY(double latitude) const;
    // The formula itself, for the points outside the band and for checking the fit.
    double exactPixelY(double latitude) const;

    bool usesPolynomial() const { return m_fitted; }

private:
    // The evaluation in pixelY is written out for this degree.
    static constexpr int DEGREE = 8;

    uint8_t m_zoom = 0;
    double m_scaleFactor = 1.0;
    double m_originX = 0.0;
    double m_originY = 0.0;
    bool m_fitted = false;
    double m_from = 0.0;
    double m_to = 0.0;
    double m_middle = 0.0;
    double m_inverseHalfWidth = 1.0;
    double m_mapSize = 0.0;
    // The polynomial in t, the latitude mapped from [m_from, m_to] onto [-1, 1]: the
    // coefficients of t^0 to t^DEGREE.
    std::array<double, DEGREE + 1> m_coefficients{};
};

} // namespace MapGenerator
