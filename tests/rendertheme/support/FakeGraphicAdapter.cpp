/*
 * Gives render-theme code a graphic adapter whose work tests can inspect afterwards. decodeStream
 * logs each requested source and scale flag, then returns a FakeBitmap of the configured size
 * carrying the request's properties, or null when decoding is switched off or the source is listed
 * as missing. getPaint hands out FakePaints and keeps a reference to each. Colours come from fixed
 * packed constants or a small hex parser. The static fake helpers turn the abstract pointers back
 * into the concrete fakes.
 */
#include "rendertheme/support/FakeGraphicAdapter.h"

#include <cstdio>

namespace MapRenderThemeTest {

FakeGraphicAdapter::FakeGraphicAdapter(int width, int height) : bitmapWidth(width), bitmapHeight(height) {}

std::shared_ptr<MapRenderTheme::Bitmap> FakeGraphicAdapter::decodeStream(
    const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor)
{
    // A null request returns before anything is logged, so it leaves no trace in decodedSources.
    if (!properties)
        return {};
    // The source and flag are logged before the failure checks, so sources that decode to nothing
    // still show up in call order.
    decodedSources.push_back(properties->src);
    decodeScaleFlags.push_back(scaleFactor);
    if (failAllDecoding || missingSources.count(properties->src) != 0)
        return {};
    const std::string& src = properties->src;
    // A ".svg" suffix sets isSvg on the caller's shared properties object, so the caller sees the
    // flag too, not only the bitmap.
    if (src.size() >= 4 && src.compare(src.size() - 4, 4, ".svg") == 0)
        properties->isSvg = true;
    auto bitmap = std::make_shared<FakeBitmap>(bitmapWidth, bitmapHeight);
    // The properties are copied after the isSvg flag is set, so the bitmap carries it as well.
    bitmap->setBitmapProperties(*properties);
    return bitmap;
}

int FakeGraphicAdapter::getColor(Color color)
{
    switch (color) {
    case BLACK: return BLACK_VALUE;
    case CYAN: return CYAN_VALUE;
    case TRANSPARENT: return TRANSPARENT_VALUE;
    case WHITE: return WHITE_VALUE;
    }
    // Reached only by an int value outside the four enumerators; it falls back to opaque black.
    return BLACK_VALUE;
}

std::shared_ptr<MapRenderTheme::Paint> FakeGraphicAdapter::getPaint()
{
    auto paint = std::make_shared<FakePaint>();
    paints.push_back(paint);
    return paint;
}

int FakeGraphicAdapter::parseColor(const std::string& colorText)
{
    // Alpha defaults to 255, so "#RRGGBB" gives an opaque colour.
    unsigned a = 255, r = 0, g = 0, b = 0;
    // Packs the colour as 0xRRGGBBAA. For example, "#336699" gives 0x336699FF.
    if (colorText.size() == 7 && colorText[0] == '#' &&
        std::sscanf(colorText.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3)
        return static_cast<int>(r << 24 | g << 16 | b << 8 | a);
    // Alpha comes first in the text but goes last in the packed value. For example, "#80FF0000"
    // gives a=0x80, r=0xFF, g=0, b=0, and so 0xFF000080.
    if (colorText.size() == 9 && colorText[0] == '#' &&
        std::sscanf(colorText.c_str() + 1, "%2x%2x%2x%2x", &a, &r, &g, &b) == 4)
        return static_cast<int>(r << 24 | g << 16 | b << 8 | a);
    return BLACK_VALUE;
}

FakePaint* FakeGraphicAdapter::fake(const std::shared_ptr<MapRenderTheme::Paint>& paint)
{
    return dynamic_cast<FakePaint*>(paint.get());
}

FakeBitmap* FakeGraphicAdapter::fake(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    return dynamic_cast<FakeBitmap*>(bitmap.get());
}

} // namespace MapRenderThemeTest
