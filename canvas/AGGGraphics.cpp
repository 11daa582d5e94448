/*
 * Adapts the theme's graphic interface to the AGG canvas. decodeStream picks the SVG or the raster
 * loader by the source's suffix, and getPaint returns a new paint on every call. getColor and
 * parseColor produce ints packed with red in the top byte down to alpha in the low byte. The
 * file-local pack, readHexPairs and NAMED_COLORS serve only the colour methods, and nothing is
 * kept between calls apart from the process-wide INSTANCE.
 */
#include "canvas/AGGGraphics.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/StringHelpers.h"

#include <cstdint>

namespace MapGenerator {

// Created during static initialisation of this file and shared through the shared pointer.
std::shared_ptr<AGGGraphics> AGGGraphics::INSTANCE = std::make_shared<AGGGraphics>();

namespace {

int pack(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    // Example: pack(0x12, 0x34, 0x56, 0xFF) gives 0x123456FF. Every caller here passes values of
    // at most 255, so no channel spills into its neighbour. Red of 128 or more comes out as a
    // negative int.
    return static_cast<int>((red << 24) | (green << 16) | (blue << 8) | alpha);
}

// Reads consecutive pairs of hex digits into the given components, stopping at the first
// pair that is not one; unread components keep their values.
void readHexPairs(const std::string& digits, uint32_t* const* components, int count)
{
    for (int i = 0; i < count; ++i) {
        // Component i reads characters 2i and 2i+1, so the third component of "FF8000" is read
        // from "00".
        const std::size_t at = static_cast<std::size_t>(i) * 2;
        if (at + 2 > digits.size()) {
            return;
        }
        const int high = MapCore::StringHelpers::hexDigitValue(digits[at]);
        const int low = MapCore::StringHelpers::hexDigitValue(digits[at + 1]);
        // A negative value marks a character that is not a hex digit.
        if (high < 0 || low < 0) {
            return;
        }
        *components[i] = static_cast<uint32_t>(high * 16 + low);
    }
}

struct NamedColor {
    const char* name;
    uint32_t packed;
};

const NamedColor NAMED_COLORS[] = {
    { "red", 0xFF0000FFu },     { "blue", 0x0000FFFFu },     { "green", 0x00FF00FFu },
    { "black", 0x000000FFu },   { "white", 0xFFFFFFFFu },    { "gray", 0xBEBEBEFFu },
    { "cyan", 0x00FFFFFFu },    { "magenta", 0xFF00FFFFu },  { "yellow", 0xFFFF00FFu },
    { "lightgray", 0xD3D3D3FFu }, { "darkgray", 0x696969FFu },
};

} // namespace

std::shared_ptr<MapRenderTheme::Bitmap> AGGGraphics::decodeStream(
    const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor)
{
    // A null properties pointer yields no bitmap, and neither loader is called.
    if (!properties) {
        return nullptr;
    }
    const std::string& src = properties->src;
    static const std::string svgSuffix = ".svg";
    // The suffix test is case-sensitive, so "icon.SVG" goes to the raster loader.
    if (src.size() >= svgSuffix.size()
        && src.compare(src.size() - svgSuffix.size(), svgSuffix.size(), svgSuffix) == 0) {
        // The flag is written onto the caller's shared properties object, so every holder of that
        // pointer sees the source marked as SVG.
        properties->isSvg = true;
        return AGGBitmap::getBitmapFromSVGFile(properties, scaleFactor);
    }
    return AGGBitmap::getBitmapFromFile(properties, scaleFactor, false);
}

int AGGGraphics::getColor(Color color)
{
    switch (color) {
    case BLACK:
        return pack(0, 0, 0, 255);
    case CYAN:
        return pack(0, 255, 255, 255);
    case TRANSPARENT:
        return 0;
    case WHITE:
        return pack(255, 255, 255, 255);
    // Colours other than the named cases fall back to opaque black, as BLACK does.
    default:
        return pack(0, 0, 0, 255);
    }
}

std::shared_ptr<MapRenderTheme::Paint> AGGGraphics::getPaint()
{
    // Each call builds a new paint, and nothing is pooled.
    return getPaintStatic();
}

std::shared_ptr<AGGPaint> AGGGraphics::getPaintStatic()
{
    return std::make_shared<AGGPaint>();
}

int AGGGraphics::parseColor(const std::string& colorText)
{
    // An empty string gives opaque black, the same result as an unknown name.
    if (colorText.empty()) {
        return pack(0, 0, 0, 255);
    }
    if (colorText[0] == '#') {
        // Only the characters after '#' count. A length other than 6 or 8 leaves every component
        // at its default, which is opaque black.
        const std::string digits = colorText.substr(1);
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        uint32_t alpha = 255;
        if (digits.size() == 6) {
            uint32_t* const components[] = { &red, &green, &blue };
            // A bad pair stops reading: "#12zz56" keeps red at 0x12 and leaves green and blue at
            // 0.
            readHexPairs(digits, components, 3);
        } else if (digits.size() == 8) {
            // In the 8-digit form alpha comes first: "#80FF0000" reads alpha 0x80, red 0xFF and
            // green and blue 0, packed as 0xFF000080.
            uint32_t* const components[] = { &alpha, &red, &green, &blue };
            readHexPairs(digits, components, 4);
        }
        return pack(red, green, blue, alpha);
    }
    // Names must match exactly, case included, so "Red" is not found and gives opaque black.
    for (const NamedColor& named : NAMED_COLORS) {
        if (colorText == named.name) {
            return static_cast<int>(named.packed);
        }
    }
    return pack(0, 0, 0, 255);
}

} // namespace MapGenerator
