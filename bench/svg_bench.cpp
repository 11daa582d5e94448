// Theme symbols drawn by the own SVG engine and tiles decoded and encoded by the file
// readers, as the standalone renderer uses them.
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/SvgFileReader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A typical map symbol: gradients, curves, arcs, a stroke, a group with a transformation.
const char* const SYMBOL = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <radialGradient id="glow" cx="12" cy="10" r="10"><stop offset="0" stop-color="#fff6a0"/><stop offset="1" stop-color="#e08000"/></radialGradient>
  <linearGradient id="bar" x1="2" y1="0" x2="22" y2="0"><stop offset="0" style="stop-color:steelblue"/><stop offset="1" stop-color="navy"/></linearGradient>
  <circle cx="12" cy="10" r="8" fill="url(#glow)" stroke="#804000" stroke-width="1"/>
  <path d="M 8 9 a 1.2 1.2 0 1 0 0.01 0 z m 8 0 a 1.2 1.2 0 1 0 0.01 0 z" fill="black"/>
  <path d="M7 12 Q 12 17 17 12" fill="none" stroke="black" stroke-width="1.2" stroke-linecap="round"/>
  <rect x="2" y="19" width="20" height="4" rx="1.5" ry="1.5" fill="url(#bar)"/>
  <g transform="translate(20 4) rotate(45)" opacity="0.8"><rect x="-2" y="-0.5" width="4" height="1" fill="red"/></g>
  <polygon points="1,1 4,1 1,4" fill="rgb(0,160,0)"/>
</svg>)svg";

// The process id in the name keeps runs started at the same time from writing over each other's
// files in the system temporary directory.
std::string tempFile(const std::string& name)
{
    return (fs::temp_directory_path() / ("tesselin-svg-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string writeSymbol()
{
    const std::string path = tempFile("symbol.svg");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned.
    std::ofstream(path) << SYMBOL;
    return path;
}

// Parsing and drawing: a new reader for every symbol, as when each file is new.
void BM_SvgParseAndDraw(benchmark::State& state)
{
    const std::string path = writeSymbol();
    // range(0) is the edge of the square target, and 4 bytes are kept per pixel. At 64 that is 64
    // x 64 x 4 = 16,384 bytes.
    const int size = static_cast<int>(state.range(0));
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
    for (auto _ : state) {
        // The reader is built inside the loop, so its construction, its reading of the file and
        // its drawing are all timed together.
        SvgFileReader reader;
        int w = 0;
        int h = 0;
        benchmark::DoNotOptimize(reader.loadImageFromFile(path.c_str(), w, h, pixels.data(), size, size));
    }
    state.SetItemsProcessed(state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_SvgParseAndDraw)->Arg(32)->Arg(64);

// Drawing a document already parsed (measuring and drawing one symbol, several sizes).
void BM_SvgDrawParsed(benchmark::State& state)
{
    const std::string path = writeSymbol();
    const int size = static_cast<int>(state.range(0));
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
    // One reader outlives the loop, and getImageDimensions is called on it before timing starts.
    // The timed loadImageFromFile calls therefore run on a reader that has already seen the file.
    // The w and h it reported are passed back in.
    SvgFileReader reader;
    int w = 0;
    int h = 0;
    reader.getImageDimensions(path.c_str(), w, h);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.loadImageFromFile(path.c_str(), w, h, pixels.data(), size, size));
    }
    state.SetItemsProcessed(state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_SvgDrawParsed)->Arg(32)->Arg(64)->Arg(256);

// A non-uniform 256 x 256 opaque tile: red follows x, green follows y, and blue is (x*y)>>8, which
// ranges from 0 to 254 (255*255 = 65,025, and 65,025 >> 8 = 254).
std::vector<unsigned char> tilePixels()
{
    std::vector<unsigned char> pixels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            unsigned char* p = &pixels[(y * 256 + x) * 4];
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>((x * y) >> 8);
            p[3] = 255;
        }
    }
    return pixels;
}

std::vector<unsigned char> readAll(const std::string& path)
{
    // Opened in binary mode so the encoded bytes arrive unchanged.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decoding a 256-pixel tile from memory, as the SQLite tile source does.
template <class Reader>
void BM_DecodeTile(benchmark::State& state, const char* suffix)
{
    // The tile is encoded to a file at quality 90 in the format named by suffix, and that file is
    // read back into memory. Only loadImageFromMemory runs inside the timed loop, each time into
    // the same 256 x 256 x 4 target.
    Reader reader;
    const std::vector<unsigned char> pixels = tilePixels();
    const std::string path = tempFile(std::string("tile.") + suffix);
    reader.saveToFile(path.c_str(), pixels.data(), 256, 256, 90, suffix);
    const std::vector<unsigned char> bytes = readAll(path);
    std::vector<unsigned char> target(256 * 256 * 4);
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        benchmark::DoNotOptimize(reader.loadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()), w, h,
                                                            target.data(), -1, -1));
    }
    state.SetItemsProcessed(state.iterations());
    std::remove(path.c_str());
}
// Thin wrappers give each format its own registered function, because BENCHMARK takes a plain
// function of State.
void BM_DecodePngTile(benchmark::State& state)
{
    BM_DecodeTile<PngFileReader>(state, "png");
}
BENCHMARK(BM_DecodePngTile);

void BM_DecodeJpgTile(benchmark::State& state)
{
    BM_DecodeTile<JpgFileReader>(state, "jpg");
}
BENCHMARK(BM_DecodeJpgTile);

} // namespace

BENCHMARK_MAIN();
