#pragma once

#include "canvas/CustSize.h"
#include "canvas/ImageFormatInterface.h"
#include "canvas/ImageScalerInterface.h"
#include "canvas/array_deleter.h"
#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"

#include <cstddef>
#include <memory>
#include <string>

namespace MapGenerator {

// A raster image of width x height pixels, getBpp() bytes each (4 for every bitmap the
// viewer makes: blue, green, red, alpha, not premultiplied), rows top-down without
// padding. Also the loaders and savers of image files, which decode, encode and resize
// through the static provider slots below; until those are filled every loader fails.
class AGGBitmap : public MapRenderTheme::Bitmap {
public:
    // Results of format detection.
    enum ImageFormat : int { FORMAT_PNG = 0, FORMAT_JPEG = 1, FORMAT_UNKNOWN = 2 };

    AGGBitmap();
    // The buffer is not initialised. A size with a side under 1 or above the image limits
    // gives a 0 x 0 bitmap without pixels.
    AGGBitmap(int width, int height, int bpp);
    ~AGGBitmap() override;

    // Width and height become 0; the pixels stay allocated until the bitmap goes.
    void destroy() override;
    int getHeight() const override;
    unsigned char* getPixels() override;
    int getWidth() const override;
    int getBpp() const override;

    // A new bitmap holding a copy of width x height x bpp bytes.
    static std::shared_ptr<AGGBitmap> getBitmapFromData(const unsigned char* data, int width,
                                                        int height, int bpp);
    // Swaps bytes 0 and 2 of each 4-byte group of the first length bytes; with setAlpha
    // byte 3 becomes 255.
    static void swapRB(unsigned char* data, std::size_t length, bool setAlpha);
    void swapRB();
    // Fills this 4-byte bitmap from tightly packed 3-byte pixels (same byte order),
    // alpha 255.
    void setImageDataFromRGBBuffer(const unsigned char* rgb);

    static int getImageFormatFromData(const unsigned char* data, std::size_t length);
    static int getImageFormatFromFile(const std::string& path);

    // Symbol loaders: the image at the size the properties ask for, times the map
    // settings' scale factor when scaleFactor is set.
    static std::shared_ptr<AGGBitmap> getBitmapFromFile(
        const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor,
        bool unused = false);
    static std::shared_ptr<AGGBitmap> getBitmapFromSVGFile(
        const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor);
    static void getBitmapTargetSize(const MapRenderTheme::BitmapProperties& properties,
                                    bool scaleFactor, const CustSize& imageSize,
                                    CustSize& targetSize);

    // Tile loaders: only bytes that TileImageLimits accepts reach a codec.
    // Decodes PNG or JPEG bytes (recognised by content; format is not consulted) into the
    // target, resized to its size, or into a new bitmap of the picture's size.
    static std::shared_ptr<AGGBitmap> getBitmapFromCompressedData(
        const unsigned char* data, std::size_t length, const std::string& format,
        const std::shared_ptr<AGGBitmap>& target);
    // Decodes a PNG or JPEG file into this bitmap, resized to its size.
    bool loadFromFile(const std::string& path, const std::string& format = std::string());
    // PNG when the path ends in "png" in any letter case or format is exactly "png",
    // otherwise JPEG with the given quality.
    static bool saveBitmapToFile(const std::string& path, MapRenderTheme::Bitmap* bitmap,
                                 const std::string& format, int quality);

    // The bitmap itself when it already has that size, else a resized copy (empty when no
    // scaler is installed).
    static std::shared_ptr<AGGBitmap> scaleBitmap(std::shared_ptr<AGGBitmap> bitmap, int width,
                                                  int height, bool unused = false);
    // A copy turned clockwise by the angle in degrees (cubic interpolation, transparent
    // outside the source).
    std::shared_ptr<AGGBitmap> getRotatedBitmap(float angle, float unused1 = 0.0f,
                                                float unused2 = 0.0f);
    // The size of that copy for a picture of width x height: the box of its turned pixel
    // centres, the sides swapped at odd quarter turns. The angle must be finite.
    static void getRotatedSize(int width, int height, float angle, int& rotatedWidth, int& rotatedHeight);

    // Channel c of pixel (x, y) at c x width x height + y x width + x, and back.
    static std::shared_ptr<AGGBitmap> getPlanarBitmap(const std::shared_ptr<AGGBitmap>& bitmap);
    static std::shared_ptr<AGGBitmap> getInterleavedBitmap(const unsigned char* planar, int width,
                                                           int height, int bpp);

    // The properties a loader made this bitmap from; empty for other bitmaps.
    const std::shared_ptr<MapRenderTheme::BitmapProperties>& getProperties() const
    {
        return m_properties;
    }

    static std::shared_ptr<ImageFormatInterface> m_pngProcessor;
    static std::shared_ptr<ImageFormatInterface> m_jpgProcessor;
    static std::shared_ptr<ImageFormatInterface> m_svgProcessor;
    static std::shared_ptr<ImageScalerInterface> m_imageScaler;

private:
    // Copies or resizes a decoded picture into this bitmap; false when a resize is needed
    // and fails.
    bool fillFrom(unsigned char* pixels, int width, int height);
    bool isUsableTarget();
    std::shared_ptr<AGGBitmap> planarCopy();

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    std::shared_ptr<MapRenderTheme::BitmapProperties> m_properties;
    std::shared_ptr<unsigned char> m_pixels;
};

} // namespace MapGenerator
