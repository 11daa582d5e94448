// What a tile image, or a raster picture a theme names, must look like before a codec may
// decode it: whole chunks and segments, a frame header, and at most 4096 pixels a side.
// A theme's PNG may carry the compressed text of image editors within a bound.
#include "canvas/TileImageLimits.h"
#include "canvas/support/ImageTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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

Bytes jpegWithoutFrameHeader()
{
    Bytes bytes = jpeg(16, 16);
    for (size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 1] = 0xE5; // the frame header becomes an application segment
            break;
        }
    }
    return bytes;
}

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

const Bytes kCompressedItxt = {'X', 'M', 'L', 0, 1, 0, 0, 0};
const Bytes kPlainItxt = {'X', 'M', 'L', 0, 0, 0, 0, 0};
constexpr size_t kAllowance = TileImageLimits::MAX_PICTURE_COMPRESSED_TEXT;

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
        {"JPEG tile", jpeg(256, 256), true},
        {"JPEG declaring 4096 x 4096", ImageTestFiles::jpegHeader(4096, 4096), true},
        {"PNG whose text chunk claims a gigabyte", ImageTestFiles::pngWithOversizedChunk(), false},
        {"JPEG declaring 42.6 megapixels", ImageTestFiles::jpegHeader(8000, 5328), false},
        {"JPEG declaring 4097 x 1", ImageTestFiles::jpegHeader(4097, 1), false},
        {"JPEG declaring no height", ImageTestFiles::jpegHeader(256, 0), false},
        {"PNG declaring 4097 x 1", ImageTestFiles::pngHeader(4097, 1), false},
        {"PNG declaring 0 x 10", ImageTestFiles::pngHeader(0, 10), false},
        {"PNG cut inside a chunk", cut(tile, tile.size() - 20), false},
        {"PNG cut inside a chunk header", cut(tile, 8 + 25 + 4), false},
        {"PNG with a text chunk", pngWithChunk("tEXt", 16), true},
        {"PNG with a compressed text chunk", pngWithChunk("zTXt", 16), false, true},
        {"PNG with an international text chunk without a keyword", pngWithChunk("iTXt", 16), false, true},
        {"PNG with compressed international text", pngWithText("iTXt", kCompressedItxt, 100, 100), false, true},
        {"PNG with plain international text", pngWithText("iTXt", kPlainItxt, 3 * kAllowance, kAllowance), true},
        {"PNG with compressed text up to the allowance", pngWithText("zTXt", {}, kAllowance, 9000), false, true},
        {"PNG with compressed text beyond the allowance", pngWithText("zTXt", {}, kAllowance + 1, 9000), false},
        {"PNG with international text beyond the allowance",
         pngWithText("iTXt", kCompressedItxt, kAllowance + 1, kAllowance), false},
        {"PNG with compressed text bombs", ImageTestFiles::pngWithCompressedTextBomb(), false},
        {"PNG chunk one byte longer than the rest", pngWithChunk("tEXt", 16 + 12 + 1), false},
        {"PNG chunk longer than 2^31 - 1", pngWithChunk("tEXt", 0x80000000u), false},
        {"PNG signature alone", cut(tile, 8), false},
        {"JPEG cut before its scan", cut(jpeg(64, 64), 120), false},
        {"JPEG segment longer than the stream", jpegWithOverlongSegment(), false},
        {"JPEG without a frame header", jpegWithoutFrameHeader(), false},
        {"JPEG start alone", {0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0}, false},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, false},
        {"nothing", {}, false},
    };
}

TEST(TileImageLimits, AcceptsWholeTilesOfAtMost4096PixelsASide)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int index = 0;
    for (const Case& c : cases()) {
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

} // namespace
