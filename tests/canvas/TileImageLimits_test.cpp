// What a tile image, or a raster picture a theme names, must look like before a codec may
// decode it: whole chunks and segments, a frame header, at most 4096 pixels a side, at
// most 100 scans and 1,024 segments or chunks, compressed text and colour profiles that
// cost no more than their bounds, and image data that make no more than the rows of the
// picture in no more blocks with codes of their own than their bytes pay for and their
// rows can need. A theme's PNG may carry the compressed text of image editors within a
// bound of its own. Whatever the decoders read, in any encoder's settings and with the
// metadata that tools write, passes.
#include "canvas/TileImageLimits.h"
#include "canvas/AGGBitmap.h"
#include "canvas/InflatedSize.h"
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/support/CountingCodec.h"
#include "canvas/support/HandWrittenPictures.h"
#include "canvas/support/ImageTestFiles.h"
#include "canvas/support/OpenWatch.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes png(int width, int height)
{
    return ImageTestFiles::encode(ImageTestFiles::gradientImage(width, height), "png");
}

Bytes jpeg(int width, int height)
{
    return ImageTestFiles::encode(ImageTestFiles::gradientImage(width, height), "jpg", 90);
}

Bytes cut(Bytes bytes, size_t length)
{
    bytes.resize(length);
    return bytes;
}

// The first segment after the start of image, which Qt writes as its JFIF header,
// declares more bytes than the whole stream holds.
Bytes jpegWithOverlongSegment()
{
    Bytes bytes = jpeg(16, 16);
    bytes[4] = 0xFF;
    bytes[5] = 0xF0;
    return bytes;
}

// The frame header becomes an application segment.
Bytes jpegWithoutFrameHeader()
{
    return ImageTestFiles::withFrameMarker(jpeg(16, 16), 0xE5);
}

Bytes arithmeticJpeg(int width, int height, bool progressive = false)
{
    return ImageTestFiles::arithmeticJpeg(ImageTestFiles::gradientImage(width, height), progressive);
}

// Every start of frame but the Huffman-coded baseline, extended and progressive ones:
// lossless (3), hierarchical (5 to 7) and arithmetic-coded (9 to 11, 13 to 15).
const unsigned char kUnusualFrames[] = {0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF};

Bytes pngWithChunk(const char* type, uint32_t declaredLength)
{
    Bytes bytes = png(8, 8);
    bytes.resize(bytes.size() - 12); // without the end chunk
    ImageTestFiles::appendPngChunk(bytes, type, Bytes(16, 'x'));
    const size_t length = bytes.size() - 16 - 12;
    for (int i = 0; i < 4; ++i) {
        bytes[length + i] = static_cast<unsigned char>(declaredLength >> (24 - 8 * i));
    }
    ImageTestFiles::appendPngChunk(bytes, "IEND", {});
    return bytes;
}

// Text chunks holding `total` bytes of data in all, in chunks of at most `each` bytes.
Bytes pngWithText(const char* type, const Bytes& head, size_t total, size_t each)
{
    Bytes bytes = png(8, 8);
    bytes.resize(bytes.size() - 12); // without the end chunk
    for (size_t left = total; left > 0;) {
        Bytes data = head;
        const size_t length = std::min(left, each);
        data.resize(length, 'x');
        ImageTestFiles::appendPngChunk(bytes, type, data);
        left -= length;
    }
    ImageTestFiles::appendPngChunk(bytes, "IEND", {});
    return bytes;
}

Bytes progressiveJpeg(uint16_t width, uint16_t height, int scans, const Bytes& extraScanData = {})
{
    return HandWrittenPictures::progressiveJpeg(width, height, scans, extraScanData);
}

// The offsets of the scan headers: of every 0xFF 0xDA, which the scan data of a stream
// cannot hold, and which the streams here hold nowhere else.
std::vector<size_t> scanHeaders(const Bytes& bytes)
{
    std::vector<size_t> found;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            found.push_back(i);
        }
    }
    return found;
}

// A segment that declares no length for itself, before the 51st of 101 scans: a decoder
// reads on right after its length.
Bytes scansBehindAnEmptySegment()
{
    Bytes bytes = progressiveJpeg(16, 16, 101);
    const size_t at = scanHeaders(bytes).at(50);
    bytes.insert(bytes.begin() + static_cast<long>(at), {0xFF, 0xFE, 0x00, 0x00});
    return bytes;
}

// A stream of `segments` segments: the quantisation table, the frame header, the two
// Huffman tables and the scan of a picture of one scan, and one-byte comments.
Bytes jpegOfSegments(int segments, bool commentsAfterScan = false)
{
    return ImageTestFiles::withComments(progressiveJpeg(16, 16, 1), segments - 5, commentsAfterScan);
}

// Four colours, for a palette of two bits.
QImage fourColours(int width, int height)
{
    const QRgb colours[] = {qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 255), qRgba(0, 0, 0, 0), qRgba(9, 9, 9, 128)};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colours[(x + 2 * y) % 4]);
        }
    }
    return image;
}

Bytes lodePngOf(const QImage& image)
{
    return ImageTestFiles::lodePng(image, 6, 8, false);
}

// lodepng's PNG of a picture whose odd sides leave the passes of an interlaced one
// uneven.
Bytes lodePng(unsigned colourType, unsigned bitDepth, bool interlaced, int width = 37, int height = 23)
{
    const QImage image = colourType == 3 ? fourColours(width, height) : ImageTestFiles::gradientImage(width, height);
    return ImageTestFiles::lodePng(image, colourType, bitDepth, interlaced);
}

// Whatever follows the end of a picture is not read.
Bytes jpegFollowedByScans()
{
    Bytes bytes = jpeg(16, 16);
    const Bytes more = progressiveJpeg(16, 16, 101);
    bytes.insert(bytes.end(), more.begin() + 2, more.end());
    return bytes;
}

// The JPEG with `stray` bytes before its first segment of the marker given, or right after
// its start of image for marker 0: the decoder skips them with a warning.
Bytes withStrayBytes(Bytes bytes, unsigned char marker, const Bytes& stray)
{
    size_t at = 2;
    while (marker != 0 && at + 4 <= bytes.size() && bytes[at + 1] != marker) {
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    bytes.insert(bytes.begin() + static_cast<long>(at), stray.begin(), stray.end());
    return bytes;
}

// A byte that is no marker before each comment of a stream of comments.
Bytes strayByteBeforeEachSegment(const Bytes& bytes)
{
    Bytes out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i + 1 < bytes.size() && bytes[i] == 0xFF && bytes[i + 1] == 0xFE) {
            out.push_back(0x12);
        }
        out.push_back(bytes[i]);
    }
    return out;
}

// The PNG with chunks of the types and data given before its image data.
Bytes withChunks(const Bytes& png, const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    return ImageTestFiles::withChunksBeforeImageData(png, chunks);
}

Bytes compressed(const char* type, const char* keyword, const QByteArray& text)
{
    return ImageTestFiles::compressedChunkData(type, keyword, text);
}

// `count` copies of a colour profile that inflates to `size` bytes, most of them zeros.
Bytes withProfiles(const Bytes& png, int count, int size)
{
    return ImageTestFiles::withColourProfiles(png, count, size);
}

// The PNG with as many chunks besides its image data as given: text chunks after those it
// has.
Bytes pngOfChunks(int chunks)
{
    const Bytes picture = png(8, 8);
    int has = 0;
    for (size_t offset = 8; offset + 8 <= picture.size();) {
        const size_t length = size_t(picture[offset]) << 24 | size_t(picture[offset + 1]) << 16
            | size_t(picture[offset + 2]) << 8 | size_t(picture[offset + 3]);
        has += std::memcmp(&picture[offset + 4], "IDAT", 4) != 0 && std::memcmp(&picture[offset + 4], "IEND", 4) != 0;
        offset += length + 12;
    }
    return withChunks(picture, std::vector<std::pair<std::string, Bytes>>(static_cast<size_t>(chunks - has),
                                                                          {"tEXt", {'k', 0, 'v'}}));
}

// A 256-pixel tile whose image data are 16 MiB of empty blocks zlib reads before its rows.
Bytes tileOfEmptyBlocks()
{
    const Bytes tile = lodePngOf(ImageTestFiles::gradientImage(256, 256));
    return ImageTestFiles::withCodedBlocks(tile, ImageTestFiles::emptyBlocksIn(16 << 20, 300 * 1024));
}

const Bytes kCompressedItxt = {'X', 'M', 'L', 0, 1, 0, 0, 0};
const Bytes kPlainItxt = {'X', 'M', 'L', 0, 0, 0, 0, 0};
constexpr size_t kAllowance = TileImageLimits::MAX_PICTURE_COMPRESSED_TEXT;
constexpr size_t kTileText = TileImageLimits::MAX_TILE_TEXT_COST;
// Within a scan's data a 0xFF is followed by a stuffed zero, by more 0xFF or by a restart
// marker; none of them ends the scan.
const Bytes kNoisyScanData = {0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x34, 0xFF, 0xFF, 0xD7, 0x56};

struct Case {
    const char* what;
    Bytes bytes;
    bool acceptable;
    // As a theme's picture, where it differs from a tile.
    int picture = -1;
};

std::vector<Case> cases()
{
    const Bytes tile = png(256, 256);
    return {
        {"PNG tile", tile, true},
        {"PNG of 4096 x 1", png(4096, 1), true},
        {"PNG with bytes after its end chunk", [&] { Bytes b = tile; b.insert(b.end(), 5000, 0xFF); return b; }(), true},
        {"PNG ending between chunks", cut(tile, tile.size() - 12), true},
        {"interlaced PNG", lodePng(6, 8, true), true},
        {"16-bit PNG", lodePng(2, 16, false), true},
        {"interlaced 16-bit PNG of grey and alpha", lodePng(4, 16, true), true},
        {"interlaced PNG of a palette of 2 bits", lodePng(3, 2, true), true},
        {"PNG of 1 bit a pixel", lodePng(0, 1, false), true},
        {"interlaced PNG of 1 x 1", lodePng(6, 8, true, 1, 1), true},
        {"PNG whose image data end one byte short of its rows", ImageTestFiles::withImageData(tile, -1), true},
        {"PNG whose image data go on one byte past its rows", ImageTestFiles::withImageData(tile, 1), false},
        {"interlaced PNG whose image data go on one byte past its rows",
         ImageTestFiles::withImageData(lodePng(6, 8, true), 1), false},
        {"PNG of a palette whose image data go on one byte past its rows",
         ImageTestFiles::withImageData(lodePng(3, 2, true), 1), false},
        // One block with codes of its own may come with every 8 bytes of image data, and
        // with every 64 bytes of the rows and two with each row (16 more): empty blocks in
        // the fewest bits zlib reads take 11.25 bytes, those of the fewest bits of all 7.25,
        // and the rows of a 256-pixel picture may need 4,628 blocks, of 16 pixels 64.
        {"256-pixel PNG of 4,000 empty blocks that zlib reads",
         ImageTestFiles::withCodedBlocks(lodePng(6, 8, false, 256, 256), 4000), true},
        {"256-pixel PNG of 4,700 empty blocks that zlib reads",
         ImageTestFiles::withCodedBlocks(lodePng(6, 8, false, 256, 256), 4700), false},
        {"16-pixel PNG of 60 empty blocks that zlib reads",
         ImageTestFiles::withCodedBlocks(lodePng(6, 8, false, 16, 16), 60), true},
        {"16-pixel PNG of 100 empty blocks that zlib reads",
         ImageTestFiles::withCodedBlocks(lodePng(6, 8, false, 16, 16), 100), false},
        {"256-pixel PNG of 4,000 empty blocks that zlib reads before compressed rows",
         ImageTestFiles::withCodedBlocks(lodePngOf(ImageTestFiles::filledImage(256, 256, Qt::white)), 4000,
                                         ImageTestFiles::EmptyBlock::FEWEST_BITS_ZLIB_READS,
                                         ImageTestFiles::Rows::COMPRESSED),
         true},
        {"256-pixel PNG of 4,000 empty blocks of the fewest bits before compressed rows",
         ImageTestFiles::withCodedBlocks(lodePngOf(ImageTestFiles::filledImage(256, 256, Qt::white)), 4000,
                                         ImageTestFiles::EmptyBlock::FEWEST_BITS, ImageTestFiles::Rows::COMPRESSED),
         false},
        {"256-pixel PNG tile of 16 MiB of empty blocks that zlib reads", tileOfEmptyBlocks(), false},
        {"JPEG tile", jpeg(256, 256), true},
        {"extended Huffman-coded JPEG", ImageTestFiles::withFrameMarker(jpeg(64, 64), 0xC1), true},
        {"arithmetic-coded JPEG", arithmeticJpeg(256, 256), false},
        {"progressive arithmetic-coded JPEG", arithmeticJpeg(256, 256, true), false},
        {"JPEG declaring 4096 x 4096", ImageTestFiles::jpegHeader(4096, 4096), true},
        {"progressive JPEG of 100 scans", progressiveJpeg(64, 64, 100), true},
        {"100 scans whose data hold stuffed bytes, fill and restart markers",
         progressiveJpeg(16, 16, 100, kNoisyScanData), true},
        {"JPEG cut inside its scan data", cut(jpeg(64, 64), jpeg(64, 64).size() - 40), true},
        {"JPEG followed by 101 scans after its end", jpegFollowedByScans(), true},
        {"JPEG of 1,024 segments", jpegOfSegments(1024), true},
        {"JPEG of 1,025 segments", jpegOfSegments(1025), false},
        {"JPEG of 1,025 segments, the comments after its scan", jpegOfSegments(1025, true), false},
        {"progressive JPEG of 101 scans", progressiveJpeg(16, 16, 101), false},
        {"101 scans whose data hold stuffed bytes, fill and restart markers",
         progressiveJpeg(16, 16, 101, kNoisyScanData), false},
        {"JPEG hiding scans behind a segment of length 0", scansBehindAnEmptySegment(), false},
        {"progressive JPEG declaring 4097 x 16", progressiveJpeg(4097, 16, 2), false},
        {"PNG whose text chunk claims a gigabyte", ImageTestFiles::pngWithOversizedChunk(), false},
        {"JPEG declaring 42.6 megapixels", ImageTestFiles::jpegHeader(8000, 5328), false},
        {"JPEG declaring 4097 x 1", ImageTestFiles::jpegHeader(4097, 1), false},
        {"JPEG declaring no height", ImageTestFiles::jpegHeader(256, 0), false},
        {"PNG declaring 4097 x 1", ImageTestFiles::pngHeader(4097, 1), false},
        {"PNG declaring 0 x 10", ImageTestFiles::pngHeader(0, 10), false},
        {"PNG cut inside a chunk", cut(tile, tile.size() - 20), false},
        {"PNG cut inside a chunk header", cut(tile, 8 + 25 + 4), false},
        {"PNG with a text chunk", pngWithChunk("tEXt", 16), true},
        {"PNG with a compressed text chunk", pngWithChunk("zTXt", 16), true},
        {"PNG with an international text chunk without a keyword", pngWithChunk("iTXt", 16), true},
        {"PNG with compressed international text", pngWithText("iTXt", kCompressedItxt, 100, 100), true},
        {"PNG with plain international text", pngWithText("iTXt", kPlainItxt, 3 * kAllowance, kAllowance), true},
        // Compressed text costs its bytes and what it inflates to; a theme's picture may
        // also hold up to its allowance of bytes, whatever they inflate to.
        {"PNG with compressed text of the bytes a tile may hold",
         pngWithText("zTXt", {}, kTileText, 9000), true},
        {"PNG with compressed text of more bytes than a tile may hold",
         pngWithText("zTXt", {}, kTileText + 1, 9000), false},
        {"PNG with compressed international text of more bytes than a tile may hold",
         pngWithText("iTXt", kCompressedItxt, kTileText + 1, kAllowance), false},
        {"PNG with compressed text inflating to what a tile may hold",
         withChunks(png(8, 8), {{"zTXt", compressed("zTXt", "Comment", QByteArray(kTileText - 8000, 'a'))}}), true},
        {"PNG with compressed text inflating to more than a tile may hold",
         withChunks(png(8, 8), {{"zTXt", compressed("zTXt", "Comment", QByteArray(kTileText, 'a'))}}), false, true},
        {"PNG with compressed international text inflating to more than a tile may hold",
         withChunks(png(8, 8), {{"iTXt", compressed("iTXt", "XML:com.adobe.xmp", QByteArray(kTileText, 'a'))}}),
         false, true},
        {"PNG with compressed text bombs", ImageTestFiles::pngWithCompressedTextBomb(), false},
        {"PNG with compressed text of a theme's allowance of bytes inflating to 64 MB",
         withChunks(png(8, 8), std::vector<std::pair<std::string, Bytes>>(
                                   8, {"zTXt", compressed("zTXt", "Comment", QByteArray(8000000, 'a'))})),
         false},
        {"PNG with compressed text of a theme's allowance of bytes inflating to 8 MB",
         withChunks(png(8, 8), {{"zTXt", compressed("zTXt", "Comment", QByteArray(8000000, 'a'))}}), false, true},
        {"PNG with exiv2's raw profile of 64 KB of Exif",
         withChunks(png(256, 256), {{"zTXt", compressed("zTXt", "Raw profile type exif",
                                                        ImageTestFiles::rawProfileText("exif", 65000))}}),
         true},
        {"PNG with compressed XMP",
         withChunks(png(256, 256),
                    {{"iTXt", compressed("iTXt", "XML:com.adobe.xmp", ImageTestFiles::xmpPacket(60000))}}),
         true},
        // Colour profiles cost their bytes and what they inflate to, each copy, and inflate
        // to no more than 16 times their bytes and 64 KiB.
        {"PNG with a display's colour profile",
         withChunks(png(256, 256), {{"iCCP", compressed("iCCP", "ICC profile", ImageTestFiles::displayProfile())}}),
         true},
        {"PNG with a printer's colour profile of 1.4 MB",
         withChunks(png(256, 256), {{"iCCP", compressed("iCCP", "ICC profile", ImageTestFiles::printerProfile())}}),
         true},
        {"PNG with a printer's colour profile of 3.5 MB",
         withChunks(png(16, 16), {{"iCCP", compressed("iCCP", "ICC profile", ImageTestFiles::printerProfile(45))}}),
         true},
        {"PNG with two printer's colour profiles of 3.5 MB",
         withChunks(png(16, 16), std::vector<std::pair<std::string, Bytes>>(
                                     2, {"iCCP", compressed("iCCP", "ICC profile", ImageTestFiles::printerProfile(45))})),
         false},
        {"PNG with a colour profile of 64 KiB, mostly zeros", withProfiles(png(16, 16), 1, 64 << 10), true},
        {"PNG with a colour profile of 8 MB, mostly zeros", withProfiles(png(16, 16), 1, 8000000), false},
        {"PNG tile of 1.5 MB holding 200 colour profiles inflating to 8 MB each",
         withProfiles(png(16, 16), 200, 8000000), false},
        // Each chunk costs a decoder a step, and Qt's a warning when it finds it damaged.
        {"PNG of 1,024 chunks besides its image data", pngOfChunks(1024), true},
        {"PNG of 1,025 chunks besides its image data", pngOfChunks(1025), false},
        {"PNG chunk one byte longer than the rest", pngWithChunk("tEXt", 16 + 12 + 1), false},
        {"PNG chunk longer than 2^31 - 1", pngWithChunk("tEXt", 0x80000000u), false},
        {"PNG signature alone", cut(tile, 8), false},
        {"JPEG cut before its scan", cut(jpeg(64, 64), 120), false},
        {"JPEG segment longer than the stream", jpegWithOverlongSegment(), false},
        {"JPEG without a frame header", jpegWithoutFrameHeader(), false},
        {"JPEG start alone", {0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0}, false},
        {"JPEG of bytes that hold no marker",
         [] { Bytes b(100000, 0x12); b[0] = 0xFF; b[1] = 0xD8; return b; }(), false},
        {"JPEG of 1,025 segments, a stray byte before each", strayByteBeforeEachSegment(jpegOfSegments(1025)), false},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, false},
        {"nothing", {}, false},
    };
}

TEST(TileImageLimits, AcceptsWholeTilesOfAtMost4096PixelsASide)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<Case> all = cases();
    for (const unsigned char marker : kUnusualFrames) {
        all.push_back({"JPEG of an unusual coding", ImageTestFiles::withFrameMarker(jpeg(16, 16), marker), false});
    }
    int index = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TileImageLimits::acceptable(c.bytes.data(), c.bytes.size()), c.acceptable);
        const std::string file =
            ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("%1.tile").arg(index++)), c.bytes);
        EXPECT_EQ(TileImageLimits::fileAcceptable(file), c.acceptable);
        EXPECT_EQ(TileImageLimits::pictureFileAcceptable(file), c.picture < 0 ? c.acceptable : c.picture == 1);
    }
    EXPECT_FALSE(TileImageLimits::acceptable(nullptr, 10));
    EXPECT_FALSE(TileImageLimits::fileAcceptable(folder.filePath("missing.tile").toStdString()));
    EXPECT_FALSE(TileImageLimits::fileAcceptable(folder.path().toStdString()));
    EXPECT_FALSE(TileImageLimits::pictureFileAcceptable(folder.filePath("missing.png").toStdString()));
}

using Refusal = TileImageLimits::Refusal;

// The loaders name a refused picture with its reason.
TEST(TileImageLimits, NamesTheReasonOfARefusal)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* what;
        Bytes bytes;
        Refusal refusal;
        const char* words;
    } cases[] = {
        {"PNG tile", png(16, 16), Refusal::NONE, "acceptable"},
        {"PNG declaring 4097 x 1", ImageTestFiles::pngHeader(4097, 1), Refusal::TOO_LARGE,
         "larger than 4096 pixels a side"},
        {"progressive JPEG declaring 16 x 4097", progressiveJpeg(16, 4097, 2), Refusal::TOO_LARGE,
         "larger than 4096 pixels a side"},
        {"PNG declaring 0 x 10", ImageTestFiles::pngHeader(0, 10), Refusal::DAMAGED, "damaged"},
        {"JPEG without a frame header", jpegWithoutFrameHeader(), Refusal::DAMAGED, "damaged"},
        {"PNG with compressed text beyond both bounds", pngWithText("zTXt", {}, kTileText + 1, 9000),
         Refusal::TOO_MUCH_COMPRESSED_TEXT, "too much compressed text"},
        {"PNG with 200 colour profiles", withProfiles(png(16, 16), 200, 8000000), Refusal::TOO_LARGE_COLOUR_PROFILES,
         "colour profiles too large"},
        {"PNG of 1,025 chunks", pngOfChunks(1025), Refusal::TOO_MANY_CHUNKS, "more than 1024 chunks"},
        {"progressive JPEG of 101 scans", progressiveJpeg(16, 16, 101), Refusal::TOO_MANY_SCANS,
         "more than 100 scans"},
        {"arithmetic-coded JPEG", arithmeticJpeg(16, 16), Refusal::UNUSUAL_JPEG_CODING,
         "arithmetic-coded, lossless or hierarchical JPEG"},
        {"JPEG of 1,025 segments", jpegOfSegments(1025), Refusal::TOO_MANY_SEGMENTS, "more than 1024 segments"},
        {"PNG whose image data go on past its rows", ImageTestFiles::withImageData(png(16, 16), 1),
         Refusal::TOO_MUCH_IMAGE_DATA, "more image data than its size holds"},
        {"PNG of more blocks with codes of their own than its bytes pay for",
         ImageTestFiles::withCodedBlocks(png(16, 16), 4000, ImageTestFiles::EmptyBlock::FEWEST_BITS),
         Refusal::TOO_MUCH_IMAGE_DATA, "more image data than its size holds"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, Refusal::NOT_PNG_OR_JPEG, "not a PNG or JPEG"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TileImageLimits::pictureRefusal(c.bytes.data(), c.bytes.size()), c.refusal);
        const std::string file =
            ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("%1.png").arg(index++)), c.bytes);
        EXPECT_EQ(TileImageLimits::pictureFileRefusal(file), c.refusal);
        EXPECT_STREQ(TileImageLimits::describe(c.refusal), c.words);
    }
    EXPECT_STREQ(TileImageLimits::describe(Refusal::NOT_A_REGULAR_FILE), "not a regular file");
}

// What a codec decodes an accepted picture into is the size its header declares, as Qt's
// reader reads it; the loaders count a theme's pictures by it. A refused picture gives
// none.
TEST(TileImageLimits, GivesTheDeclaredSizeOfAnAcceptedPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* what;
        Bytes bytes;
        int width; // -1: refused
        int height;
        bool whole = true; // Qt reads the size of a picture that is all there
    } cases[] = {
        {"PNG", png(37, 5), 37, 5},
        {"interlaced PNG", lodePng(3, 4, true, 9, 300), 9, 300},
        {"PNG that ends before its image data", cut(png(20, 30), 33), 20, 30, false},
        {"JPEG", jpeg(40, 3), 40, 3},
        {"progressive JPEG", progressiveJpeg(4096, 17, 3), 4096, 17},
        {"PNG declaring 4097 x 1", ImageTestFiles::pngHeader(4097, 1), -1, -1},
        {"JPEG without a frame header", jpegWithoutFrameHeader(), -1, -1},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("sized%1.png").arg(index++)), c.bytes);
        int width = -1;
        int height = -1;
        const Refusal refusal = TileImageLimits::pictureRefusal(c.bytes.data(), c.bytes.size(), width, height);
        EXPECT_EQ(refusal == Refusal::NONE, c.width > 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        int fileWidth = -1;
        int fileHeight = -1;
        EXPECT_EQ(TileImageLimits::pictureFileRefusal(file, fileWidth, fileHeight), refusal);
        EXPECT_EQ(fileWidth, c.width);
        EXPECT_EQ(fileHeight, c.height);
        if (c.width > 0 && c.whole) {
            EXPECT_EQ(QImageReader(QString::fromStdString(file)).size(), QSize(c.width, c.height));
        }
    }
}

// Opening a pipe waits for a writer, and neither a folder nor a device holds a picture:
// such paths are refused before anything opens them. A Qt resource is a file.
TEST(TileImageLimits, PathsToNoRegularFileAreRefusedWithoutBeingOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string pipe = folder.filePath(QStringLiteral("pipe.png")).toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Should a check open the pipe after all, this writer keeps it from waiting.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string directory = folder.filePath(QStringLiteral("folder.png")).toStdString();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(directory)));
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(pipe));
    ASSERT_TRUE(watch.watch(directory));
    const std::string missing = folder.filePath(QStringLiteral("missing.png")).toStdString();
    for (const std::string& path : {pipe, directory, missing, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TileImageLimits::pictureFileRefusal(path), Refusal::NOT_A_REGULAR_FILE);
        EXPECT_FALSE(TileImageLimits::pictureFileAcceptable(path));
        EXPECT_FALSE(TileImageLimits::fileAcceptable(path));
    }
    EXPECT_EQ(watch.opens(), 0);
    ::close(writer);

    // Qt's own resources hold no picture, but are read as files.
    QDirIterator resources(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    if (resources.hasNext()) {
        const std::string resource = resources.next().toStdString();
        SCOPED_TRACE(resource);
        EXPECT_EQ(TileImageLimits::pictureFileRefusal(resource), Refusal::NOT_PNG_OR_JPEG);
    }
}

// The blocks with codes of their own in a PNG's image data.
uint64_t codedBlocks(const Bytes& bytes)
{
    Bytes stream;
    for (size_t offset = 8; offset + 12 <= bytes.size();) {
        const size_t length = size_t(bytes[offset]) << 24 | size_t(bytes[offset + 1]) << 16
            | size_t(bytes[offset + 2]) << 8 | size_t(bytes[offset + 3]);
        if (std::memcmp(&bytes[offset + 4], "IDAT", 4) == 0) {
            stream.insert(stream.end(), bytes.begin() + static_cast<long>(offset + 8),
                          bytes.begin() + static_cast<long>(offset + 8 + length));
        }
        offset += length + 12;
    }
    size_t read = 0;
    const InflatedSize::Source source = [&](unsigned char* out, std::size_t capacity) {
        const size_t count = std::min(capacity, stream.size() - read);
        std::memcpy(out, stream.data() + read, count);
        read += count;
        return count;
    };
    return InflatedSize::count(source, UINT64_MAX, UINT64_MAX).codedBlocks;
}

// A JPEG segment: its marker, its length and its data.
void appendSegment(Bytes& out, unsigned char marker, const QByteArray& data)
{
    const auto length = static_cast<size_t>(data.size()) + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
    out.insert(out.end(), data.begin(), data.end());
}

// The JPEG with what cameras and image editors write after its start: Exif, a colour
// profile in as many parts as it takes (a printer's of 1.4 MB: 22) and a comment.
Bytes jpegWithMetadata(const Bytes& jpg)
{
    Bytes metadata;
    appendSegment(metadata, 0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20));
    const QByteArray profile = ImageTestFiles::printerProfile();
    constexpr int PART = 65519;
    const int parts = (profile.size() + PART - 1) / PART;
    for (int part = 0; part < parts; ++part) {
        QByteArray data("ICC_PROFILE\0", 12);
        data.append(static_cast<char>(part + 1));
        data.append(static_cast<char>(parts));
        appendSegment(metadata, 0xE2, data + profile.mid(part * PART, PART));
    }
    appendSegment(metadata, 0xFE, QByteArray("Written by a test"));
    Bytes out = jpg;
    out.insert(out.begin() + 2, metadata.begin(), metadata.end());
    return out;
}

// Pictures that the decoders read, written in encoder settings that make many blocks with
// codes of their own (zlib's smallest memory levels with Huffman codes only or runs only,
// a flush after every row as libpng's png_set_flush(png, 1) does), with the metadata that
// tools write (compressed text as exiv2 and netpbm write it, compressed XMP, a display's
// and a printer's colour profile; Exif, a colour profile in parts and a comment in a
// JPEG), and JPEGs with bytes between their header segments that libjpeg skips with a
// warning: each passes the checks and decodes as a tile through the program's codecs and
// the standalone renderer's.
TEST(TileImageLimits, PicturesOfAnyEncoderSettingDecodeAsTiles)
{
    using MapGenerator::AGGBitmap;
    ImageTestFiles::ensureGuiApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Sixteen levels a colour in no order: no runs for runs only to take, and codes of
    // their own that pay for themselves in every row.
    QImage tile(256, 256, QImage::Format_RGB32);
    uint32_t state = 2024;
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            state = state * 1103515245u + 12345u;
            tile.setPixel(x, y, qRgb(16 * int(state >> 28), 16 * int(state >> 24 & 15), 16 * int(state >> 20 & 15)));
        }
    }
    struct Picture {
        std::string what;
        Bytes bytes;
    };
    std::vector<Picture> pngs;
    for (const int memLevel : {1, 2, 3}) {
        for (const int strategy : {Z_HUFFMAN_ONLY, Z_RLE}) {
            pngs.push_back({"PNG of memory level " + std::to_string(memLevel)
                                + (strategy == Z_RLE ? ", runs only" : ", Huffman codes only"),
                            ImageTestFiles::libPng(tile, 6, memLevel, strategy)});
        }
    }
    pngs.push_back({"PNG flushed after every row", ImageTestFiles::libPng(tile, 6, 8, Z_DEFAULT_STRATEGY, 1)});
    const size_t rows = 256 * (1 + 256 * 3);
    for (const Picture& picture : pngs) {
        SCOPED_TRACE(picture.what);
        EXPECT_GT(codedBlocks(picture.bytes), rows / 1024 + 16) << "fewer blocks than one per KiB of rows";
    }

    const Bytes plain = ImageTestFiles::libPng(tile, 6, 8, Z_DEFAULT_STRATEGY);
    const auto withMetadata = [&plain](const char* type, const char* keyword, const QByteArray& text) {
        return ImageTestFiles::withChunksBeforeImageData(
            plain, {{type, ImageTestFiles::compressedChunkData(type, keyword, text)}});
    };
    pngs.push_back({"PNG with exiv2's raw profile of Exif",
                    withMetadata("zTXt", "Raw profile type exif", ImageTestFiles::rawProfileText("exif", 30000))});
    pngs.push_back({"PNG with text compressed as pnmtopng -ztxt writes it",
                    ImageTestFiles::withChunksBeforeImageData(
                        plain, {{"zTXt", ImageTestFiles::compressedChunkData("zTXt", "Title", "A tile")},
                                {"zTXt", ImageTestFiles::compressedChunkData("zTXt", "Author", "Somebody")}})});
    pngs.push_back({"PNG with compressed XMP",
                    withMetadata("iTXt", "XML:com.adobe.xmp", ImageTestFiles::xmpPacket(20000))});
    pngs.push_back({"PNG with a display's colour profile",
                    withMetadata("iCCP", "ICC profile", ImageTestFiles::displayProfile())});
    pngs.push_back({"PNG with a printer's colour profile of 1.4 MB",
                    withMetadata("iCCP", "ICC profile", ImageTestFiles::printerProfile())});

    const Bytes jpg = jpeg(64, 48);
    std::vector<Picture> all = pngs;
    all.push_back({"JPEG with Exif, a printer's colour profile and a comment", jpegWithMetadata(jpg)});
    all.push_back({"JPEG with a byte that is no marker between two header segments",
                   withStrayBytes(jpg, 0xDB, {0x12})});
    all.push_back({"JPEG with FF 00 between two header segments", withStrayBytes(jpg, 0xC4, {0xFF, 0x00})});
    all.push_back({"JPEG with 300 bytes before its frame header", withStrayBytes(jpg, 0xC0, Bytes(300, 0x5A))});
    all.push_back({"JPEG with fill, FF 00 and a stray byte before its scan",
                   withStrayBytes(jpg, 0xDA, {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x12, 0xFF})});
    all.push_back({"JPEG with a byte that is no marker after its start", withStrayBytes(jpg, 0, {0x12})});

    const struct {
        const char* what;
        std::shared_ptr<ImageFormatInterface> png;
        std::shared_ptr<ImageFormatInterface> jpg;
    } codecs[] = {
        {"Qt", std::make_shared<QtImageProcessor>(), std::make_shared<QtImageProcessor>()},
        {"lodepng and libjpeg", std::make_shared<PngFileReader>(), std::make_shared<JpgFileReader>()},
    };
    int index = 0;
    for (const Picture& picture : all) {
        SCOPED_TRACE(picture.what);
        ASSERT_FALSE(picture.bytes.empty());
        EXPECT_TRUE(TileImageLimits::acceptable(picture.bytes.data(), picture.bytes.size()));
        const std::string file =
            ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("read%1.tile").arg(index++)), picture.bytes);
        EXPECT_TRUE(TileImageLimits::fileAcceptable(file));
        EXPECT_EQ(TileImageLimits::pictureFileRefusal(file), Refusal::NONE);
        const bool isPng = picture.bytes[1] == 'P';
        for (const auto& codec : codecs) {
            SCOPED_TRACE(codec.what);
            AGGBitmap::m_pngProcessor = codec.png;
            AGGBitmap::m_jpgProcessor = codec.jpg;
            const auto bitmap =
                AGGBitmap::getBitmapFromCompressedData(picture.bytes.data(), picture.bytes.size(), "auto", nullptr);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->getWidth(), isPng ? 256 : 64);
            EXPECT_EQ(bitmap->getHeight(), isPng ? 256 : 48);
            // Pixel (20, 10), stored blue first: the JPEG's of a gradient, red 200, green
            // 100, blue 100.
            const QRgb expected = isPng ? tile.pixel(20, 10) : qRgb(200, 100, 100);
            const unsigned char* pixel = bitmap->getPixels() + (10 * bitmap->getWidth() + 20) * 4;
            const int tolerance = isPng ? 0 : 12;
            EXPECT_NEAR(pixel[2], qRed(expected), tolerance);
            EXPECT_NEAR(pixel[1], qGreen(expected), tolerance);
            EXPECT_NEAR(pixel[0], qBlue(expected), tolerance);
        }
    }
    AGGBitmap::m_pngProcessor.reset();
    AGGBitmap::m_jpgProcessor.reset();
}

// Each scan of a progressive JPEG costs the decoder a walk over the whole picture, and a
// stream may repeat a scan of a few bytes 20,000 times. What Qt's encoder writes, and a
// stream of as many scans as allowed, decode; one scan more and no codec sees the stream.
TEST(TileImageLimits, ProgressiveJpegsDecodeUpToTheScanLimitAndNoCodecSeesMore)
{
    using MapGenerator::AGGBitmap;
    ImageTestFiles::ensureGuiApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AGGBitmap::m_jpgProcessor = std::make_shared<QtImageProcessor>();

    QByteArray encoded;
    QBuffer buffer(&encoded);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(ImageTestFiles::gradientImage(48, 32)));
    const Bytes byQt(encoded.begin(), encoded.end());
    EXPECT_GT(scanHeaders(byQt).size(), 1u) << "not progressive";
    auto bitmap = AGGBitmap::getBitmapFromCompressedData(byQt.data(), byQt.size(), "jpg", nullptr);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->getWidth(), 48);
    // The gradient's pixel (20, 10): red 200, green 100, blue 100, stored blue first.
    const unsigned char* pixel = bitmap->getPixels() + (10 * 48 + 20) * 4;
    EXPECT_NEAR(pixel[2], 200, 12);
    EXPECT_NEAR(pixel[1], 100, 12);
    EXPECT_NEAR(pixel[0], 100, 12);

    const Bytes atLimit = progressiveJpeg(64, 48, TileImageLimits::MAX_JPEG_SCANS);
    ASSERT_EQ(scanHeaders(atLimit).size(), 100u);
    bitmap = AGGBitmap::getBitmapFromCompressedData(atLimit.data(), atLimit.size(), "jpg", nullptr);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 64);
    EXPECT_EQ(bitmap->getHeight(), 48);

    const Bytes beyond = progressiveJpeg(64, 48, TileImageLimits::MAX_JPEG_SCANS + 1);
    const std::string file = ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("scans.jpg")), beyond);
    auto reached = std::make_shared<CountingCodec>();
    AGGBitmap::m_jpgProcessor = reached;
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(beyond.data(), beyond.size(), "jpg", nullptr));
    AGGBitmap tile(64, 48, 4);
    EXPECT_FALSE(tile.loadFromFile(file));
    auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
    properties->src = file;
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties, false));
    EXPECT_EQ(reached->calls, 0);
    AGGBitmap::m_jpgProcessor.reset();
}

// The installed decoder reads arithmetic coding some five times slower per byte than
// Huffman coding, and no tile server or theme writes it: such a stream, which Qt would
// decode, reaches no codec, and a theme's picture in it is named with the reason.
TEST(TileImageLimits, ArithmeticCodedJpegsReachNoCodec)
{
    using MapGenerator::AGGBitmap;
    ImageTestFiles::ensureGuiApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const Bytes stream = arithmeticJpeg(64, 48, progressive);
        ASSERT_FALSE(QImage::fromData(stream.data(), static_cast<int>(stream.size()), "jpg").isNull())
            << "the decoder reads the stream";
        auto reached = std::make_shared<CountingCodec>();
        AGGBitmap::m_jpgProcessor = reached;
        EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(stream.data(), stream.size(), "jpg", nullptr));
        auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
        properties->src = ImageTestFiles::writeBytes(folder.filePath(QStringLiteral("arithmetic.jpg")), stream);
        EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties, false));
        EXPECT_EQ(properties->decodeIssue, "arithmetic-coded, lossless or hierarchical JPEG");
        EXPECT_EQ(reached->calls, 0);
    }
    AGGBitmap::m_jpgProcessor.reset();
}

} // namespace
