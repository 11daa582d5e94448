// Decoding and resizing tiles and symbols: what the tile caches, the SQLite tile source
// and the theme's symbol loading spend their time on.
#include "canvas/AGGBitmap.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/support/ImageTestFiles.h"

#include <benchmark/benchmark.h>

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
