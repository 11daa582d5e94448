// Decoding and resizing tiles and symbols: what the tile caches, the SQLite tile source
// and the theme's symbol loading spend their time on.
#include "canvas/AGGBitmap.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/TileImageLimits.h"
#include "canvas/support/ImageTestFiles.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// A PNG tile of up to TILE_BYTES whose image data are `shape`'s empty blocks with codes
// of their own, as many as fit, before the rows of a 256-pixel picture.
std::vector<unsigned char> manyBlocks(ImageTestFiles::EmptyBlock shape)
{
    const std::vector<unsigned char> picture = ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png");
    const std::size_t rows = 256 * (1 + 256 * 4) + 4096;
    const std::size_t bits = (TILE_BYTES - picture.size() - rows) * 8;
    const auto count = static_cast<int>(bits / static_cast<std::size_t>(ImageTestFiles::emptyBlockBits(shape)));
    return ImageTestFiles::withCodedBlocks(picture, count, shape);
}

// Checking and decoding tiles of the largest size a tile may have, each the kind of
// picture named, into a 256-pixel tile bitmap as a finished download is; range(1) 0 times
// the check alone. The blocks with codes of their own each cost the check and the codec
// their tables, however little they make.
void BM_CheckLargestTile(benchmark::State& state)
{
    installProviders();
    std::vector<unsigned char> bytes;
    switch (state.range(0)) {
    case 0:
        bytes = ImageTestFiles::encode(photoLike(3600, 3600), "png", -1);
        state.SetLabel("photo");
        break;
    case 1:
        bytes = ImageTestFiles::encode(noise(2040, 2040), "png", -1);
        state.SetLabel("noise");
        break;
    case 2: {
        // Every 127 bytes of rows a block of its own: what libpng writes with zlib's
        // smallest memory level and Huffman codes only.
        QImage flat(4096, 4096, QImage::Format_ARGB32);
        flat.fill(qRgba(242, 239, 233, 255));
        bytes = ImageTestFiles::libPng(flat, 6, 1, Z_HUFFMAN_ONLY);
        state.SetLabel("flat, Huffman codes only, memory level 1");
        break;
    }
    case 3:
        bytes = manyBlocks(ImageTestFiles::EmptyBlock::FEWEST_BITS_ZLIB_READS);
        state.SetLabel("empty blocks zlib reads");
        break;
    case 4:
        bytes = manyBlocks(ImageTestFiles::EmptyBlock::ALL_CODES);
        state.SetLabel("empty blocks with all codes");
        break;
    default:
        bytes = manyBlocks(ImageTestFiles::EmptyBlock::FEWEST_BITS);
        state.SetLabel("empty blocks of the fewest bits (refused)");
        break;
    }
    const bool decode = state.range(1) != 0;
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    for (auto _ : state) {
        if (decode) {
            benchmark::DoNotOptimize(AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", tile));
        } else {
            benchmark::DoNotOptimize(TileImageLimits::acceptable(bytes.data(), bytes.size()));
        }
    }
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_CheckLargestTile)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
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
