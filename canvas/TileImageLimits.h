#pragma once

#include <cstddef>
#include <string>

// The checks every tile image passes before a codec sees it: downloaded tiles, tiles of
// SQLite tile databases and the disk cache's tile files all come from outside, and a
// codec trusts the lengths and sizes that the bytes declare. A few bytes that declare a
// chunk of a gigabyte or a picture of 40 megapixels would cost seconds and gigabytes.
// The raster pictures a theme names come from the web as the theme does, and pass the
// same checks.
class TileImageLimits {
public:
    // Tile servers send tiles of 256 or 512 pixels; a picture with a longer side is no
    // tile.
    static constexpr int MAX_SIDE = 4096;

    // The compressed text a theme's PNG picture may carry: image editors write their
    // metadata into it (up to some 12 KB in real symbols). The decoder inflates it at
    // about a thousand to one at most, which for this bound costs no more than decoding a
    // picture of MAX_SIDE x MAX_SIDE does.
    static constexpr std::size_t MAX_PICTURE_COMPRESSED_TEXT = 64 * 1024;

    // True for a PNG whose chunks, header first, all lie within the bytes and include no
    // compressed text, or a JPEG whose segments up to the first scan all lie within the
    // bytes and hold a frame header, with a picture of 1 to MAX_SIDE pixels on each side.
    // False for anything else.
    static bool acceptable(const unsigned char* data, std::size_t length);
    // The same for a file or Qt resource; only the chunk and segment headers are read.
    static bool fileAcceptable(const std::string& path);
    // The same for a raster picture that a theme names (a symbol or a pattern), whose PNG
    // chunks may also hold up to MAX_PICTURE_COMPRESSED_TEXT bytes of compressed text.
    static bool pictureFileAcceptable(const std::string& path);
};
