// A tile's fitted projection places points where the Mercator formula does, to far
// below the rasteriser's finest step, and falls back to the formula where no fit holds.
#include "core/MercatorProjection.h"
#include "renderer/TileProjection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using MapCore::MercatorProjection;
using MapGenerator::TileProjection;

// Reference Y: the formula's world pixel minus the tile's top edge, then scaled; for tileY 5000 it
// subtracts 1,280,000 pixels.
double formulaY(const MapCore::Tile& tile, double latitude, double scale)
{
    return (MercatorProjection::latitudeToPixelY(latitude, tile.zoomLevel, 256) - tile.tileY * 256.0) * scale;
}

TEST(TileProjection, FittedPointsLieWhereTheFormulaPutsThem)
{
    // Five zooms, five latitudes and two scales: 50 tiles, each of which must get the fitted
    // polynomial.
    for (const uint8_t zoom : {uint8_t(8), uint8_t(12), uint8_t(14), uint8_t(17), uint8_t(20)}) {
        for (const double latitude : {-60.0, 0.3, 35.9, 47.14, 70.0}) {
            for (const double scale : {1.0, 1.5}) {
                // The tile that holds longitude 12.6 at this latitude and zoom.
                const MapCore::Tile tile(MercatorProjection::longitudeToTileX(12.6, zoom),
                                         MercatorProjection::latitudeToTileY(latitude, zoom), zoom);
                TileProjection projection;
                projection.setTile(tile, scale);
                EXPECT_TRUE(projection.usesPolynomial()) << "zoom " << int(zoom) << ", latitude " << latitude;
                // From four tiles above to four below, and farther, where the formula takes over.
                const double top = MercatorProjection::tileYToLatitude(tile.tileY - 6, zoom);
                // The top edge of tile tileY + 7 is the bottom edge of tileY + 6, so the 4001
                // samples span six tiles on each side.
                const double bottom = MercatorProjection::tileYToLatitude(tile.tileY + 7, zoom);
                double largest = 0.0;
                for (int i = 0; i <= 4000; ++i) {
                    const double at = bottom + (top - bottom) * i / 4000.0;
                    largest = std::max(largest, std::fabs(projection.pixelY(at) - formulaY(tile, at, scale)));
                }
                EXPECT_LT(largest, 1e-6) << "zoom " << int(zoom) << ", latitude " << latitude;
                const MapCore::Point p = projection.project(MapCore::GeoPoint(latitude, 12.6));
                // X is compared exactly, after conversion to float, so it must match the formula
                // bit for bit.
                EXPECT_EQ(p.x, static_cast<float>((MercatorProjection::longitudeToPixelX(12.6, zoom, 256) -
                                                   tile.tileX * 256.0) * scale));
            }
        }
    }
}

TEST(TileProjection, FormulaNearThePolesAndWhenAskedFor)
{
    const MapCore::Tile polar(10, 2, 6);
    TileProjection projection;
    projection.setTile(polar, 1.0);
    // No fit holds on this tile near the pole, so pixelY must give the formula's value exactly.
    EXPECT_FALSE(projection.usesPolynomial());
    EXPECT_EQ(projection.pixelY(84.5), formulaY(polar, 84.5, 1.0));

    const MapCore::Tile tile(8801, 5371, 14);
    // The third argument turns the fit off on a tile where it would otherwise hold.
    projection.setTile(tile, 1.0, false);
    EXPECT_FALSE(projection.usesPolynomial());
    // 0.001 degree south of the tile's top edge, so the point lies inside the tile.
    const double latitude = MercatorProjection::tileYToLatitude(5371, 14) - 0.001;
    EXPECT_EQ(projection.pixelY(latitude), formulaY(tile, latitude, 1.0));
}

} // namespace
