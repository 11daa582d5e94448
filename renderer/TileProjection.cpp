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
    m_halfWidth = 0.5 * (m_to - m_from);

    // Chebyshev interpolation at the nodes of the first kind.
    const int n = DEGREE + 1;
    std::array<double, DEGREE + 1> values{};
    for (int k = 0; k < n; ++k) {
        const double t = std::cos(M_PI * (k + 0.5) / n);
        values[static_cast<std::size_t>(k)] = exactPixelY(m_middle + m_halfWidth * t);
    }
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            sum += values[static_cast<std::size_t>(k)] * std::cos(M_PI * j * (k + 0.5) / n);
        }
        m_coefficients[static_cast<std::size_t>(j)] = sum * (j == 0 ? 1.0 : 2.0) / n;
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
    return (MapCore::MercatorProjection::longitudeToPixelX(longitude, m_zoom, MapCore::Tile::TILE_SIZE) - m_originX) *
           m_scaleFactor;
}

double TileProjection::pixelY(double latitude) const
{
    if (!m_fitted || !(latitude >= m_from && latitude <= m_to)) {
        return exactPixelY(latitude);
    }
    // Clenshaw's recurrence.
    const double t = (latitude - m_middle) / m_halfWidth;
    double b1 = 0.0;
    double b2 = 0.0;
    for (int j = DEGREE; j >= 1; --j) {
        const double b0 = 2.0 * t * b1 - b2 + m_coefficients[static_cast<std::size_t>(j)];
        b2 = b1;
        b1 = b0;
    }
    return t * b1 - b2 + m_coefficients[0];
}

double TileProjection::exactPixelY(double latitude) const
{
    return (MapCore::MercatorProjection::latitudeToPixelY(latitude, m_zoom, MapCore::Tile::TILE_SIZE) - m_originY) *
           m_scaleFactor;
}

} // namespace MapGenerator
