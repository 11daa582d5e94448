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
    // about a thousand to one at most: within MAX_PICTURE_TEXT_COST, counted as
    // MAX_TILE_TEXT_COST is, it costs no more than decoding a picture of MAX_SIDE x
    // MAX_SIDE does, some 0.2 to 0.4 s of Qt's codec, where the 64 MB that this many
    // bytes may inflate to cost it 1.7 s (6.5 s on a busy machine).
    static constexpr std::size_t MAX_PICTURE_COMPRESSED_TEXT = 64 * 1024;
    static constexpr uint64_t MAX_PICTURE_TEXT_COST = 8 * 1024 * 1024;

    // What a PNG's compressed text and its colour profiles may cost, each counted by its
    // compressed bytes, the bytes it inflates to and METADATA_BYTES_PER_CODED_BLOCK for
    // each of its blocks with codes of their own. Qt's codec inflates every compressed
    // text chunk and turns it into a string, some 25 to 45 ns a byte, and both codecs
    // inflate every colour profile, however many there are: 200 profiles of 8 MB in a tile
    // of 1.5 MB cost Qt's codec 4 seconds and lodepng 2.4, against 30 ms for an ordinary
    // picture of that size.
    //
    // Tools write text into tiles as well (exiv2's "Raw profile type exif" of up to some
    // 200 KB, XMP, comments): a tile's compressed text may cost MAX_TILE_TEXT_COST, at most
    // some 10 ms of Qt's codec. A theme's picture may carry the text of either bound.
    static constexpr uint64_t MAX_TILE_TEXT_COST = 256 * 1024;
    // The format allows one colour profile; real ones take a few KB, those of some
    // printers and cameras a few hundred KB to a few MB. This bound takes a profile of 4 MB
    // however well it compresses. Beyond COLOUR_PROFILE_ALLOWANCE, the profiles may inflate
    // to COLOUR_PROFILE_RATIO times the bytes they take: real ones inflate at 1.3 to 3.5
    // to one (the 53 profiles of Debian's colour packages), while one of zeros, at a
    // thousand to one, would cost a tile of 9 KB 54 ms of Qt's codec and 41 of lodepng's,
    // where an ordinary picture of its size costs a fraction of a millisecond. The
    // costliest profile this takes, a tag table as long as it can be in a tile of 1.3 MB,
    // costs Qt's codec 35 ms and lodepng 20, against 9 and 13 for an ordinary picture of
    // that size (image_bench).
    static constexpr uint64_t MAX_COLOUR_PROFILE_COST = 8 * 1024 * 1024;
    static constexpr uint64_t COLOUR_PROFILE_ALLOWANCE = 64 * 1024;
    static constexpr uint64_t COLOUR_PROFILE_RATIO = 16;
    // A decoder builds a block's tables before it inflates a byte of it: about a
    // microsecond, the time of inflating a KB or so.
    static constexpr uint64_t METADATA_BYTES_PER_CODED_BLOCK = 1024;

    // The chunks a PNG may hold besides its image data. Qt's codec logs a warning for
    // each chunk it finds damaged, misplaced or repeated where the format allows one, some
    // 2.5 microseconds each: 16 MB of empty chunks keep it busy for 3 seconds. Encoders
    // write a handful, image editors a few dozen at most (16 in 5,000 PNG files of Debian's
    // packages); an animated PNG two for each frame.
    static constexpr int MAX_PNG_CHUNKS = 1024;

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
    // decoder some 2 ms. What they hold costs Qt's codec less than scan data: a tile of 16
    // MiB of comments 61 ms, of Exif 24, a colour profile with a tag table as long as it
    // can be 82, against 203 for a photograph of that size; libjpeg passes over them.
    static constexpr int MAX_JPEG_SEGMENTS = 1024;

    // The blocks with codes of their own that a PNG's image data may hold: one for each
    // IMAGE_DATA_BYTES_PER_CODED_BLOCK bytes of the image data, and no more than one for
    // each ROW_BYTES_PER_CODED_BLOCK bytes of the picture's rows and CODED_BLOCKS_PER_ROW
    // for each of its rows (of every pass of an interlaced one); MIN_CODED_BLOCKS more. The
    // decoder builds its tables anew for each such block, even for one that makes
    // nothing, and so does the check before it: zlib some 0.8 microseconds, lodepng's own
    // inflater 4.5. The image data of a 256-pixel tile may hold 16 MiB of empty blocks, 1.5
    // million, which cost Qt's codec 1.2 seconds and lodepng 6 to 8; its rows need no
    // more than 2,300.
    //
    // Encoders write one for every 16 bytes of image data at the most, and zlib ends a
    // block after 127 codes at its smallest memory level, or where the encoder flushes it,
    // as libpng does after every row when asked to: one for every 127 bytes of rows and
    // one for each row at the most (of 48,600 encodings in zlib's levels, memory levels 1
    // to 9, the five strategies, windows, filters and flushes after every row; 4,600
    // written by ImageMagick, pngcrush, optipng, pngquant, Pillow, netpbm, zopfli and
    // advancecomp; and 5,300 PNG files of the system's packages). The bounds leave them
    // room twice over. An empty block takes at least 90 bits that zlib reads, or 58 that
    // only other decoders read, which this refuses. The most that remains, empty blocks
    // before the rows of a picture of 4096 x 4096, costs 1.3 times what the costliest
    // real encoding of its size does (flat, Huffman codes only, zlib's smallest memory
    // level: 0.97 s in Qt's codec, 1.15 s in lodepng; image_bench).
    static constexpr uint64_t IMAGE_DATA_BYTES_PER_CODED_BLOCK = 8;
    static constexpr uint64_t ROW_BYTES_PER_CODED_BLOCK = 64;
    static constexpr uint64_t CODED_BLOCKS_PER_ROW = 2;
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
        TOO_MUCH_IMAGE_DATA,
        TOO_LARGE_COLOUR_PROFILES,
        TOO_MANY_CHUNKS
    };
    // A few words for a log line, such as "larger than 4096 pixels a side".
    static const char* describe(Refusal refusal);

    // True for a PNG whose chunks, header first, all lie within the bytes, at most
    // MAX_PNG_CHUNKS besides the image data, whose compressed text costs no more than
    // MAX_TILE_TEXT_COST and colour profiles no more than MAX_COLOUR_PROFILE_COST and their
    // ratio allows, and
    // whose image data inflate to no more than the rows of the picture its header
    // declares, in no more blocks with codes of their own than their bytes and the rows
    // allow; or a JPEG whose segments up to the first scan all lie within the bytes and
    // hold a frame header of one of the accepted codings, with at most MAX_JPEG_SCANS
    // scans and MAX_JPEG_SEGMENTS segments; each with a picture of 1 to MAX_SIDE pixels on
    // each side. False for anything else.
    static bool acceptable(const unsigned char* data, std::size_t length);
    // The same for a file or Qt resource; only the chunk and segment headers and a PNG's
    // image data are read, and a JPEG's scan data is skipped. A path that is not a
    // regular file is refused without being opened.
    static bool fileAcceptable(const std::string& path);

    // A raster picture of a theme given as bytes (one inside an SVG symbol): the checks of
    // acceptable(), where PNG chunks may also hold compressed text of up to
    // MAX_PICTURE_COMPRESSED_TEXT bytes that costs up to MAX_PICTURE_TEXT_COST; NONE or
    // why not.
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
