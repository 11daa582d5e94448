#pragma once

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

// Pictures written by the tests themselves, and the Qt application some Qt image code
// needs (fonts in SVG documents, image plugins).
class ImageTestFiles {
public:
    // Creates the process's QGuiApplication once (offscreen under ctest).
    static void ensureGuiApplication();

    // A width x height picture with a distinct colour per pixel: red = 10 x, green = 10 y,
    // blue = 100, alpha 255 (values wrap above 255).
    static QImage gradientImage(int width, int height);
    static QImage filledImage(int width, int height, const QColor& colour);

    // Saves with Qt; returns the path as UTF-8.
    static std::string save(const QImage& image, const QString& path, const char* format,
                            int quality = 100);
    static std::string writeSvg(const QString& path, int width, int height,
                                const QString& fillColour);
    static std::string writeBytes(const QString& path, const std::vector<unsigned char>& bytes);

    // Encodes a picture in memory.
    static std::vector<unsigned char> encode(const QImage& image, const char* format,
                                             int quality = 100);

    // The start of a PNG stream whose (valid) header announces width x height, followed
    // by a little filler.
    static std::vector<unsigned char> pngHeader(uint32_t width, uint32_t height);
    // A JPEG whose frame header announces width x height over the data of a small picture.
    static std::vector<unsigned char> jpegHeader(uint16_t width, uint16_t height);
    // The picture written as libjpeg writes it with arithmetic coding (a real stream the
    // installed decoder reads), baseline or progressive.
    static std::vector<unsigned char> arithmeticJpeg(const QImage& image, bool progressive);
    // A copy of the JPEG whose first frame header (start of frame 0 or 2) carries another
    // start-of-frame marker.
    static std::vector<unsigned char> withFrameMarker(std::vector<unsigned char> jpeg, unsigned char marker);
    // 73 bytes: a 1 x 1 PNG picture followed by a text chunk that claims a gigabyte, of
    // which only the first bytes are there.
    static std::vector<unsigned char> pngWithOversizedChunk();
    // A 256 x 256 PNG followed by 60 compressed text chunks of half a megabyte in all, each
    // inflating to 7.9 MB.
    static std::vector<unsigned char> pngWithCompressedTextBomb();
    // The picture written by lodepng in the colour type (0 grey, 2 RGB, 3 palette, 4 grey
    // and alpha, 6 RGBA) and bit depth given, interlaced or not. A palette holds the
    // picture's colours, which may be 2 ^ depth at most.
    static std::vector<unsigned char> lodePng(const QImage& image, unsigned colourType, unsigned bitDepth,
                                              bool interlaced);
    // A copy of the PNG whose image data, in one chunk, inflate to `change` bytes more
    // (zeros after the rows) or fewer than the original's.
    static std::vector<unsigned char> withImageData(const std::vector<unsigned char>& png, int change);
    // The picture as 8-bit RGB, or RGBA when it has alpha, written by libpng with zlib's
    // level, memory level and strategy given, flushed after every `flushRows` rows (0: never), as
    // png_set_flush(png, flushRows) does.
    static std::vector<unsigned char> libPng(const QImage& image, int level, int memLevel, int strategy,
                                             int flushRows = 0);
    // How an empty block with codes of its own is written: in the fewest bits whose codes
    // zlib builds (90: one literal code, one distance code), or in the fewest bits of all
    // (58), with a literal code that leaves codes unused, which zlib refuses and other
    // decoders read; or with codes for all 286 literals and lengths and all 30 distances
    // (715 bits), the most that a block's codes can make a decoder build.
    enum class EmptyBlock { FEWEST_BITS_ZLIB_READS, FEWEST_BITS, ALL_CODES };
    static constexpr int emptyBlockBits(EmptyBlock shape)
    {
        return shape == EmptyBlock::FEWEST_BITS ? 58 : shape == EmptyBlock::ALL_CODES ? 715 : 90;
    }
    // A copy of the PNG whose image data begin with `count` empty blocks, each with codes
    // of its own, before its rows in stored blocks, or as zlib compresses them.
    enum class Rows { STORED, COMPRESSED };
    static std::vector<unsigned char> withCodedBlocks(const std::vector<unsigned char>& png, int count,
                                                      EmptyBlock shape = EmptyBlock::FEWEST_BITS_ZLIB_READS,
                                                      Rows rows = Rows::STORED);
    // The count of empty blocks zlib reads that fill a PNG of `bytes` bytes, less `room`
    // for the rest of it.
    static int emptyBlocksIn(std::size_t bytes, std::size_t room);
    // A copy of the PNG with `chunks` (each a type and its data) before its image data.
    static std::vector<unsigned char> withChunksBeforeImageData(
        const std::vector<unsigned char>& png, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks);
    // The data of a chunk holding compressed metadata: the keyword, its terminator, the
    // compression method and `text` as zlib compresses it at its default settings (zTXt,
    // iCCP); for an iTXt, the keyword, the compression flag and method, an empty language
    // tag and translated keyword, then the compressed text.
    static std::vector<unsigned char> compressedChunkData(const std::string& type, const std::string& keyword,
                                                          const QByteArray& text);
    // An ICC profile of an RGB display: a header, the white point, the three primaries and
    // three tone curves of `curvePoints` points each; some 6.6 KB with 1,024 points.
    static QByteArray displayProfile(int curvePoints = 1024);
    // An ICC profile shaped as a printer's: RGB to Lab and back in all three intents and a
    // gamut tag, each a 16-bit table of a grid of `gridPoints` a side (1.4 MB with 33).
    static QByteArray printerProfile(int gridPoints = 33);
    // A display's profile padded with zeros to `size` bytes, its header saying so: one that
    // costs a decoder what it inflates to in a few bytes of the file.
    static QByteArray paddedDisplayProfile(int size);
    // A copy of the PNG with `count` such profiles of `size` bytes before its image data.
    static std::vector<unsigned char> withColourProfiles(const std::vector<unsigned char>& png, int count, int size);
    // Exif of `bytes` bytes in the text exiv2 and ImageMagick write for a PNG's "Raw
    // profile type exif" (or iptc): a line break, the name, the length, then the bytes in
    // hexadecimal, 72 digits a line.
    static QByteArray rawProfileText(const char* name, int bytes);
    // An XMP packet of `bytes` bytes or so, with the padding that writers leave.
    static QByteArray xmpPacket(int bytes);
    // A copy of the JPEG with `count` comment segments of one byte each, right after its
    // start of image, or before its end of image, after the scans.
    static std::vector<unsigned char> withComments(std::vector<unsigned char> jpeg, int count, bool afterScans);
    // A PNG stream cut into chunks: each is a length, a four-letter type, the data and
    // a checksum over type and data.
    static void appendPngChunk(std::vector<unsigned char>& png, const char* type,
                               const std::vector<unsigned char>& data);

    // Reads back a file's bytes.
    static std::vector<unsigned char> readBytes(const std::string& path);
};
