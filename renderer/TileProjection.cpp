#include "renderer/TileProjection.h"

#include "core/MercatorProjection.h"

#include <algorithm>
#include <cmath>

namespace MapGenerator {

namespace {

// Within these latitudes the formula is smooth; towards the poles it is clamped.
const double kFittedLatitudeLimit = 84.0;
// Points at which the fit is checked against the formula, between the nodes it passes.
const int kCheckPoints = 97;

} // namespace

void TileProjection::setTile(const MapCore::Tile& tile, double scaleFactor, bool fit)
{
    using MapCore::MercatorProjection;
    m_zoom = tile.zoomLevel;
    m_scaleFactor = scaleFactor;
    m_originX = static_cast<double>(tile.tileX) * MapCore::Tile::TILE_SIZE;
    m_originY = static_cast<double>(tile.tileY) * MapCore::Tile::TILE_SIZE;
    m_mapSize = static_cast<double>(MercatorProjection::getMapSize(m_zoom, MapCore::Tile::TILE_SIZE));
    m_fitted = false;
    if (!fit) {
        return;
    }

    const double mapSize = static_cast<double>(MercatorProjection::getMapSize(m_zoom, MapCore::Tile::TILE_SIZE));
    const double band = BAND_IN_TILES * MapCore::Tile::TILE_SIZE;
    const double top = m_originY - band;
    const double bottom = m_originY + MapCore::Tile::TILE_SIZE + band;
    if (mapSize <= 0.0 || top < 0.0 || bottom > mapSize) {
        return;
    }
    m_to = MercatorProjection::pixelYToLatitude(top, m_zoom, MapCore::Tile::TILE_SIZE);
    m_from = MercatorProjection::pixelYToLatitude(bottom, m_zoom, MapCore::Tile::TILE_SIZE);
    if (!(m_from < m_to) || m_to > kFittedLatitudeLimit || m_from < -kFittedLatitudeLimit) {
        return;
    }
    m_middle = 0.5 * (m_from + m_to);
    const double halfWidth = 0.5 * (m_to - m_from);
    m_inverseHalfWidth = 1.0 / halfWidth;

    // Chebyshev interpolation at the nodes of the first kind.
    const int n = DEGREE + 1;
    std::array<double, DEGREE + 1> values{};
    for (int k = 0; k < n; ++k) {
        const double t = std::cos(M_PI * (k + 0.5) / n);
        values[static_cast<std::size_t>(k)] = exactPixelY(m_middle + halfWidth * t);
    }
    // The series is summed as one polynomial in powers of t, which a projection evaluates
    // in a few independent steps rather than in a chain of as many as it has terms.
    std::array<double, DEGREE + 1> previous{};
    std::array<double, DEGREE + 1> current{};
    std::array<double, DEGREE + 1> next{};
    m_coefficients.fill(0.0);
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            sum += values[static_cast<std::size_t>(k)] * std::cos(M_PI * j * (k + 0.5) / n);
        }
        const double chebyshev = sum * (j == 0 ? 1.0 : 2.0) / n;
        // current holds the powers of T_j: T_0 = 1, T_1 = t, T_j+1 = 2t T_j - T_j-1.
        if (j == 0) {
            current.fill(0.0);
            current[0] = 1.0;
        } else if (j == 1) {
            previous = current;
            current.fill(0.0);
            current[1] = 1.0;
        } else {
            for (std::size_t i = 0; i <= DEGREE; ++i) {
                next[i] = (i > 0 ? 2.0 * current[i - 1] : 0.0) - previous[i];
            }
            previous = current;
            current = next;
        }
        for (std::size_t i = 0; i <= DEGREE; ++i) {
            m_coefficients[i] += chebyshev * current[i];
        }
    }
    m_fitted = true;
    for (int i = 0; i < kCheckPoints; ++i) {
        const double latitude = m_from + (m_to - m_from) * i / (kCheckPoints - 1);
        if (!(std::fabs(pixelY(latitude) - exactPixelY(latitude)) <= TOLERANCE_PIXELS)) {
            m_fitted = false;
            return;
        }
    }
}

double TileProjection::pixelX(double longitude) const
{
    // The formula of the projection helpers, with the map size of the tile's zoom level.
    return ((longitude + 180.0) / 360.0 * m_mapSize - m_originX) * m_scaleFactor;
}

double TileProjection::pixelY(double latitude) const
{
    if (!m_fitted || !(latitude >= m_from && latitude <= m_to)) {
        return exactPixelY(latitude);
    }
    static_assert(DEGREE == 8, "the evaluation below is written out for degree 8");
    // Pairs of terms, then pairs of pairs: the steps of each level are independent.
    const double t = (latitude - m_middle) * m_inverseHalfWidth;
    const auto& a = m_coefficients;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double low = (a[0] + a[1] * t) + (a[2] + a[3] * t) * t2;
    const double high = (a[4] + a[5] * t) + (a[6] + a[7] * t) * t2;
    return low + high * t4 + a[8] * (t4 * t4);
}

double TileProjection::exactPixelY(double latitude) const
{
    return (MapCore::MercatorProjection::latitudeToPixelY(latitude, m_zoom, MapCore::Tile::TILE_SIZE) - m_originY) *
           m_scaleFactor;
}

} // namespace MapGenerator
