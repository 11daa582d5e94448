// Decoding and resizing tiles and symbols: what the tile caches, the SQLite tile source
// and the theme's symbol loading spend their time on.
#include "canvas/AGGBitmap.h"
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/TileImageLimits.h"
#include "canvas/support/ImageTestFiles.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using MapGenerator::AGGBitmap;

namespace {

void installProviders()
{
    ImageTestFiles::ensureGuiApplication();
    AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    AGGBitmap::m_pngProcessor = std::make_shared<QtImageProcessor>();
    AGGBitmap::m_jpgProcessor = std::make_shared<QtImageProcessor>();
}

void BM_ScaleTile(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int target = static_cast<int>(state.range(1));
    std::vector<unsigned char> source(256 * 256 * 4);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<unsigned char>(i * 7);
    }
    std::vector<unsigned char> out(static_cast<size_t>(target) * target * 4);
    SimpleImageScaler scaler(static_cast<SimpleImageScaler::ScalingMode>(mode));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            scaler.scaleImage(source.data(), 256, 256, 4, 256 * 4, target, target, out.data()));
    }
    state.SetItemsProcessed(state.iterations() * target * target);
}
BENCHMARK(BM_ScaleTile)->Args({ 0, 512 })->Args({ 1, 512 })->Args({ 1, 128 });

// A tile of the given side into a 256-pixel tile bitmap; 4096 is the largest side a tile
// image may have, what a hostile tile server can make the GUI thread decode.
void BM_DecodeTile(benchmark::State& state)
{
    installProviders();
    const char* format = state.range(0) == 0 ? "png" : "jpg";
    const int side = static_cast<int>(state.range(1));
    const std::vector<unsigned char> bytes =
        ImageTestFiles::encode(ImageTestFiles::gradientImage(side, side), format, 90);
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", tile));
    }
    state.SetLabel(format);
}
BENCHMARK(BM_DecodeTile)->Args({ 0, 256 })->Args({ 1, 256 })->Args({ 0, 4096 })->Args({ 1, 4096 })
    ->Unit(benchmark::kMillisecond);

// Tiles that declare far more than they hold (a 73-byte PNG with a text chunk claiming a
// gigabyte, a JPEG declaring 42.6 megapixels) are refused before decoding.
void BM_RefuseHostileTile(benchmark::State& state)
{
    installProviders();
    const std::vector<unsigned char> bytes = state.range(0) == 0 ? ImageTestFiles::pngWithOversizedChunk()
                                                                 : ImageTestFiles::jpegHeader(8000, 5328);
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", tile));
    }
    state.SetLabel(state.range(0) == 0 ? "png" : "jpg");
}
BENCHMARK(BM_RefuseHostileTile)->Arg(0)->Arg(1);

// The most a tile's bytes may be: a reply's body or a tile database's value.
constexpr std::size_t TILE_BYTES = 16u << 20;

// Pixels as from a camera: a smooth pattern and some noise.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int value = 100 + static_cast<int>(60 * std::sin(x * 0.05) * std::cos(y * 0.07)) + int(state >> 27);
            image.setPixel(x, y, qRgb(value, std::min(255, value + 20), value / 2));
        }
    }
    return image;
}

// Pixels that do not compress at all.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    uint32_t state = 54321;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, state);
        }
    }
    return image;
}

using Bytes = std::vector<unsigned char>;

// A PNG tile of up to TILE_BYTES whose image data are `shape`'s empty blocks with codes
// of their own, as many as fit, before the rows of a 256-pixel picture.
Bytes manyBlocks(ImageTestFiles::EmptyBlock shape)
{
    const Bytes picture = ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png");
    const std::size_t rows = 256 * (1 + 256 * 4) + 4096;
    const std::size_t bits = (TILE_BYTES - picture.size() - rows) * 8;
    const auto count = static_cast<int>(bits / static_cast<std::size_t>(ImageTestFiles::emptyBlockBits(shape)));
    return ImageTestFiles::withCodedBlocks(picture, count, shape);
}

// A flat picture of 4096 x 4096 whose image data begin with as many empty blocks that
// zlib reads as its rows allow, the rows compressed after them: the costliest image data
// the check lets through.
Bytes mostBlocksItsRowsAllow()
{
    QImage flat(4096, 4096, QImage::Format_ARGB32);
    flat.fill(qRgba(242, 239, 233, 255));
    const Bytes picture = ImageTestFiles::lodePng(flat, 6, 8, false);
    const uint64_t rowBytes = 4096 * (1 + 4096 * 4);
    // zlib's own blocks of the rows count as well.
    const uint64_t count = rowBytes / TileImageLimits::ROW_BYTES_PER_CODED_BLOCK
        + TileImageLimits::CODED_BLOCKS_PER_ROW * 4096 + TileImageLimits::MIN_CODED_BLOCKS - 64;
    return ImageTestFiles::withCodedBlocks(picture, static_cast<int>(count),
                                           ImageTestFiles::EmptyBlock::FEWEST_BITS_ZLIB_READS,
                                           ImageTestFiles::Rows::COMPRESSED);
}

// A PNG of `side` pixels of up to `bytes` bytes with as many colour profiles as fit, at
// most `count`, each inflating to `size` bytes as the one the format allows would.
Bytes withProfiles(int side, int count, int size, std::size_t bytes = TILE_BYTES)
{
    const Bytes chunk =
        ImageTestFiles::compressedChunkData("iCCP", "ICC profile", ImageTestFiles::paddedDisplayProfile(size));
    count = std::min(count, static_cast<int>(bytes / (chunk.size() + 12)));
    return ImageTestFiles::withChunksBeforeImageData(
        ImageTestFiles::encode(noise(side, side), "png"),
        std::vector<std::pair<std::string, Bytes>>(static_cast<std::size_t>(count), {"iCCP", chunk}));
}

// A JPEG of 256 pixels with up to TILE_BYTES of segments of the marker given before its
// frame, each as long as a segment may be and starting with `head` (and, for the parts
// of a colour profile, their number and count).
Bytes jpegWithSegments(unsigned char marker, const QByteArray& head, bool profileParts)
{
    const Bytes jpeg = ImageTestFiles::encode(photoLike(256, 256), "jpg", 90);
    constexpr int DATA = 65533;
    const int count = static_cast<int>((TILE_BYTES - jpeg.size()) / (DATA + 2));
    Bytes segments;
    for (int i = 0; i < count; ++i) {
        QByteArray data = head;
        if (profileParts) {
            data.append(static_cast<char>(i + 1));
            data.append(static_cast<char>(count));
        }
        // The length counts itself.
        data.append(DATA - 2 - data.size(), 'x');
        segments.insert(segments.end(), {0xFF, marker, DATA >> 8 & 0xFF, DATA & 0xFF});
        segments.insert(segments.end(), data.begin(), data.end());
    }
    Bytes out = jpeg;
    out.insert(out.begin() + 2, segments.begin(), segments.end());
    return out;
}

// A colour profile of `size` bytes whose tag table is as long as it can be: what Qt's codec
// spends most on per byte of a profile.
QByteArray longestProfile(uint32_t size)
{
    QByteArray profile = ImageTestFiles::displayProfile().left(128);
    const auto put32 = [&profile](uint32_t value) {
        for (int i = 3; i >= 0; --i) {
            profile.append(static_cast<char>(value >> (8 * i)));
        }
    };
    const uint32_t tags = (size - 132 - 16) / 12;
    for (int i = 0; i < 4; ++i) {
        profile[i] = static_cast<char>(size >> (24 - 8 * i));
    }
    put32(tags);
    for (uint32_t tag = 0; tag < tags; ++tag) {
        put32(0x41000000u + tag);
        put32(132 + 12 * tags);
        put32(12);
    }
    profile.append(static_cast<int>(size) - profile.size(), '\0');
    return profile;
}

// A JPEG of 256 pixels with such a profile of up to TILE_BYTES in APP2 parts.
Bytes jpegWithLongestProfile()
{
    const Bytes jpeg = ImageTestFiles::encode(photoLike(256, 256), "jpg", 90);
    constexpr int PART = 65519;
    const int parts = static_cast<int>((TILE_BYTES - jpeg.size()) / (PART + 18));
    const QByteArray profile = longestProfile(static_cast<uint32_t>(parts) * PART);
    Bytes segments;
    for (int part = 0; part < parts; ++part) {
        QByteArray data("ICC_PROFILE\0", 12);
        data.append(static_cast<char>(part + 1));
        data.append(static_cast<char>(parts));
        data.append(profile.mid(part * PART, PART));
        const auto length = static_cast<std::size_t>(data.size() + 2);
        segments.insert(segments.end(), {0xFF, 0xE2, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
        segments.insert(segments.end(), data.begin(), data.end());
    }
    Bytes out = jpeg;
    out.insert(out.begin() + 2, segments.begin(), segments.end());
    return out;
}

struct Picture {
    const char* label;
    std::function<Bytes()> make;
};

// The pictures of BM_CheckAndDecode, in pairs of an ordinary picture and hostile ones of
// about its size.
const std::vector<Picture>& checkedPictures()
{
    static const std::vector<Picture> pictures = {
        {"photo 3600", [] { return ImageTestFiles::encode(photoLike(3600, 3600), "png", -1); }},
        {"noise 2040", [] { return ImageTestFiles::encode(noise(2040, 2040), "png", -1); }},
        // Every 127 bytes of rows a block of its own: what libpng writes with zlib's
        // smallest memory level and Huffman codes only.
        {"flat 4096, Huffman codes only, memory level 1",
         [] {
             QImage flat(4096, 4096, QImage::Format_ARGB32);
             flat.fill(qRgba(242, 239, 233, 255));
             return ImageTestFiles::libPng(flat, 6, 1, Z_HUFFMAN_ONLY);
         }},
        {"256 px behind empty blocks zlib reads (refused)",
         [] { return manyBlocks(ImageTestFiles::EmptyBlock::FEWEST_BITS_ZLIB_READS); }},
        {"256 px behind empty blocks with all codes (refused)",
         [] { return manyBlocks(ImageTestFiles::EmptyBlock::ALL_CODES); }},
        {"256 px behind empty blocks of the fewest bits (refused)",
         [] { return manyBlocks(ImageTestFiles::EmptyBlock::FEWEST_BITS); }},
        {"flat 4096 behind the most empty blocks its rows allow", mostBlocksItsRowsAllow},
        {"noise 612", [] { return ImageTestFiles::encode(noise(612, 612), "png", -1); }},
        {"16 px, 1.5 MB of profiles of 8 MB (refused)", [] { return withProfiles(16, 200, 8000000, 1500000); }},
        {"16 px, 16 MiB of profiles of 8 MB (refused)", [] { return withProfiles(16, 100000, 8000000); }},
        // The costliest profile the check takes: one that compresses as little as a
        // profile of this shape does, within the bound.
        {"16 px, a profile of 6.8 MB, all tags",
         [] {
             return ImageTestFiles::withChunksBeforeImageData(
                 ImageTestFiles::encode(noise(16, 16), "png"),
                 {{"iCCP", ImageTestFiles::compressedChunkData("iCCP", "ICC profile", longestProfile(6800000))}});
         }},
        {"noise 256", [] { return ImageTestFiles::encode(noise(256, 256), "png", -1); }},
        {"noise 256, compressed text of the most a tile takes",
         [] {
             return ImageTestFiles::withChunksBeforeImageData(
                 ImageTestFiles::encode(noise(256, 256), "png", -1),
                 {{"zTXt", ImageTestFiles::compressedChunkData(
                               "zTXt", "Comment", QByteArray(TileImageLimits::MAX_TILE_TEXT_COST - 8192, 'a'))}});
         }},
        {"white 256, 60 compressed text bombs (refused)", ImageTestFiles::pngWithCompressedTextBomb},
        {"16 px, 16 MiB of empty chunks (refused)",
         [] {
             return ImageTestFiles::withChunksBeforeImageData(
                 ImageTestFiles::encode(noise(16, 16), "png", -1),
                 std::vector<std::pair<std::string, Bytes>>(TILE_BYTES / 12, {"gAMA", {}}));
         }},
        {"JPEG photo 4096", [] { return ImageTestFiles::encode(photoLike(4096, 4096), "jpg", 100); }},
        {"JPEG 256 px, 16 MiB of comments", [] { return jpegWithSegments(0xFE, "Comment: ", false); }},
        {"JPEG 256 px, 16 MiB of Exif", [] { return jpegWithSegments(0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08", 14), false); }},
        {"JPEG 256 px, a profile of 16 MiB", [] { return jpegWithSegments(0xE2, QByteArray("ICC_PROFILE\0", 12), true); }},
        {"JPEG 256 px, a profile of 16 MiB, all tags", jpegWithLongestProfile},
    };
    return pictures;
}

// Checking and decoding tiles of up to the largest size a tile may have into a 256-pixel
// tile bitmap, as a finished download is: range(0) the picture of checkedPictures(),
// range(1) 0 the check alone, 1 the check and Qt's codecs (the program's), 2 the check
// and lodepng and libjpeg (the standalone renderer's and the tile databases'). Blocks
// with codes of their own cost the check and the codec their tables, however little they
// make, and compressed metadata what it inflates to.
void BM_CheckAndDecode(benchmark::State& state)
{
    installProviders();
    const auto index = static_cast<std::size_t>(state.range(0));
    const Picture& picture = checkedPictures().at(index);
    // Each picture is made once for all its runs.
    static std::vector<Bytes> made(checkedPictures().size());
    if (made[index].empty()) {
        made[index] = picture.make();
    }
    const Bytes& bytes = made[index];
    const int mode = static_cast<int>(state.range(1));
    if (mode == 2) {
        AGGBitmap::m_pngProcessor = std::make_shared<PngFileReader>();
        AGGBitmap::m_jpgProcessor = std::make_shared<JpgFileReader>();
    }
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    const bool accepted = TileImageLimits::acceptable(bytes.data(), bytes.size());
    for (auto _ : state) {
        if (mode == 0) {
            benchmark::DoNotOptimize(TileImageLimits::acceptable(bytes.data(), bytes.size()));
        } else {
            benchmark::DoNotOptimize(AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", tile));
        }
    }
    state.SetLabel(std::string(picture.label) + (mode == 0 ? ", check" : mode == 1 ? ", Qt" : ", lodepng/libjpeg"));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.counters["accepted"] = accepted ? 1 : 0;
    installProviders();
}
BENCHMARK(BM_CheckAndDecode)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 19, 1), {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_RotateSymbol(benchmark::State& state)
{
    auto symbol = std::make_shared<AGGBitmap>(32, 32, 4);
    std::fill(symbol->getPixels(), symbol->getPixels() + 32 * 32 * 4, 0x80);
    for (auto _ : state) {
        benchmark::DoNotOptimize(symbol->getRotatedBitmap(37.0f));
    }
}
BENCHMARK(BM_RotateSymbol);

} // namespace

BENCHMARK_MAIN();
