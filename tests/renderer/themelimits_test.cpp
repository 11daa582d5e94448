// Absurd sizes in a theme: stroke widths, radii and text halos far beyond a tile are
// drawn at a bound where a larger value cannot change the tile, so that one value cannot
// keep the renderer busy for minutes. Pictures a theme names are bounded like tiles.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "canvas/ImageFormatInterface.h"
#include "core/CNumbers.h"
#include "mapreader/support/MapTestData.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/DrawingLimits.h"
#include "rendertheme/PathText.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;
using MapRenderTheme::DrawingLimits;
using MapRenderThemeTest::RenderCall;

namespace {

// One parameterised case: `what` names it in test output, `absurd` is the oversized text put in
// place of VALUE, and `limit` is called inside the test body to give the bound that the value must
// be drawn at.
struct LimitCase {
    const char* what;
    // The theme with VALUE where the size goes.
    const char* theme;
    const char* absurd;
    std::function<float()> limit;
};

// Googletest finds this overload through argument-dependent lookup in the same anonymous
// namespace, so failing cases are printed by their name instead of as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.what;
}

// Replaces only the first VALUE. The body must contain it: if `find` returns npos, `replace`
// throws std::out_of_range. For example, ` base-stroke-width="VALUE">` with "1e9" gives `
// base-stroke-width="1e9">`.
std::string themeWith(const char* body, const std::string& value)
{
    std::string xml = body;
    const std::string::size_type at = xml.find("VALUE");
    return xml.replace(at, 5, value);
}

// Ends inside the opening rendertheme tag. Each body either closes it with ">" or, as the
// base-stroke-width case does, adds one more attribute before closing it.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#FFFFFF")";

// Members are built in declaration order, so settings and canvas services exist before any theme
// file is written or read. They are torn down in reverse.
class ThemeLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    // Writes the file under its own name in the temporary folder and uses that folder as the
    // theme's base path. The absurd and bounded themes therefore sit side by side as separate
    // files.
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> write(const std::string& name, const std::string& value)
    {
        return std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write(name, std::string(kHead) + themeWith(GetParam().theme, value)), folder.path());
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

// The largest size the theme draws with: stroke widths, radii and halos.
float largestSize(MapRenderTheme::RenderTheme& theme)
{
    // Matches one feature for each kind of rule the cases define: a named primary road, a closed
    // grass area, a tree node and a named town. Every case's single rule is therefore hit,
    // whichever one it is.
    MapRenderThemeTest::RecordingRenderCallback recorder;
    const uint8_t zoom = 12;
    theme.matchWay(recorder, {MapCore::Tag("highway", "primary"), MapCore::Tag("name", "Triq il-Kbira")}, zoom,
                   MapRenderTheme::RuleDefsClosed::NO);
    // The grass rule requires closed="yes", so the way is matched as closed; matched as open, the
    // area rule would record nothing.
    theme.matchWay(recorder, {MapCore::Tag("landuse", "grass")}, zoom, MapRenderTheme::RuleDefsClosed::YES);
    theme.matchNode(recorder, {MapCore::Tag("natural", "tree")}, zoom);
    theme.matchNode(recorder, {MapCore::Tag("place", "town"), MapCore::Tag("name", "Mdina")}, zoom);
    // Starting at zero means a theme whose rules match nothing yields 0, which fails the later
    // comparison with any positive limit.
    float largest = 0.0f;
    for (const RenderCall& call : recorder.calls) {
        largest = std::max(largest, call.radius);
        if (call.stroke) {
            largest = std::max(largest, call.stroke->getStrokeWidth());
        }
        // For captions and path texts the halo and background outline widths live on the
        // instruction itself, not on the recorded stroke, so the instruction is cast by its
        // recorded kind.
        if (call.kind == RenderCall::POI_CAPTION) {
            const auto* caption = static_cast<const MapRenderTheme::Caption*>(call.instruction);
            largest = std::max(largest, caption->stroke->getStrokeWidth());
            if (caption->bgRectStroke) {
                largest = std::max(largest, caption->bgRectStroke->getStrokeWidth());
            }
        }
        if (call.kind == RenderCall::WAY_TEXT) {
            const auto* text = static_cast<const MapRenderTheme::PathText*>(call.instruction);
            largest = std::max(largest, text->stroke->getStrokeWidth());
            if (text->bgRectStroke) {
                largest = std::max(largest, text->bgRectStroke->getStrokeWidth());
            }
        }
    }
    return largest;
}

TEST_P(ThemeLimits, AbsurdSizeIsBoundedAndDrawsLikeTheBound)
{
    const LimitCase& c = GetParam();
    // The limit is computed here, while the fixture's settings and canvas services are alive.
    const float limit = c.limit();
    const auto absurd = write("absurd.xml", c.absurd);
    // Nine significant digits are enough for a float to round-trip through text. The bounded theme
    // therefore holds exactly the same float as `limit`.
    const auto bounded = write("bounded.xml", MapCore::CNumbers::format("%.9g", static_cast<double>(limit)));

    auto loaded = MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, *absurd);
    ASSERT_TRUE(loaded);
    // Zoom 12 widens nothing; the text keeps its size.
    loaded->scaleStrokeWidth(1.0f);
    // Both scale factors are set to 1, so the recorded sizes are the theme's own values after
    // bounding, unchanged by zoom or text scaling.
    loaded->scaleTextSize(1.0f);
    const float largest = largestSize(*loaded);
    // Released before the assertion so that a failing ASSERT, which returns from the test, does
    // not leave the theme undestroyed.
    loaded->destroy();
    // ASSERT_FLOAT_EQ accepts a difference of a few units in the last place. A value that was not
    // bounded at all (1e9 or 1e15) fails it.
    ASSERT_FLOAT_EQ(largest, limit);

    // The bound check above needs no fonts. Only the pixel comparison below draws text, so the
    // skip comes after it.
    if (!services.hasFonts()) {
        GTEST_SKIP() << "fonts not provided";
    }
    // The scene holds a feature for every rule the cases use, so whichever size is absurd has
    // something on the tile to draw with it.
    const MapCore::Tile tile(2200, 1342, 12);
    SceneBuilder scene(tile);
    scene.way(SceneBuilder::PRIMARY, {{-40, 100}, {120, 140}, {300, 90}}, 5, "Triq il-Kbira")
        .area(SceneBuilder::GRASS, {{150, 160}, {220, 160}, {220, 230}, {150, 230}})
        .poi(SceneBuilder::TREE, 60, 200)
        .poi(SceneBuilder::TOWN, 180, 40, "Mdina");
    std::vector<std::shared_ptr<AGGBitmap>> tiles;
    // Each theme gets a fresh renderer and map, so nothing measured or cached while drawing the
    // absurd theme can carry over to the bounded one.
    for (const auto& theme : {absurd, bounded}) {
        DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
        tiles.push_back(RenderFixtures::tileBitmap());
        ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), tiles.back()));
    }
    // A tolerance of 0 demands identical pixels: the absurd value must draw exactly like its
    // bound.
    EXPECT_EQ(Pixels::differences(*tiles[0], *tiles[1], 0), 0u);
}

// Stroke widths and radii use 1e9; halos and background outlines use 1e15. Their limits take the
// font size written in the same case's theme, 16 for captions and 12 for path texts.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThemeLimits,
    ::testing::Values(
        LimitCase{"line", R"(>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"base stroke width", R"( base-stroke-width="VALUE">
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="1"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"area outline", R"(>
  <rule e="way" k="landuse" v="grass" closed="yes"><area fill="#00FF00" stroke="#006600" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"circle", R"(>
  <rule e="node" k="natural" v="tree"><circle r="VALUE" fill="#008000"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxRadius(); }},
        LimitCase{"caption halo", R"(>
  <rule e="node" k="place" v="town"><caption k="name" font-size="16" fill="#000000" stroke="#FFFF00" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(16.0f); }},
        LimitCase{"path text halo", R"(>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="2"/>
    <pathText k="name" font-size="12" fill="#000000" stroke="#FFFF00" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(12.0f); }},
        LimitCase{"caption background outline", R"(>
  <rule e="node" k="place" v="town"><caption k="name" font-size="16" fill="#000000" bg-rect-fill="#FFFFFF" bg-rect-stroke="#0000FF" bg-rect-stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(16.0f); }},
        LimitCase{"path text background outline", R"(>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="2"/>
    <pathText k="name" font-size="12" fill="#000000" bg-rect-fill="#FFFFFF" bg-rect-stroke="#0000FF" bg-rect-stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(12.0f); }}));

// A baseline greyscale JPEG of 138 bytes whose frame declares 8722 x 4887 pixels, cut
// short after its scan header. A decoder fills the missing scan with grey: a picture of
// 42.6 megapixels, for each symbol and pattern that names the file.
std::vector<unsigned char> forgedJpeg()
{
    std::vector<unsigned char> bytes = {0xFF, 0xD8,                     // start of image
                                        0xFF, 0xDB, 0x00, 0x43, 0x00}; // quantisation table 0
    // The 64 entries of quantisation table 0, each set to 1.
    bytes.insert(bytes.end(), 64, 0x01);
    // Frame: 8 bits, 4887 rows of 8722 pixels, one component using table 0.
    const unsigned char frame[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x13, 0x17, 0x22, 0x12, 0x01, 0x01, 0x11, 0x00};
    bytes.insert(bytes.end(), frame, frame + sizeof(frame));
    // Huffman tables for DC and AC with one code each, of one bit.
    for (const unsigned char tableClass : {0x00, 0x10}) {
        const unsigned char head[] = {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01};
        bytes.insert(bytes.end(), head, head + sizeof(head));
        bytes.insert(bytes.end(), 16, 0x00); // 15 counts of longer codes, then the symbol
    }
    // The scan header is the last thing written. No scan data and no end-of-image marker follow
    // it.
    const unsigned char scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    bytes.insert(bytes.end(), scan, scan + sizeof(scan));
    return bytes;
}

// Passes every call on to the real codec and notes which files it was asked to decode.
class RecordingCodec : public ImageFormatInterface {
public:
    // Keeps the wrapped codec, so every call after recording is answered by the real decoder.
    explicit RecordingCodec(std::shared_ptr<ImageFormatInterface> codec) : m_codec(std::move(codec)) {}
    bool getImageDimensions(const char* path, int& width, int& height) override
    {
        return m_codec->getImageDimensions(path, width, height);
    }
    // Only file loads are noted. Memory loads, dimension queries and saves pass through
    // unrecorded.
    unsigned char* loadImageFromFile(const char* path, int& width, int& height, unsigned char* target,
                                     int requestedWidth, int requestedHeight) override
    {
        {
            // The lock covers only the list. The decode itself runs outside it, so loads from
            // several callers are not made to wait on one another.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_decoded.emplace_back(path);
        }
        return m_codec->loadImageFromFile(path, width, height, target, requestedWidth, requestedHeight);
    }
    unsigned char* loadImageFromMemory(const unsigned char* data, int length, int& width, int& height,
                                       unsigned char* target, int requestedWidth, int requestedHeight) override
    {
        return m_codec->loadImageFromMemory(data, length, width, height, target, requestedWidth, requestedHeight);
    }
    bool saveToFile(const char* path, const unsigned char* pixels, int width, int height, int quality,
                    const char* format) override
    {
        return m_codec->saveToFile(path, pixels, width, height, quality, format);
    }
    // Compares whole path strings, so the caller must ask with the same string that was passed to
    // the codec.
    bool decoded(const std::string& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_decoded.begin(), m_decoded.end(), path) != m_decoded.end();
    }

private:
    std::shared_ptr<ImageFormatInterface> m_codec;
    std::mutex m_mutex;
    std::vector<std::string> m_decoded;
};

// The forged JPEG as the symbol of every pub and the pattern of every grass area: it is
// refused before any codec sees it, and the block draws exactly as when the theme names a
// missing file. A picture within the limits in the same places draws.
TEST(ThemePictures, AForgedPictureIsRefusedUndecodedAndDrawsLikeAMissingOne)
{
    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    // The path returned by `write` is the string later checked with `decoded`.
    const std::string forged = folder.write("forged.jpg", forgedJpeg());
    const MapGeneratorTest::Rgba magenta{255, 0, 255, 255};
    const std::string good = folder.write("good.png", MapGeneratorTest::solidPng(16, 16, magenta));
    // One recorder wraps the JPEG codec and fills both the PNG and JPEG slots, so a load of either
    // format is noted.
    auto recording = std::make_shared<RecordingCodec>(AGGBitmap::m_jpgProcessor);
    AGGBitmap::m_pngProcessor = recording;
    AGGBitmap::m_jpgProcessor = recording;

    const MapCore::Tile tile(2200, 1342, 12);
    SceneBuilder scene(tile);
    // Four blocks 256 apart, one for each tile of a 2 x 2 square. For example, i = 3 gives x = y =
    // 316, a block in the lower-right tile.
    for (int i = 0; i < 4; ++i) {
        const double x = 60 + 256 * (i % 2);
        const double y = 60 + 256 * (i / 2);
        // The pub at +150 lies outside the 120-unit grass square, so symbol and pattern never
        // overlap.
        scene.area(SceneBuilder::GRASS, {{x, y}, {x + 120, y}, {x + 120, y + 120}, {x, y + 120}})
            .poi(SceneBuilder::PUB, x + 150, y + 150)
            .way(SceneBuilder::PRIMARY, {{x - 50, y + 180}, {x + 190, y + 180}});
    }
    // Builds a theme that uses `src` for both the grass pattern and the pub symbol. It draws the
    // four tiles with one renderer and stitches them 2 x 2.
    auto blockWith = [&](const std::string& src) {
        const std::string xml = std::string(kHead) + R"(>
  <rule e="way" k="landuse" v="grass" closed="yes"><area src="file:SRC" stroke="#006600" stroke-width="1"/></rule>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="4"/></rule>
  <rule e="node" k="amenity" v="pub"><symbol src="file:SRC"/></rule>
</rendertheme>)";
        std::string themed = xml;
        // Every SRC is replaced, because the theme names it twice. The search restarts from the
        // beginning each time, which works because no file name contains SRC.
        for (std::string::size_type at; (at = themed.find("SRC")) != std::string::npos;)
            themed.replace(at, 3, src);
        const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write("theme-" + src + ".xml", themed), folder.path());
        DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
        std::vector<std::shared_ptr<AGGBitmap>> tiles;
        for (int i = 0; i < 4; ++i) {
            // The tiles are taken in the order i % 2 across and i / 2 down, the same row order
            // that `stitch` expects.
            const MapCore::Tile part(tile.tileX + i % 2, tile.tileY + i / 2, tile.zoomLevel);
            tiles.push_back(RenderFixtures::tileBitmap());
            EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(part, theme), tiles.back())) << src;
        }
        return Pixels::stitch(tiles, 2, 2);
    };

    // The forged picture must be refused before the recording codec is asked to load it.
    const auto refused = blockWith("forged.jpg");
    const auto missing = blockWith("missing.jpg");
    const auto drawn = blockWith("good.png");
    EXPECT_FALSE(recording->decoded(forged));
    EXPECT_TRUE(recording->decoded(good));
    // The refused picture must leave exactly the pixels a missing file leaves, with no partial
    // pattern or symbol.
    EXPECT_EQ(Pixels::differences(*refused, *missing, 0), 0u);
    const MapGeneratorTest::Rgba red{255, 0, 0, 255};
    // The roads still draw, more than 200 red pixels for each of the four, so a refused picture
    // does not abort the tile.
    EXPECT_GT(Pixels::count(*refused, red), 4u * 200u) << "the roads";
    EXPECT_EQ(Pixels::count(*refused, magenta), 0u);
    // Four grass patterns of 120 x 120 and four symbols.
    EXPECT_GT(Pixels::count(*drawn, magenta), 4u * 110u * 110u);
}

// Decodes through the canvas and notes every picture that gave no bitmap.
class NotingAdapter : public MapRenderTheme::GraphicAdapter {
public:
    // The name of every picture that yields a null bitmap is noted in `refused`; all others go in
    // `decoded`.
    std::shared_ptr<MapRenderTheme::Bitmap> decodeStream(const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties,
                                                         bool scaleFactor) override
    {
        auto bitmap = AGGGraphics::INSTANCE->decodeStream(properties, scaleFactor);
        (bitmap ? decoded : refused).push_back(properties->src);
        return bitmap;
    }
    // Colours and paints are passed through unchanged, so only picture decoding differs from plain
    // AGGGraphics.
    int getColor(Color color) override { return AGGGraphics::INSTANCE->getColor(color); }
    std::shared_ptr<MapRenderTheme::Paint> getPaint() override { return AGGGraphics::INSTANCE->getPaint(); }
    int parseColor(const std::string& text) override { return AGGGraphics::INSTANCE->parseColor(text); }

    std::vector<std::string> decoded;
    std::vector<std::string> refused;
};

// The symbols of a real hand-made theme, a third of them with the compressed profiles and
// packets that image editors write, all draw.
TEST(ThemePictures, EverySymbolOfARealThemeDecodes)
{
    const std::string folder = TesselinTest::testDataFolder() + "/themes/sellrik-hikingmap-v1/";
    // The theme is external test data; when its file cannot be opened, the test is skipped rather
    // than failed.
    if (!std::ifstream(folder + "HikingMap.xml")) {
        GTEST_SKIP() << "the hiking theme is not in " << folder;
    }
    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    auto adapter = std::make_shared<NotingAdapter>();
    // The lists are read only after `destroy`, so they hold the decodes made while the theme was
    // loaded.
    const auto theme = MapRenderTheme::RenderThemeHandler::getRenderTheme(
        adapter, MapRenderTheme::XmlRenderTheme(folder + "HikingMap.xml", folder));
    ASSERT_TRUE(theme);
    theme->destroy();
    // More than 90 pictures must decode, and none may be refused.
    EXPECT_GT(adapter->decoded.size(), 90u);
    EXPECT_TRUE(adapter->refused.empty()) << adapter->refused.size() << " refused, the first " << adapter->refused.front();
}

} // namespace
