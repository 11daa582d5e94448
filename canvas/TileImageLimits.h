#pragma once

#include <cstddef>
#include <string>

// The checks every tile image passes before a codec sees it: downloaded tiles, tiles of
// SQLite tile databases and the disk cache's tile files all come from outside, and a
// codec trusts the lengths and sizes that the bytes declare. A few bytes that declare a
// chunk of a gigabyte or a picture of 40 megapixels would cost seconds and gigabytes.
// Symbols and patterns of themes are not tiles and keep the general image limits.
class TileImageLimits {
public:
    // Tile servers send tiles of 256 or 512 pixels; a picture with a longer side is no
    // tile.
    static constexpr int MAX_SIDE = 4096;

    // True for a PNG whose chunks, header first, all lie within the bytes and include no
    // compressed text, or a JPEG whose segments up to the first scan all lie within the
    // bytes and hold a frame header, with a picture of 1 to MAX_SIDE pixels on each side.
    // False for anything else.
    static bool acceptable(const unsigned char* data, std::size_t length);
    // The same for a file or Qt resource; only the chunk and segment headers are read.
    static bool fileAcceptable(const std::string& path);
};
