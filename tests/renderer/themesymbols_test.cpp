// The size of a theme's symbols and patterns: what the theme asks for by a width or a
// height alone, at most a tile's side whatever it asks, kept turned and resized within a
// byte bound, and all of one theme's pictures within a budget.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "canvas/QtSVGProcessor.h"
#include "core/MercatorProjection.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MapTestData.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/Area.h"
#include "rendertheme/DrawingLimits.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/ThemePictureBudget.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;
using MapRenderThemeTest::RenderCall;

namespace {

const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="4" map-background="#FFFFFF">
)";

std::string svgOfSize(int width, int height, const char* colour)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\""
        + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height)
        + "\"><rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\""
        + colour + "\"/></svg>\n";
}

// The SVG renderer the program installs, for as long as it lives.
class SvgRenderer {
public:
    SvgRenderer() : m_previous(AGGBitmap::m_svgProcessor) { AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>(); }
    ~SvgRenderer() { AGGBitmap::m_svgProcessor = m_previous; }
    SvgRenderer(const SvgRenderer&) = delete;
    SvgRenderer& operator=(const SvgRenderer&) = delete;

private:
    std::shared_ptr<ImageFormatInterface> m_previous;
};

// Collects the theme's messages while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        MapRenderTheme::RenderThemeHandler::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~TraceCapture() { MapRenderTheme::RenderThemeHandler::setTraceSink(nullptr); }
    bool contains(const std::string& text) const
    {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

struct Picture {
    int width = -1;
    int height = -1;
};

Picture sizeOf(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    return bitmap ? Picture{bitmap->getWidth(), bitmap->getHeight()} : Picture{0, 0};
}

// The picture of the first symbol, line symbol and area pattern the theme gives a pub, a
// primary road and grass.
struct ThemePictures {
    Picture symbol;
    Picture lineSymbol;
    Picture pattern;
};

ThemePictures picturesOf(MapRenderTheme::RenderTheme& theme)
{
    MapRenderThemeTest::RecordingRenderCallback recorder;
    theme.matchNode(recorder, {MapCore::Tag("amenity", "pub")}, 16);
    theme.matchWay(recorder, {MapCore::Tag("highway", "primary")}, 16, MapRenderTheme::RuleDefsClosed::NO);
    theme.matchWay(recorder, {MapCore::Tag("landuse", "grass")}, 16, MapRenderTheme::RuleDefsClosed::YES);
    ThemePictures pictures;
    for (const RenderCall& call : recorder.calls) {
        if (call.kind == RenderCall::POI_SYMBOL && pictures.symbol.width < 0) {
            pictures.symbol = sizeOf(static_cast<const MapRenderTheme::Symbol*>(call.instruction)->bitmap);
        } else if (call.kind == RenderCall::WAY_SYMBOL && pictures.lineSymbol.width < 0) {
            pictures.lineSymbol = sizeOf(static_cast<const MapRenderTheme::LineSymbol*>(call.instruction)->bitmap);
        } else if (call.kind == RenderCall::AREA && call.fill && pictures.pattern.width < 0) {
            pictures.pattern = sizeOf(call.fill->getBitmapShader());
        }
    }
    return pictures;
}

class ThemeSymbols : public ::testing::Test {
protected:
    std::shared_ptr<MapRenderTheme::RenderTheme> load(const std::string& name, const std::string& rules)
    {
        const MapRenderTheme::XmlRenderTheme theme(folder.write(name, std::string(kHead) + rules + "</rendertheme>\n"),
                                                   folder.path());
        return MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, theme);
    }

    // The 2 x 2 tiles from the tile down and to the right, drawn with the theme file of
    // the folder; fewer when one cannot be drawn.
    std::vector<std::shared_ptr<AGGBitmap>> drawBlock(DatabaseRenderer& renderer, const MapCore::Tile& tile,
                                                      const std::string& themeName)
    {
        const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(folder.path() + themeName, folder.path());
        std::vector<std::shared_ptr<AGGBitmap>> tiles;
        for (int i = 0; i < 4; ++i) {
            const MapCore::Tile part(tile.tileX + i % 2, tile.tileY + i / 2, tile.zoomLevel);
            auto bitmap = RenderFixtures::tileBitmap();
            if (!renderer.executeJob(RenderFixtures::job(part, theme), bitmap)) {
                break;
            }
            tiles.push_back(bitmap);
        }
        return tiles;
    }

    MapRenderThemeTest::ScopedMapSettings settings{1.0f, 1.5f};
    MapGeneratorTest::CanvasServices services;
    SvgRenderer svg;
    MapGeneratorTest::TemporaryFolder folder;
};

// Themes size their symbols by "symbol-width" or "symbol-height" alone: the picture takes
// that size in dp, the other side following its proportions. A theme that names a
// scaling keeps that scaling's rule.
TEST_F(ThemeSymbols, AWidthOrAHeightAloneSizesThePicture)
{
    folder.write("big.svg", svgOfSize(580, 580, "#0000FF"));
    folder.write("small.svg", svgOfSize(40, 30, "#0000FF"));
    folder.write("wide.png", MapGeneratorTest::solidPng(20, 10, {255, 0, 255, 255}));
    const struct {
        const char* what;
        const char* rules;
        Picture symbol;
        Picture lineSymbol;
        Picture pattern;
    } cases[] = {
        {"width alone", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:./big.svg" symbol-width="12dp"/></rule>
  <rule e="way" k="highway" v="primary"><lineSymbol src="file:big.svg" align-center="true" repeat="true" symbol-width="20dp"/></rule>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:wide.png" symbol-width="40"/></rule>
)",
         {18, 18}, {30, 30}, {40, 20}},
        {"height alone", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:wide.png" symbol-height="6"/></rule>
  <rule e="way" k="highway" v="primary"><lineSymbol src="file:wide.png" symbol-height="4"/></rule>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:small.svg" symbol-height="15"/></rule>
)",
         {12, 6}, {8, 4}, {20, 15}},
        {"both", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:big.svg" symbol-width="8" symbol-height="4"/></rule>
  <rule e="way" k="highway" v="primary"><lineSymbol src="file:small.svg" w="10" h="20"/></rule>
)",
         {8, 4}, {10, 20}, {-1, -1}},
        {"a scaling named", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:small.svg" symbol-width="12" symbol-scaling="default"/></rule>
  <rule e="way" k="highway" v="primary"><lineSymbol src="file:wide.png" symbol-height="4" symbol-scaling="size"/></rule>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:wide.png" symbol-width="40" symbol-scaling="default"/></rule>
)",
         {40, 30}, {0, 0}, {20, 10}},
        {"neither", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:small.svg"/></rule>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:wide.png"/></rule>
)",
         {40, 30}, {-1, -1}, {20, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto theme = load(std::string(c.what) + ".xml", c.rules);
        ASSERT_TRUE(theme);
        const ThemePictures pictures = picturesOf(*theme);
        EXPECT_EQ(pictures.symbol.width, c.symbol.width);
        EXPECT_EQ(pictures.symbol.height, c.symbol.height);
        EXPECT_EQ(pictures.lineSymbol.width, c.lineSymbol.width);
        EXPECT_EQ(pictures.lineSymbol.height, c.lineSymbol.height);
        EXPECT_EQ(pictures.pattern.width, c.pattern.width);
        EXPECT_EQ(pictures.pattern.height, c.pattern.height);
        theme->destroy();
    }
}

// A line symbol asked at 3000 x 3000 on every road of a block is drawn at the bound,
// turned for every angle straight from its upright picture: the rasterer keeps no turned
// copy.
TEST_F(ThemeSymbols, AHugeLineSymbolIsDrawnAtTheBoundWithoutTurnedCopies)
{
    folder.write("arrow.svg", svgOfSize(20, 20, "#0000FF"));
    TraceCapture trace;
    const std::string rules = R"(
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="2"/>
    <lineSymbol src="file:arrow.svg" align-center="true" repeat="true" repeat-gap="20" symbol-scaling="size" symbol-width="3000" symbol-height="3000"/></rule>
)";
    const auto loaded = load("huge.xml", rules);
    ASSERT_TRUE(loaded);
    const float side = MapRenderTheme::DrawingLimits::maxSymbolSide();
    EXPECT_EQ(picturesOf(*loaded).lineSymbol.width, static_cast<int>(side));
    EXPECT_EQ(picturesOf(*loaded).lineSymbol.height, static_cast<int>(side));
    loaded->destroy();
    EXPECT_TRUE(trace.contains("size bounded: asked for 3000 x 3000 pixels, drawn at 128 x 128")) << trace.lines.size();

    // Roads at 24 angles across the block.
    const MapCore::Tile tile(35200, 21472, 16);
    SceneBuilder scene(tile);
    for (int i = 0; i < 24; ++i) {
        const double angle = i * 2.0 * M_PI / 24.0;
        const double x = 256 + 200 * std::cos(angle);
        const double y = 256 + 200 * std::sin(angle);
        scene.way(SceneBuilder::PRIMARY, {{256, 256}, {x, y}, {x + 30 * std::sin(angle), y - 30 * std::cos(angle)}});
    }
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    const auto tiles = drawBlock(renderer, tile, "huge.xml");
    ASSERT_EQ(tiles.size(), 4u);
    const auto& rasterer = renderer.getCanvasRasterer();
    ASSERT_TRUE(rasterer);
    EXPECT_EQ(rasterer->cachedBitmapCount(), 0u);
    EXPECT_EQ(rasterer->cachedBitmapBytes(), 0u);
    const auto block = Pixels::stitch(tiles, 2, 2);
    EXPECT_GT(Pixels::count(*block, {0, 0, 255, 255}), 10000u) << "the turned symbols";
}

// A line drawn with a low picture at the widest stroke: its pattern holds the pixels of
// one symbol at the bound, so the line is drawn thinner than asked, which is said once
// with the picture's path; the pattern is made once for all the roads of a block.
TEST_F(ThemeSymbols, ALowPatternAtTheWidestStrokeIsBoundedNamedAndMadeOnce)
{
    const std::string low = folder.write("low.png", MapGeneratorTest::solidPng(128, 16, {0, 128, 0, 255}));
    TraceCapture trace;
    folder.write("pattern.xml", std::string(kHead) + R"(
  <rule e="way" k="highway" v="primary"><line src="file:low.png" stroke-width="100000"/></rule>
</rendertheme>
)");
    const MapCore::Tile tile(35200, 21472, 16);
    SceneBuilder scene(tile);
    for (int i = 0; i < 6; ++i) {
        scene.way(SceneBuilder::PRIMARY, {{-50.0, 40.0 + 80 * i}, {560.0, 60.0 + 80 * i}});
    }
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    const auto tiles = drawBlock(renderer, tile, "pattern.xml");
    ASSERT_EQ(tiles.size(), 4u);
    const auto& rasterer = renderer.getCanvasRasterer();
    ASSERT_TRUE(rasterer);
    EXPECT_EQ(rasterer->patternsMade(), 1u);
    EXPECT_EQ(rasterer->cachedBitmapCount(), 1u);
    const std::string said =
        "pattern stroke drawn thinner than asked (size bounded: asked for 11584 x 1448 pixels, drawn at 360 x 45): ";
    EXPECT_TRUE(trace.contains(said + low)) << trace.lines.size();
    EXPECT_EQ(std::count_if(trace.lines.begin(), trace.lines.end(),
                            [](const std::string& line) { return line.find("pattern stroke") != std::string::npos; }),
              1);
    const auto block = Pixels::stitch(tiles, 2, 2);
    EXPECT_GT(Pixels::count(*block, {0, 128, 0, 255}, 8), 6u * 400 * 40) << "six roads, 45 pixels thick";
}

// However many rules ask for large pictures, one theme holds no more than its budget:
// further pictures are left out and named. Each rule names a picture file of its own,
// decoded from its source and held.
TEST_F(ThemeSymbols, OneThemeHoldsItsPicturesWithinABudget)
{
    const std::vector<unsigned char> dot = MapGeneratorTest::solidPng(16, 16, {0, 0, 255, 255});
    TraceCapture trace;
    const auto side = static_cast<std::size_t>(MapRenderTheme::DrawingLimits::maxSymbolSide());
    const std::size_t perPicture = side * side * 4 + 16 * 16 * 4;
    const int rules = static_cast<int>(MapRenderTheme::ThemePictureBudget::BYTES_AT_TILE_SIZE_256 / perPicture) + 12;
    std::string xml;
    for (int i = 0; i < rules; ++i) {
        const std::string name = "dot" + std::to_string(i) + ".png";
        folder.write(name, dot);
        xml += "  <rule e=\"node\" k=\"amenity\" v=\"pub\"><symbol src=\"file:" + name
            + "\" symbol-scaling=\"size\" symbol-width=\"8000\" symbol-height=\"8000\"/></rule>\n";
    }
    const auto theme = load("many.xml", xml);
    ASSERT_TRUE(theme);
    // One point is drawn with only the first 64 of these symbols: the rules are looked at
    // instead.
    ASSERT_EQ(theme->rulesList.size(), static_cast<std::size_t>(rules));
    std::size_t held = 0;
    int drawn = 0;
    for (const auto& rule : theme->rulesList) {
        const auto& bitmap =
            std::static_pointer_cast<MapRenderTheme::Symbol>(rule->renderInstructions.at(0))->bitmap;
        if (bitmap) {
            held += static_cast<std::size_t>(bitmap->getWidth()) * bitmap->getHeight() * bitmap->getBpp();
            ++drawn;
        }
    }
    theme->destroy();
    EXPECT_EQ(drawn, rules - 12);
    EXPECT_LE(held, MapRenderTheme::ThemePictureBudget::BYTES_AT_TILE_SIZE_256);
    EXPECT_TRUE(trace.contains("the theme's pictures pass 64 MiB in all")) << trace.lines.size();

    // The budget is the theme's: the next theme starts afresh.
    const auto next = load("one.xml", "  <rule e=\"node\" k=\"amenity\" v=\"pub\"><symbol src=\"file:dot0.png\"/></rule>\n");
    ASSERT_TRUE(next);
    EXPECT_EQ(picturesOf(*next).symbol.width, 16);
    next->destroy();
}

// The pictures inside an SVG symbol are decoded whenever the symbol is made, however small
// it is: they count among the theme's pictures, so that the later symbols are left out
// and named once the theme's budget is spent. Each rule asks for another size, so that
// each makes the symbol anew.
TEST_F(ThemeSymbols, ThePicturesInsideSvgSymbolsCountAgainstTheThemesBudget)
{
    folder.write("tile.png", MapGeneratorTest::solidPng(512, 512, {0, 0, 255, 255}));
    std::string links;
    for (int i = 0; i < 16; ++i) {
        links += "<image width=\"16\" height=\"16\" xlink:href=\"tile.png\"/>";
    }
    const std::string inner = folder.write(
        "inner.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "width=\"16\" height=\"16\">" + links + "</svg>\n");
    const std::size_t perSymbolInside = std::size_t{16} * 512 * 512 * 4;
    const std::size_t limit = MapRenderTheme::ThemePictureBudget().limit();
    const int rules = static_cast<int>(limit / perSymbolInside) + 2;
    std::string xml;
    for (int i = 0; i < rules; ++i) {
        xml += "  <rule e=\"node\" k=\"amenity\" v=\"pub\"><symbol src=\"file:inner.svg\" symbol-width=\""
            + std::to_string(16 + i) + "\"/></rule>\n";
    }
    TraceCapture trace;
    const auto theme = load("inner.xml", xml);
    ASSERT_TRUE(theme);
    MapRenderThemeTest::RecordingRenderCallback recorder;
    theme->matchNode(recorder, {MapCore::Tag("amenity", "pub")}, 16);
    ASSERT_EQ(recorder.calls.size(), static_cast<std::size_t>(rules));
    std::vector<int> widths;
    for (const RenderCall& call : recorder.calls) {
        widths.push_back(sizeOf(static_cast<const MapRenderTheme::Symbol*>(call.instruction)->bitmap).width);
    }
    theme->destroy();
    std::vector<int> expected(static_cast<std::size_t>(rules), 0);
    std::size_t taken = 0;
    for (int i = 0; i < rules; ++i) {
        const std::size_t symbol = static_cast<std::size_t>(16 + i) * (16 + i) * 4;
        if (taken + perSymbolInside + symbol > limit)
            break;
        taken += perSymbolInside + symbol;
        expected[static_cast<std::size_t>(i)] = 16 + i;
    }
    ASSERT_LT(expected.back(), 1);
    EXPECT_EQ(widths, expected);
    EXPECT_TRUE(trace.contains("image not drawn (the theme's pictures pass 64 MiB in all), what uses it is left out: "
                               + inner))
        << trace.lines.size();
}

// A codec that counts what it is asked and has the one it replaces answer.
class CountingDecoder : public ImageFormatInterface {
public:
    explicit CountingDecoder(std::shared_ptr<ImageFormatInterface> inner) : m_inner(std::move(inner)) {}
    bool getImageDimensions(const char* path, int& width, int& height) override
    {
        ++sizes;
        return m_inner->getImageDimensions(path, width, height);
    }
    unsigned char* loadImageFromFile(const char* path, int& width, int& height, unsigned char* target,
                                     int requestedWidth, int requestedHeight) override
    {
        ++decodes;
        return m_inner->loadImageFromFile(path, width, height, target, requestedWidth, requestedHeight);
    }
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width, int& height,
                                       unsigned char* target, int requestedWidth, int requestedHeight) override
    {
        return m_inner->loadImageFromMemory(data, length, width, height, target, requestedWidth, requestedHeight);
    }
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height, int quality,
                    const char* format) override
    {
        return m_inner->saveToFile(path, pixels, width, height, quality, format);
    }
    void releaseDocument() override { m_inner->releaseDocument(); }

    int sizes = 0;
    int decodes = 0;

private:
    std::shared_ptr<ImageFormatInterface> m_inner;
};

// The symbols a pub gets, in the theme's order.
std::vector<std::shared_ptr<MapRenderTheme::Bitmap>> pubSymbols(MapRenderTheme::RenderTheme& theme)
{
    MapRenderThemeTest::RecordingRenderCallback recorder;
    theme.matchNode(recorder, {MapCore::Tag("amenity", "pub")}, 16);
    std::vector<std::shared_ptr<MapRenderTheme::Bitmap>> symbols;
    for (const RenderCall& call : recorder.calls) {
        if (call.kind == RenderCall::POI_SYMBOL)
            symbols.push_back(static_cast<const MapRenderTheme::Symbol*>(call.instruction)->bitmap);
    }
    return symbols;
}

// A theme naming one large picture from many rules decodes it once for each size it asks
// for, and an SVG symbol named by many rules is parsed once: the rules share the bitmap.
TEST_F(ThemeSymbols, APictureNamedByManyRulesIsMadeOncePerSize)
{
    folder.write("big.png", MapGeneratorTest::solidPng(1024, 1024, {255, 0, 255, 255}));
    folder.write("sign.svg", svgOfSize(24, 24, "#0000FF"));
    const auto raster = std::make_shared<CountingDecoder>(AGGBitmap::m_pngProcessor);
    AGGBitmap::m_pngProcessor = raster;
    const auto svgCodec = std::make_shared<CountingDecoder>(AGGBitmap::m_svgProcessor);
    AGGBitmap::m_svgProcessor = svgCodec;
    std::string xml = "  <rule e=\"node\" k=\"amenity\" v=\"pub\">\n";
    for (int i = 0; i < 20; ++i) {
        xml += std::string("    <symbol src=\"file:big.png\" symbol-width=\"") + (i % 2 == 0 ? "4" : "8")
            + "\"/><symbol src=\"file:sign.svg\" symbol-width=\"12\"/>\n";
    }
    const auto theme = load("refs.xml", xml + "  </rule>\n");
    ASSERT_TRUE(theme);
    const auto symbols = pubSymbols(*theme);
    ASSERT_EQ(symbols.size(), 40u);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(i);
        const int width = i % 4 == 0 ? 4 : i % 4 == 2 ? 8 : 12;
        EXPECT_EQ(sizeOf(symbols[i]).width, width);
        EXPECT_EQ(symbols[i], symbols[i % 4]);
    }
    theme->destroy();
    EXPECT_EQ(raster->decodes, 2);
    EXPECT_EQ(svgCodec->sizes, 1);
    EXPECT_EQ(svgCodec->decodes, 1);
}

// A picture that is small once made may be large to decode: what the codec decodes counts
// among the theme's pictures, so that past the budget further large pictures are left out
// and named without being decoded, however small the symbols made of them. Once the budget
// is passed no picture is made, not even a small one.
TEST_F(ThemeSymbols, LargePicturesCountWhatTheyDecodeHoweverSmallTheSymbol)
{
    const std::vector<unsigned char> big = MapGeneratorTest::solidPng(2048, 2048, {255, 0, 255, 255});
    const std::size_t source = std::size_t{2048} * 2048 * 4;
    const std::size_t limit = MapRenderTheme::ThemePictureBudget().limit();
    const int pictures = static_cast<int>(limit / source) + 2;
    std::string xml = "  <rule e=\"node\" k=\"amenity\" v=\"pub\">\n";
    for (int i = 0; i < pictures; ++i) {
        const std::string name = "big" + std::to_string(i) + ".png";
        folder.write(name, big);
        xml += "    <symbol src=\"file:" + name + "\" symbol-width=\"1\"/>\n";
    }
    folder.write("dot.png", MapGeneratorTest::solidPng(16, 16, {0, 0, 255, 255}));
    xml += "    <symbol src=\"file:dot.png\" symbol-width=\"1\"/>\n";
    const auto raster = std::make_shared<CountingDecoder>(AGGBitmap::m_pngProcessor);
    AGGBitmap::m_pngProcessor = raster;
    TraceCapture trace;
    const auto theme = load("big.xml", xml + "  </rule>\n");
    ASSERT_TRUE(theme);
    std::vector<int> widths;
    for (const auto& symbol : pubSymbols(*theme))
        widths.push_back(sizeOf(symbol).width);
    theme->destroy();
    // The large pictures that fit are drawn, the rest left out undecoded; the small one
    // after them still fits.
    std::vector<int> expected(static_cast<std::size_t>(pictures) + 1, 0);
    std::size_t taken = 0;
    int decoded = 0;
    for (int i = 0; i < pictures && taken + source + 4 <= limit; ++i) {
        taken += source + 4;
        expected[static_cast<std::size_t>(i)] = 1;
        ++decoded;
    }
    expected.back() = 1;
    EXPECT_EQ(widths, expected);
    EXPECT_EQ(raster->decodes, decoded + 1);
    EXPECT_TRUE(trace.contains("image not drawn (the theme's pictures pass 64 MiB in all), what uses it is left out: "
                               + folder.path() + "big" + std::to_string(decoded) + ".png"))
        << trace.lines.size();
}

// A theme may name one SVG symbol at any number of sizes, and each size has the document
// read anew: what is read counts, so that past the theme's allowance further sizes are
// left out and named without being read.
TEST_F(ThemeSymbols, AnSvgSymbolNamedAtManySizesIsReadWithinAnAllowance)
{
    // Near the bound of a document, and quick to read: a square and a long comment.
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
                             "height=\"16\" fill=\"#0000FF\"/><!--" + std::string(200 * 1024, 'x') + "--></svg>\n";
    const std::string sign = folder.write("sign.svg", text);
    const int readings = static_cast<int>(MapRenderTheme::ThemePictureBudget::SVG_TEXT_BYTES / text.size());
    std::string xml;
    for (int i = 0; i < readings + 2; ++i) {
        xml += "  <rule e=\"node\" k=\"amenity\" v=\"pub\"><symbol src=\"file:sign.svg\" symbol-width=\""
            + std::to_string(i + 1) + "\"/></rule>\n";
    }
    const auto svgCodec = std::make_shared<CountingDecoder>(AGGBitmap::m_svgProcessor);
    AGGBitmap::m_svgProcessor = svgCodec;
    TraceCapture trace;
    const auto theme = load("sizes.xml", xml);
    ASSERT_TRUE(theme);
    theme->destroy();
    EXPECT_EQ(svgCodec->sizes, readings);
    EXPECT_TRUE(trace.contains("image not drawn (the theme's SVG symbols pass 16 MiB of text in all), what uses it is "
                               "left out: " + sign))
        << trace.lines.size();
}

// A picture path may lead anywhere: a pipe, a folder or a device is refused without being
// opened, so that a theme cannot stop the tile worker, and the theme author learns why.
TEST_F(ThemeSymbols, APicturePathToAPipeIsRefusedWithoutBlocking)
{
    const std::string pipe = folder.path() + "pipe.png";
    const std::string svgPipe = folder.path() + "pipe.svg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(svgPipe.c_str(), 0600), 0);
    ::mkdir((folder.path() + "folder.png").c_str(), 0700);
    // Should a reader open a pipe, this frees it, and the test fails.
    std::atomic<bool> done{false};
    std::atomic<bool> readerWaited{false};
    std::thread watchdog([&] {
        while (!done) {
            for (const std::string& path : {pipe, svgPipe}) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    readerWaited = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TraceCapture trace;
    const auto theme = load("pipes.xml", R"(
  <rule e="node" k="amenity" v="pub"><symbol src="file:pipe.png"/></rule>
  <rule e="way" k="highway" v="primary"><lineSymbol src="file:pipe.svg"/></rule>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:folder.png"/></rule>
  <rule e="node" k="amenity" v="pub"><symbol src="file:../../../../../../../../../../dev/zero"/></rule>
)");
    done = true;
    watchdog.join();
    ASSERT_TRUE(theme);
    EXPECT_FALSE(readerWaited) << "a picture path to a pipe was opened";
    const ThemePictures pictures = picturesOf(*theme);
    EXPECT_EQ(pictures.symbol.width, 0);
    EXPECT_EQ(pictures.lineSymbol.width, 0);
    EXPECT_EQ(pictures.pattern.width, -1) << "an area whose pattern is missing draws nothing";
    theme->destroy();
    EXPECT_TRUE(trace.contains("image not drawn (not a regular file), what uses it is left out: " + pipe));
    EXPECT_TRUE(trace.contains("image not drawn (not a regular file), what uses it is left out: " + svgPipe));
    EXPECT_TRUE(trace.contains("image not drawn (not a regular file), what uses it is left out: " + folder.path()
                               + "folder.png"));
    EXPECT_TRUE(trace.contains("dev/zero")) << "a device";
}

// The theme's own picture decodes through the canvas; notes what each rule asked for and
// what it got.
class SizeNotingAdapter : public MapRenderTheme::GraphicAdapter {
public:
    struct Decoded {
        std::string src;
        float width;
        float height;
        bool scalingGiven;
        Picture picture;
    };
    std::shared_ptr<MapRenderTheme::Bitmap> decodeStream(const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties,
                                                         bool scaleFactor) override
    {
        auto bitmap = AGGGraphics::INSTANCE->decodeStream(properties, scaleFactor);
        decoded.push_back({properties->src, properties->width, properties->height, properties->scalingGiven, sizeOf(bitmap)});
        return bitmap;
    }
    int getColor(Color color) override { return AGGGraphics::INSTANCE->getColor(color); }
    std::shared_ptr<MapRenderTheme::Paint> getPaint() override { return AGGGraphics::INSTANCE->getPaint(); }
    int parseColor(const std::string& text) override { return AGGGraphics::INSTANCE->parseColor(text); }

    std::vector<Decoded> decoded;
};

// A real theme with its own symbols, sized by "symbol-width" alone: every symbol it sizes
// so draws at that width, and a block of a dense city drawn with it is written out for a
// person to look at.
TEST(RealThemeSymbols, AThemeSizingItsSymbolsByWidthAloneDrawsThemAtThatWidth)
{
    const std::string folder = TesselinTest::testDataFolder() + "/themes/freemap-slovakia-v4/";
    if (!std::ifstream(folder + "freemap_slovakia.xml")) {
        GTEST_SKIP() << "the freemap theme with its symbols is not in " << folder;
    }
    const MapRenderThemeTest::ScopedMapSettings settings;
    const MapGeneratorTest::CanvasServices services;
    const SvgRenderer svg;
    TraceCapture trace;
    auto adapter = std::make_shared<SizeNotingAdapter>();
    const auto loaded = MapRenderTheme::RenderThemeHandler::getRenderTheme(
        adapter, MapRenderTheme::XmlRenderTheme(folder + "freemap_slovakia.xml", folder));
    ASSERT_TRUE(loaded);
    loaded->destroy();
    int sizedByWidth = 0;
    for (const auto& d : adapter->decoded) {
        SCOPED_TRACE(d.src);
        EXPECT_GT(d.picture.width, 0) << "refused";
        if (d.width > 0.0f && d.height <= 0.0f && !d.scalingGiven) {
            EXPECT_EQ(d.picture.width, static_cast<int>(d.width));
            EXPECT_LE(d.picture.height, 3 * d.picture.width) << "proportions kept";
            ++sizedByWidth;
        }
    }
    // Each size of a symbol is asked of the adapter once, however many rules name it.
    EXPECT_GT(sizedByWidth, 55);

    const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(folder + "freemap_slovakia.xml", folder);
    DatabaseRenderer renderer(RenderFixtures::openMap(TesselinTest::DenseCityMap::spec()));
    const MapCore::GeoPoint centre = TesselinTest::DenseCityMap::centre();
    const uint8_t zoom = 17;
    const int64_t cx = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom);
    const int64_t cy = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom);
    std::vector<std::shared_ptr<AGGBitmap>> tiles;
    for (int64_t y = cy - 1; y <= cy + 1; ++y) {
        for (int64_t x = cx - 1; x <= cx + 1; ++x) {
            tiles.push_back(RenderFixtures::tileBitmap());
            ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(MapCore::Tile(x, y, zoom), theme), tiles.back()));
        }
    }
    const auto block = Pixels::stitch(tiles, 3, 3);
    const std::string path = MapGeneratorTest::outputPath("freemap-symbols-dense-city-z17.png");
    EXPECT_TRUE(Pixels::writePng(path, *block));
    std::cout << "rendered block: " << path << "\n";
}

} // namespace
