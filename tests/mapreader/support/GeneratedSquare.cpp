/*
 * Maps offsets in pixels of zoom 14, within a square centred on a corner of zoom-12 tiles, to
 * geographic points. It also makes an empty map spec bounded by the zoom-10 tile that holds that
 * corner and starting at the square's centre.
 */
#include "mapreader/support/GeneratedSquare.h"

#include "core/MercatorProjection.h"

namespace TesselinTest {

using MapCore::MercatorProjection;

namespace {

// Zoom of the pixel offsets that at() takes, and the start zoom of every spec.
const uint8_t kZoom = 14;

} // namespace

// Four tiles of zoom 14 per tile of zoom 12.
GeneratedSquare::GeneratedSquare(int64_t cornerX12, int64_t cornerY12, int sidePixelsZ14)
    : cornerTileX12(cornerX12)
    , cornerTileY12(cornerY12)
    , side(sidePixelsZ14)
    , originX(static_cast<double>(cornerX12) * 4 * 256 - sidePixelsZ14 / 2.0)
    , originY(static_cast<double>(cornerY12) * 4 * 256 - sidePixelsZ14 / 2.0)
{
}

// Adds the offset to the origin and converts with 256-pixel tiles; GeoPoint takes latitude first.
MapCore::GeoPoint GeneratedSquare::at(double x, double y) const
{
    return MapCore::GeoPoint(MercatorProjection::pixelYToLatitude(originY + y, kZoom, 256),
                             MercatorProjection::pixelXToLongitude(originX + x, kZoom, 256));
}

MapCore::GeoPoint GeneratedSquare::centre() const
{
    const double half = side / 2.0;
    return at(half, half);
}

// x10 and y10 are the zoom-10 tile, for example (4 * 548 + 2) / 4 = 548. The bounding box is that
// tile's extent shrunk by 0.00001 degree on each side, with the south edge taken from row y10 + 1.
MapFileSpec GeneratedSquare::emptySpec(const std::string& createdBy) const
{
    const int64_t x10 = cornerTileX12 / 4;
    const int64_t y10 = cornerTileY12 / 4;
    const double inset = 0.00001;
    MapFileSpec spec = MapFileSpec::simple(MercatorProjection::tileYToLatitude(y10 + 1, 10) + inset,
                                           MercatorProjection::tileXToLongitude(x10, 10) + inset,
                                           MercatorProjection::tileYToLatitude(y10, 10) - inset,
                                           MercatorProjection::tileXToLongitude(x10 + 1, 10) - inset, 10, 0, 17);
    spec.startPosition = centre();
    spec.startZoomLevel = kZoom;
    spec.createdBy = createdBy;
    return spec;
}

} // namespace TesselinTest
