#pragma once

#include <cstddef>
#include <cstdint>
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

    // The scans a JPEG may hold. The decoder walks all of a picture's coefficient blocks
    // once per scan, and nothing bounds how often a stream repeats a scan of a few bytes:
    // 20,000 of them in 700 KB keep it busy for 25 seconds on a 4096 x 4096 picture.
    // Encoders write one scan per component, or about ten for a progressive picture, and
    // never more than a few dozen.
    static constexpr int MAX_JPEG_SCANS = 100;

    // The JPEG codings a picture may use: baseline, extended and progressive Huffman
    // coding (start of frame 0 to 2), which is all that tile servers and image editors
    // write. The installed decoder reads arithmetic coding some five times slower per byte
    // (a 4096 x 4096 tile within a reply's limit takes 2.5 s against 0.46 s), and the
    // lossless and hierarchical processes no source of tiles or themes uses at all.
    static constexpr unsigned char LAST_ACCEPTED_JPEG_FRAME = 0xC2;

    // The segments a JPEG may hold, each a marker and a length, before, between and after
    // its scans. The decoder keeps every comment and every APP1 and APP2 segment in a list
    // that it walks to its end for each new one, so that n of them cost n * n / 2 steps:
    // 100,000 comments of one byte, 500 KB, keep it busy for a minute. An encoder writes
    // some six segments, a camera or an image editor a few dozen (Exif, XMP, an ICC
    // profile in up to some tens of parts), and a progressive picture a scan and a few
    // tables for each of at most MAX_JPEG_SCANS passes; 1,024 kept segments cost the
    // decoder some 2 ms.
    static constexpr int MAX_JPEG_SEGMENTS = 1024;

    // The blocks with codes of their own that a PNG's image data may hold: one for each
    // this many bytes of the image data, and MIN_CODED_BLOCKS more. The decoder builds its
    // tables anew for each such block, even for one that makes nothing, and so does the
    // check before it: what they cost goes with the bytes that carry them, and a tile holds
    // at most 16 MiB. Encoders write one for every 19 bytes at the most (of some 430,000
    // encodings by libpng and zlib across levels, memory levels 1 to 9, the five
    // strategies, windows and filters, flushed after every row or not, and 1,600 PNG files
    // of Debian's packages: a narrow flat picture in Huffman codes only, flushed after every
    // row), 27 in a large picture, so that this leaves them room 2.4 times over. An empty
    // block takes at least 90 bits that zlib reads, or 58 that only other decoders read,
    // which this refuses: a tile of nearly 16 MiB of the former costs the check and Qt's
    // codec 1.2 s, most of it the codec's, against 0.92 s for the costliest real encoding
    // of its size (flat, Huffman codes only, zlib's smallest memory level), 0.34 s for a
    // photograph and 0.13 s for noise (image_bench).
    static constexpr uint64_t IMAGE_DATA_BYTES_PER_CODED_BLOCK = 8;
    static constexpr uint64_t MIN_CODED_BLOCKS = 16;

    enum class Refusal {
        NONE,
        NOT_A_REGULAR_FILE,
        NOT_PNG_OR_JPEG,
        TOO_LARGE,
        DAMAGED,
        TOO_MUCH_COMPRESSED_TEXT,
        TOO_MANY_SCANS,
        UNUSUAL_JPEG_CODING,
        TOO_MANY_SEGMENTS,
        TOO_MUCH_IMAGE_DATA
    };
    // A few words for a log line, such as "larger than 4096 pixels a side".
    static const char* describe(Refusal refusal);

    // True for a PNG whose chunks, header first, all lie within the bytes and include no
    // compressed text, and whose image data inflate to no more than the rows of the
    // picture its header declares, in no more blocks with codes of their own than their
    // bytes allow; or a JPEG whose segments up to the first scan all lie within the bytes
    // and hold a frame header of one of the accepted codings, with at most MAX_JPEG_SCANS
    // scans and MAX_JPEG_SEGMENTS segments; each with a picture of 1 to MAX_SIDE pixels on
    // each side. False for anything else.
    static bool acceptable(const unsigned char* data, std::size_t length);
    // The same for a file or Qt resource; only the chunk and segment headers and a PNG's
    // image data are read, and a JPEG's scan data is skipped. A path that is not a
    // regular file is refused without being opened.
    static bool fileAcceptable(const std::string& path);

    // A raster picture of a theme given as bytes (one inside an SVG symbol): the checks of
    // acceptable(), where PNG chunks may also hold up to MAX_PICTURE_COMPRESSED_TEXT bytes
    // of compressed text; NONE or why not.
    static Refusal pictureRefusal(const unsigned char* data, std::size_t length);
    // The same, and for an acceptable picture the size its header declares, which is what
    // a codec decodes it into whatever size is asked of it; `width` and `height` are left
    // as they are when it is refused.
    static Refusal pictureRefusal(const unsigned char* data, std::size_t length, int& width, int& height);
    // The same for a raster picture file or Qt resource that a theme names (a symbol or a
    // pattern). A path that is not a regular file (a directory, a pipe, a device, a
    // terminal, or nothing at all) is refused without being opened, so that checking it
    // never blocks.
    static Refusal pictureFileRefusal(const std::string& path);
    static Refusal pictureFileRefusal(const std::string& path, int& width, int& height);
    // pictureFileRefusal(path) == Refusal::NONE.
    static bool pictureFileAcceptable(const std::string& path);
};
