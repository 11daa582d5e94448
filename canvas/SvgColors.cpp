/*
 * Turns SVG colour text into agg::rgba8 values. parse_color tries three forms in order: a hex
 * number after '#', an "rgb(" form whose components readComponent reads one by one, and a binary
 * search of the sorted colors table through cmp_color. Any other text throws agg::svg::exception.
 * The hex and rgb forms always give alpha 255.
 */
#include "canvas/SvgColors.h"

#include "canvas/SvgException.h"
#include "core/CNumbers.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace agg {
namespace svg {

// Must stay sorted in strcmp order, because parse_color finds entries with bsearch; one entry out
// of place can make its neighbours unfindable. Each name must fit in 21 characters plus its
// terminator.
const named_color colors[] = {
    { "aliceblue", 240, 248, 255, 255 },
    { "antiquewhite", 250, 235, 215, 255 },
    { "aqua", 0, 255, 255, 255 },
    { "aquamarine", 127, 255, 212, 255 },
    { "azure", 240, 255, 255, 255 },
    { "beige", 245, 245, 220, 255 },
    { "bisque", 255, 228, 196, 255 },
    { "black", 0, 0, 0, 255 },
    { "blanchedalmond", 255, 235, 205, 255 },
    { "blue", 0, 0, 255, 255 },
    { "blueviolet", 138, 43, 226, 255 },
    { "brown", 165, 42, 42, 255 },
    { "burlywood", 222, 184, 135, 255 },
    { "cadetblue", 95, 158, 160, 255 },
    { "chartreuse", 127, 255, 0, 255 },
    { "chocolate", 210, 105, 30, 255 },
    { "coral", 255, 127, 80, 255 },
    { "cornflowerblue", 100, 149, 237, 255 },
    { "cornsilk", 255, 248, 220, 255 },
    { "crimson", 220, 20, 60, 255 },
    { "cyan", 0, 255, 255, 255 },
    { "darkblue", 0, 0, 139, 255 },
    { "darkcyan", 0, 139, 139, 255 },
    { "darkgoldenrod", 184, 134, 11, 255 },
    { "darkgray", 169, 169, 169, 255 },
    { "darkgreen", 0, 100, 0, 255 },
    { "darkgrey", 169, 169, 169, 255 },
    { "darkkhaki", 189, 183, 107, 255 },
    { "darkmagenta", 139, 0, 139, 255 },
    { "darkolivegreen", 85, 107, 47, 255 },
    { "darkorange", 255, 140, 0, 255 },
    { "darkorchid", 153, 50, 204, 255 },
    { "darkred", 139, 0, 0, 255 },
    { "darksalmon", 233, 150, 122, 255 },
    { "darkseagreen", 143, 188, 143, 255 },
    { "darkslateblue", 72, 61, 139, 255 },
    { "darkslategray", 47, 79, 79, 255 },
    { "darkslategrey", 47, 79, 79, 255 },
    { "darkturquoise", 0, 206, 209, 255 },
    { "darkviolet", 148, 0, 211, 255 },
    { "deeppink", 255, 20, 147, 255 },
    { "deepskyblue", 0, 191, 255, 255 },
    { "dimgray", 105, 105, 105, 255 },
    { "dimgrey", 105, 105, 105, 255 },
    { "dodgerblue", 30, 144, 255, 255 },
    { "firebrick", 178, 34, 34, 255 },
    { "floralwhite", 255, 250, 240, 255 },
    { "forestgreen", 34, 139, 34, 255 },
    { "fuchsia", 255, 0, 255, 255 },
    { "gainsboro", 220, 220, 220, 255 },
    { "ghostwhite", 248, 248, 255, 255 },
    { "gold", 255, 215, 0, 255 },
    { "goldenrod", 218, 165, 32, 255 },
    { "gray", 128, 128, 128, 255 },
    { "green", 0, 128, 0, 255 },
    { "greenyellow", 173, 255, 47, 255 },
    { "grey", 128, 128, 128, 255 },
    { "honeydew", 240, 255, 240, 255 },
    { "hotpink", 255, 105, 180, 255 },
    { "indianred", 205, 92, 92, 255 },
    { "indigo", 75, 0, 130, 255 },
    { "ivory", 255, 255, 240, 255 },
    { "khaki", 240, 230, 140, 255 },
    { "lavender", 230, 230, 250, 255 },
    { "lavenderblush", 255, 240, 245, 255 },
    { "lawngreen", 124, 252, 0, 255 },
    { "lemonchiffon", 255, 250, 205, 255 },
    { "lightblue", 173, 216, 230, 255 },
    { "lightcoral", 240, 128, 128, 255 },
    { "lightcyan", 224, 255, 255, 255 },
    { "lightgoldenrodyellow", 250, 250, 210, 255 },
    { "lightgray", 211, 211, 211, 255 },
    { "lightgreen", 144, 238, 144, 255 },
    { "lightgrey", 211, 211, 211, 255 },
    { "lightpink", 255, 182, 193, 255 },
    { "lightsalmon", 255, 160, 122, 255 },
    { "lightseagreen", 32, 178, 170, 255 },
    { "lightskyblue", 135, 206, 250, 255 },
    { "lightslategray", 119, 136, 153, 255 },
    { "lightslategrey", 119, 136, 153, 255 },
    { "lightsteelblue", 176, 196, 222, 255 },
    { "lightyellow", 255, 255, 224, 255 },
    { "lime", 0, 255, 0, 255 },
    { "limegreen", 50, 205, 50, 255 },
    { "linen", 250, 240, 230, 255 },
    { "magenta", 255, 0, 255, 255 },
    { "maroon", 128, 0, 0, 255 },
    { "mediumaquamarine", 102, 205, 170, 255 },
    { "mediumblue", 0, 0, 205, 255 },
    { "mediumorchid", 186, 85, 211, 255 },
    { "mediumpurple", 147, 112, 219, 255 },
    { "mediumseagreen", 60, 179, 113, 255 },
    { "mediumslateblue", 123, 104, 238, 255 },
    { "mediumspringgreen", 0, 250, 154, 255 },
    { "mediumturquoise", 72, 209, 204, 255 },
    { "mediumvioletred", 199, 21, 133, 255 },
    { "midnightblue", 25, 25, 112, 255 },
    { "mintcream", 245, 255, 250, 255 },
    { "mistyrose", 255, 228, 225, 255 },
    { "moccasin", 255, 228, 181, 255 },
    { "navajowhite", 255, 222, 173, 255 },
    { "navy", 0, 0, 128, 255 },
    { "oldlace", 253, 245, 230, 255 },
    { "olive", 128, 128, 0, 255 },
    { "olivedrab", 107, 142, 35, 255 },
    { "orange", 255, 165, 0, 255 },
    { "orangered", 255, 69, 0, 255 },
    { "orchid", 218, 112, 214, 255 },
    { "palegoldenrod", 238, 232, 170, 255 },
    { "palegreen", 152, 251, 152, 255 },
    { "paleturquoise", 175, 238, 238, 255 },
    { "palevioletred", 219, 112, 147, 255 },
    { "papayawhip", 255, 239, 213, 255 },
    { "peachpuff", 255, 218, 185, 255 },
    { "peru", 205, 133, 63, 255 },
    { "pink", 255, 192, 203, 255 },
    { "plum", 221, 160, 221, 255 },
    { "powderblue", 176, 224, 230, 255 },
    { "purple", 128, 0, 128, 255 },
    { "red", 255, 0, 0, 255 },
    { "rosybrown", 188, 143, 143, 255 },
    { "royalblue", 65, 105, 225, 255 },
    { "saddlebrown", 139, 69, 19, 255 },
    { "salmon", 250, 128, 114, 255 },
    { "sandybrown", 244, 164, 96, 255 },
    { "seagreen", 46, 139, 87, 255 },
    { "seashell", 255, 245, 238, 255 },
    { "sienna", 160, 82, 45, 255 },
    { "silver", 192, 192, 192, 255 },
    { "skyblue", 135, 206, 235, 255 },
    { "slateblue", 106, 90, 205, 255 },
    { "slategray", 112, 128, 144, 255 },
    { "slategrey", 112, 128, 144, 255 },
    { "snow", 255, 250, 250, 255 },
    { "springgreen", 0, 255, 127, 255 },
    { "steelblue", 70, 130, 180, 255 },
    { "tan", 210, 180, 140, 255 },
    { "teal", 0, 128, 128, 255 },
    { "thistle", 216, 191, 216, 255 },
    { "tomato", 255, 99, 71, 255 },
    { "turquoise", 64, 224, 208, 255 },
    { "violet", 238, 130, 238, 255 },
    { "wheat", 245, 222, 179, 255 },
    { "white", 255, 255, 255, 255 },
    { "whitesmoke", 245, 245, 245, 255 },
    { "yellow", 255, 255, 0, 255 },
    { "yellowgreen", 154, 205, 50, 255 },
    { "zzzzzzzzzzz", 0, 0, 0, 0 },
};

// Counts the end marker too, so the search covers it like any other entry.
const std::size_t colors_count = sizeof(colors) / sizeof(colors[0]);

// Compares names with strcmp, which gives the byte order the table is sorted in; bsearch uses it
// for the key and the entries alike.
int cmp_color(const void* a, const void* b)
{
    return std::strcmp(static_cast<const named_color*>(a)->name,
                       static_cast<const named_color*>(b)->name);
}

namespace {

// Only these four characters count as space inside "rgb(...)"; form feeds and other whitespace do
// not.
bool isColorSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One component of "rgb(...)": a number keeps its low 8 bits, a percentage is scaled to
// 0..255. A component that can not be read counts 0 and reading stops there.
bool readComponent(const char*& p, unsigned& value)
{
    while (isColorSpace(*p)) {
        ++p;
    }
    char* end = nullptr;
    const double number = MapCore::CNumbers::strtod(p, &end);
    // A non-finite value, such as an overflowing number, is refused like an unreadable one.
    if (end == p || !std::isfinite(number)) {
        return false;
    }
    p = end;
    // Example: "50%" gives 50 * 255 / 100 + 0.5 = 128.0, so 128. The result is clamped to 0..255
    // before truncation.
    if (*p == '%') {
        ++p;
        const double scaled = number * 255.0 / 100.0 + 0.5;
        value = scaled <= 0.0 ? 0u : (scaled >= 255.0 ? 255u : static_cast<unsigned>(scaled));
    } else {
        // Bring the number into range before converting, then keep the low 8 bits.
        const double whole = std::trunc(std::fmod(number, 256.0));
        value = static_cast<unsigned>(static_cast<int>(whole) & 255);
    }
    while (isColorSpace(*p)) {
        ++p;
    }
    // The comma is optional, so "rgb(1 2 3)" reads the same as "rgb(1,2,3)".
    if (*p == ',') {
        ++p;
    }
    return true;
}

} // namespace

agg::rgba8 parse_color(const char* text)
{
    // Only plain spaces are skipped here. A leading tab makes every form fail and ends in the
    // throw.
    while (*text == ' ') {
        ++text;
    }
    if (*text == '#') {
        const char* hex = text + 1;
        char doubled[7];
        // Only a three-digit form is doubled: "#f80" becomes "ff8800", read as 0xFF8800, giving
        // (255, 136, 0). Other lengths are read as they stand, so "#12345" is 0x012345, giving (1,
        // 35, 69).
        if (std::strlen(hex) == 3) {
            for (int i = 0; i < 3; ++i) {
                doubled[2 * i] = doubled[2 * i + 1] = hex[i];
            }
            doubled[6] = '\0';
            hex = doubled;
        }
        // Read as one hexadecimal number; digits beyond eight only push the leading ones
        // out, as the number wraps at 32 bits.
        std::uint32_t v = 0;
        // Reading stops at the first non-hex character, so trailing text is ignored, and an empty
        // run of digits gives black.
        for (const char* p = hex; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
            const char c = *p;
            const std::uint32_t digit = (c >= '0' && c <= '9') ? static_cast<std::uint32_t>(c - '0')
                : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            v = (v << 4) | digit;
        }
        // Only the low 24 bits are used, so with more than six digits the leading ones are
        // dropped: "#11223344" gives (34, 51, 68).
        return agg::rgba8((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
    }
    // The prefix is case-sensitive, and the closing parenthesis is never checked. A component that
    // fails to read leaves its channel and every later one at 0.
    if (std::strncmp(text, "rgb(", 4) == 0) {
        const char* p = text + 4;
        unsigned c[3] = { 0, 0, 0 };
        for (int i = 0; i < 3; ++i) {
            if (!readComponent(p, c[i])) {
                break;
            }
        }
        return agg::rgba8(c[0], c[1], c[2], 255);
    }
    const std::size_t length = std::strlen(text);
    // A name longer than 21 characters can not be in the table and goes straight to the throw. The
    // zeroed key ends its name exactly where the text ends, so trailing spaces or any difference
    // in case also miss.
    if (length <= 21) {
        named_color key;
        std::memset(&key, 0, sizeof(key));
        std::memcpy(key.name, text, length);
        const void* found = std::bsearch(&key, colors, colors_count, sizeof(named_color), cmp_color);
        if (found != nullptr) {
            const named_color* entry = static_cast<const named_color*>(found);
            return agg::rgba8(entry->r, entry->g, entry->b, entry->a);
        }
    }
    // The message carries the whole text, cut by the exception to its maximum length.
    throw exception("parse_color: Invalid color name '%s'", text);
}

} // namespace svg
} // namespace agg
