/*
 * Tests AGGBitmap, the renderer's pixel buffer. It covers construction and refused sizes,
 * byte-order and layout copies, format detection, the target-size rule of each scaling mode, and
 * loading raster and SVG symbols through the static codec, SVG and scaler slots. It also covers
 * the limits applied to hostile pictures before any codec sees them, and saving, scaling and
 * rotation. The fixture fills the slots with Qt-based providers and resets the map settings on
 * both sides of a test. Several tests swap a slot for a counting codec to show that a refused
 * picture never reaches a codec.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/SvgFileReader.h"
#include "core/MapSettings.h"
#include "canvas/support/CountingCodec.h"
#include "canvas/support/ImageTestFiles.h"
#include "core/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::CustSize;
using MapRenderTheme::BitmapProperties;
using Scaling = MapRenderTheme::RenderDefs::Scaling;

namespace {

// Returns the first four bytes of the pixel at (x, y). Rows are width x bpp bytes long, so (1, 0)
// of a 2-wide, 4-byte bitmap starts at byte 4.
std::vector<int> pixel(AGGBitmap& bitmap, int x, int y)
{
    const unsigned char* p =
        bitmap.getPixels() + (static_cast<size_t>(y) * bitmap.getWidth() + x) * bitmap.getBpp();
    return { p[0], p[1], p[2], p[3] };
}

// AGGBitmap's loaders and savers take their codecs and scaler from these static slots; bilinear
// resizing is installed here.
void installQtProviders()
{
    AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    AGGBitmap::m_pngProcessor = std::make_shared<QtImageProcessor>();
    AGGBitmap::m_jpgProcessor = std::make_shared<QtImageProcessor>();
    AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>();
}

// Empties the static slots so that no provider of one test survives into the next.
void clearProviders()
{
    AGGBitmap::m_imageScaler.reset();
    AGGBitmap::m_pngProcessor.reset();
    AGGBitmap::m_jpgProcessor.reset();
    AGGBitmap::m_svgProcessor.reset();
}

// Builds the properties a theme would give a symbol. A width or height of 0 means none was given.
std::shared_ptr<BitmapProperties> properties(const std::string& src, Scaling scaling,
                                             float scale = 1.0f, float width = 0.0f,
                                             float height = 0.0f)
{
    auto p = std::make_shared<BitmapProperties>();
    p->src = src;
    p->scaling = scaling;
    p->scale = scale;
    p->width = width;
    p->height = height;
    return p;
}

class AGGBitmapTest : public ::testing::Test {
protected:
    // A GUI application must exist for Qt's image and SVG code. The settings are reset because
    // tests change the global map scale factor.
    void SetUp() override
    {
        ImageTestFiles::ensureGuiApplication();
        ASSERT_TRUE(dir.isValid());
        installQtProviders();
        MapCore::MapSettings::getInstance()->loadDefaultSettings();
    }
    // Restores the empty slots and the default scale factor for the tests that follow, including
    // those without this fixture.
    void TearDown() override
    {
        clearProviders();
        MapCore::MapSettings::getInstance()->loadDefaultSettings();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST(AGGBitmapBasics, ConstructionAccessAndDestroy)
{
    AGGBitmap empty;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getBpp(), 0);
    EXPECT_EQ(empty.getPixels(), nullptr);

    // 3 x 2 pixels of 4 bytes: a buffer of 24 bytes, which the memset below fills whole.
    AGGBitmap bitmap(3, 2, 4);
    EXPECT_EQ(bitmap.getWidth(), 3);
    EXPECT_EQ(bitmap.getHeight(), 2);
    EXPECT_EQ(bitmap.getBpp(), 4);
    unsigned char* pixels = bitmap.getPixels();
    ASSERT_NE(pixels, nullptr);
    std::memset(pixels, 0x5A, 3 * 2 * 4);
    // After destroy the sizes read 0; the test expects getPixels to keep returning the address it
    // gave before.
    bitmap.destroy();
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_EQ(bitmap.getPixels(), pixels);

    // Sizes no buffer can be made for give a bitmap without pixels.
    for (const auto& size : std::vector<std::vector<int>> {
             { 0, 5, 4 }, { 5, -1, 4 }, { 100000, 100000, 4 }, { 65536, 65536, 4 }, { 4, 4, 0 } }) {
        // The cases are zero width, negative height, 4e10 bytes, 65536 x 65536 x 4 = 2^34 bytes
        // (beyond 32 bits), and zero bytes a pixel. Each yields no buffer and sizes of 0.
        AGGBitmap refused(size[0], size[1], size[2]);
        EXPECT_EQ(refused.getPixels(), nullptr);
        EXPECT_EQ(refused.getWidth(), 0);
        EXPECT_EQ(refused.getHeight(), 0);
    }
}

// Pictures of a whole view come from their own memory mapping; each must hold all its
// pixels and give back exactly its own memory when it goes.
TEST(AGGBitmapBasics, LargeBitmapsHoldEveryPixelAndFreeOnlyTheirOwnMemory)
{
    struct Size {
        int width, height, bpp;
    };
    // Widths just below, at and above 1024 columns, one size of three bytes a pixel, and a full
    // 1920 x 1080 view.
    for (const Size size : { Size{1023, 512, 4}, Size{1024, 512, 4}, Size{1025, 513, 3}, Size{1920, 1080, 4} }) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(size.bpp));
        // For example, 1023 x 512 x 4 = 2,095,104 bytes, the span every memset and count covers.
        const std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * size.bpp;
        auto first = std::make_unique<AGGBitmap>(size.width, size.height, size.bpp);
        auto second = std::make_unique<AGGBitmap>(size.width, size.height, size.bpp);
        auto third = std::make_unique<AGGBitmap>(size.width, size.height, size.bpp);
        ASSERT_EQ(second->getWidth(), size.width);
        ASSERT_NE(second->getPixels(), nullptr);
        // Each bitmap gets its own fill byte, so any byte a neighbour overwrote or gave back would
        // show up in the counts below.
        std::memset(first->getPixels(), 0x11, bytes);
        std::memset(second->getPixels(), 0x22, bytes);
        std::memset(third->getPixels(), 0x33, bytes);
        // The neighbours in memory of the bitmap that goes keep all their pixels.
        second.reset();
        EXPECT_EQ(std::count(first->getPixels(), first->getPixels() + bytes, 0x11), static_cast<long>(bytes));
        EXPECT_EQ(std::count(third->getPixels(), third->getPixels() + bytes, 0x33), static_cast<long>(bytes));
    }
}

TEST(AGGBitmapBasics, SwapRbRgbBufferAndDataCopies)
{
    unsigned char bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // With the flag set, bytes 0 and 2 of each group of four swap and byte 3 becomes 255: {1, 2,
    // 3, 4} gives {3, 2, 1, 255}.
    AGGBitmap::swapRB(bytes, 8, true);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 8), (std::vector<int> { 3, 2, 1, 255, 7, 6, 5, 255 }));
    // Without the flag, byte 3 is left alone. A length of 6 covers only the first group, which
    // swaps back to {1, 2, 3, 255}, while the second group stays as it was.
    AGGBitmap::swapRB(bytes, 6, false); // only whole groups of four
    EXPECT_EQ(std::vector<int>(bytes, bytes + 8), (std::vector<int> { 1, 2, 3, 255, 7, 6, 5, 255 }));

    const unsigned char data[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
    // The data are copied into a new 2 x 1 bitmap. Swapping its pixel 1, {50, 60, 70, 80}, gives
    // {70, 60, 50, 80}.
    auto copy = AGGBitmap::getBitmapFromData(data, 2, 1, 4);
    ASSERT_TRUE(copy);
    copy->swapRB();
    EXPECT_EQ(pixel(*copy, 1, 0), (std::vector<int> { 70, 60, 50, 80 }));

    const unsigned char rgb[6] = { 1, 2, 3, 4, 5, 6 };
    AGGBitmap packed(2, 1, 4);
    // Each three-byte RGB pixel is spread over four bytes, with 255 added as the fourth.
    packed.setImageDataFromRGBBuffer(rgb);
    EXPECT_EQ(pixel(packed, 0, 0), (std::vector<int> { 1, 2, 3, 255 }));
    EXPECT_EQ(pixel(packed, 1, 0), (std::vector<int> { 4, 5, 6, 255 }));
}

TEST(AGGBitmapBasics, PlanarAndInterleavedCopiesInvertEachOther)
{
    auto bitmap = std::make_shared<AGGBitmap>(3, 2, 4);
    // Byte i holds i, so every byte of the planar copy shows where it came from.
    for (int i = 0; i < 24; ++i) {
        bitmap->getPixels()[i] = static_cast<unsigned char>(i);
    }
    // The planar copy holds each channel as its own plane of 3 x 2 = 6 bytes, in rows of 3.
    auto planar = AGGBitmap::getPlanarBitmap(bitmap);
    ASSERT_TRUE(planar);
    // Channel 1 of pixel (2, 1) = source byte (1 x 3 + 2) x 4 + 1.
    EXPECT_EQ(planar->getPixels()[1 * 6 + 1 * 3 + 2], 21);
    // Interleaving the planes again must give the source back byte for byte.
    auto back = AGGBitmap::getInterleavedBitmap(planar->getPixels(), 3, 2, 4);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back->getPixels(), bitmap->getPixels(), 24), 0);
}

struct DataFormatCase {
    std::vector<unsigned char> bytes;
    int expected;
};

TEST(AGGBitmapBasics, FormatFromDataLooksAtBytesOneToThree)
{
    // Four bytes are too few, even with the PNG signature. From five bytes on, 'P', 'N', 'G' at
    // bytes one to three give PNG; the other contents here, a JPEG start and a GIF start, are both
    // reported as JPEG. No bytes give unknown.
    const std::vector<DataFormatCase> cases = {
        { { 0x89, 'P', 'N', 'G' }, AGGBitmap::FORMAT_UNKNOWN },
        { { 0x89, 'P', 'N', 'G', 0x0D }, AGGBitmap::FORMAT_PNG },
        { { 0xFF, 0xD8, 0xFF, 0xE0, 0x00 }, AGGBitmap::FORMAT_JPEG },
        { { 'G', 'I', 'F', '8', '9' }, AGGBitmap::FORMAT_JPEG },
        { {}, AGGBitmap::FORMAT_UNKNOWN },
    };
    for (const DataFormatCase& c : cases) {
        EXPECT_EQ(AGGBitmap::getImageFormatFromData(c.bytes.data(), c.bytes.size()), c.expected)
            << c.bytes.size() << " bytes";
    }
    // A null pointer with a nonzero length gives unknown rather than being read.
    EXPECT_EQ(AGGBitmap::getImageFormatFromData(nullptr, 10), AGGBitmap::FORMAT_UNKNOWN);
}

TEST_F(AGGBitmapTest, FormatFromFileReadsContentOrResourceName)
{
    const std::string pngNamedJpg =
        ImageTestFiles::save(ImageTestFiles::filledImage(2, 2, Qt::red), path("x.jpg"), "png");
    const std::string jpgNamedPng =
        ImageTestFiles::save(ImageTestFiles::filledImage(2, 2, Qt::red), path("y.png"), "jpg");
    const std::string tiny = ImageTestFiles::writeBytes(path("tiny"), { 0x89, 'P', 'N' });
    // Files on disk are judged by their first bytes whatever their names, and a three-byte or
    // missing file is unknown. Paths starting ":/" are judged by name instead: ".PNG" in capitals
    // gives PNG, while ".jpeg" and no extension at all give JPEG.
    const struct {
        std::string path;
        int expected;
    } cases[] = {
        { pngNamedJpg, AGGBitmap::FORMAT_PNG },
        { jpgNamedPng, AGGBitmap::FORMAT_JPEG },
        { tiny, AGGBitmap::FORMAT_UNKNOWN },
        { path("missing.png").toStdString(), AGGBitmap::FORMAT_UNKNOWN },
        { ":/symbols/x.PNG", AGGBitmap::FORMAT_PNG },
        { ":/x.jpeg", AGGBitmap::FORMAT_JPEG },
        { ":/x", AGGBitmap::FORMAT_JPEG },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AGGBitmap::getImageFormatFromFile(c.path), c.expected) << c.path;
    }
}

// scaleFactorFlag says whether the global map factor applies; image is the picture's own size.
// scalingGiven says whether the theme named the scaling at all.
struct TargetCase {
    Scaling scaling;
    float scale;
    float width;
    float height;
    bool scaleFactorFlag;
    float mapScaleFactor;
    CustSize image;
    CustSize expected;
    bool scalingGiven = false;
};

class TargetSizeTest : public ::testing::TestWithParam<TargetCase> {
protected:
    void TearDown() override { MapCore::MapSettings::getInstance()->loadDefaultSettings(); }
};

TEST_P(TargetSizeTest, FollowsTheScalingMode)
{
    const TargetCase& c = GetParam();
    // The factor is global state; the suite's TearDown restores it.
    MapCore::MapSettings::setScaleFactor(c.mapScaleFactor);
    BitmapProperties props;
    props.scaling = c.scaling;
    props.scale = c.scale;
    props.width = c.width;
    props.height = c.height;
    props.scalingGiven = c.scalingGiven;
    // Preset to -1, so a side the function leaves unwritten fails the comparison.
    CustSize out(-1, -1);
    // Width and height without a named scaling: a width of 12 with factor 1.5 turns 580 x 580 into
    // 18 x 18. A height of 5 turns 20 x 10 into 10 x 5. Both given with factor 2 turn 7 x 9 into
    // 14 x 18. With scalingGiven, DEFAULT keeps 20 x 10 and SIZE writes 12 x 0.
    AGGBitmap::getBitmapTargetSize(props, c.scaleFactorFlag, c.image, out);
    EXPECT_FLOAT_EQ(out.width, c.expected.width);
    EXPECT_FLOAT_EQ(out.height, c.expected.height);
}

// DEFAULT: scale 2 with the flag and factor 1.5 gives 10 x 2 x 1.5 = 30 by 60, and scale -1 gives
// 15 x 30 like scale 1. TILING widens the picture to 256 columns with the height in proportion:
// 100 x 50 gives 256 x 128, 50 x 100 gives 256 x 512. SIZE ignores the picture: 12 x 7 at factor 2
// gives 24 x 14. PERCENT takes 50 % and 200 % of 10 x 10, giving 5 x 20, or 10 x 40 when factor 2
// applies. An unknown mode keeps 7 x 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, TargetSizeTest,
    ::testing::Values(
        TargetCase { Scaling::DEFAULT, 0.0f, 0, 0, false, 1.5f, { 10, 20 }, { 10, 20 } },
        TargetCase { Scaling::DEFAULT, 2.0f, 0, 0, true, 1.5f, { 10, 20 }, { 30, 60 } },
        TargetCase { Scaling::DEFAULT, -1.0f, 0, 0, true, 1.5f, { 10, 20 }, { 15, 30 } },
        TargetCase { Scaling::TILING, 1.0f, 0, 0, false, 1.0f, { 100, 50 }, { 256, 128 } },
        TargetCase { Scaling::TILING, 1.0f, 0, 0, false, 1.0f, { 40, 40 }, { 256, 256 } },
        TargetCase { Scaling::TILING, 1.0f, 0, 0, true, 2.0f, { 50, 100 }, { 256, 512 } },
        TargetCase { Scaling::SIZE, 1.0f, 12, 7, true, 2.0f, { 99, 99 }, { 24, 14 } },
        TargetCase { Scaling::PERCENT, 1.0f, 50, 200, false, 3.0f, { 10, 10 }, { 5, 20 } },
        TargetCase { Scaling::PERCENT, 1.0f, 50, 200, true, 2.0f, { 10, 10 }, { 10, 40 } },
        TargetCase { static_cast<Scaling>(9), 1.0f, 50, 50, true, 2.0f, { 7, 3 }, { 7, 3 } },
        // Without a scaling named, a width or a height alone sizes the picture; the other
        // side keeps its proportions, and "scale" no longer applies.
        TargetCase { Scaling::DEFAULT, 1.0f, 12, 0, true, 1.5f, { 580, 580 }, { 18, 18 } },
        TargetCase { Scaling::DEFAULT, 2.0f, 0, 5, false, 3.0f, { 20, 10 }, { 10, 5 } },
        TargetCase { Scaling::DEFAULT, 1.0f, 12, 0, false, 1.0f, { 20, 10 }, { 12, 6 } },
        TargetCase { Scaling::DEFAULT, 1.0f, 7, 9, true, 2.0f, { 20, 10 }, { 14, 18 } },
        // A scaling named keeps its own rule, DEFAULT too.
        TargetCase { Scaling::DEFAULT, 1.0f, 12, 0, false, 1.0f, { 20, 10 }, { 20, 10 }, true },
        TargetCase { Scaling::SIZE, 1.0f, 12, 0, false, 1.0f, { 20, 10 }, { 12, 0 }, true }));

struct LoadCase {
    const char* format;
    Scaling scaling;
    float scale;
    float width;
    float height;
    int expectedWidth;
    int expectedHeight;
};

class LoadFromFileTest : public AGGBitmapTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFromFileTest, LoadsAtTheTargetSize)
{
    const LoadCase& c = GetParam();
    // With factor 1 the flag passed below cannot change any expected size.
    MapCore::MapSettings::setScaleFactor(1.0f);
    const QColor colour(200, 100, 50);
    const std::string file = ImageTestFiles::save(ImageTestFiles::filledImage(20, 10, colour),
                                                  path(QString("sym.") + c.format), c.format);
    auto props = properties(file, c.scaling, c.scale, c.width, c.height);
    auto bitmap = AGGBitmap::getBitmapFromFile(props, true, false);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), c.expectedWidth);
    EXPECT_EQ(bitmap->getHeight(), c.expectedHeight);
    EXPECT_EQ(bitmap->getBpp(), 4);
    // The loaded bitmap keeps the very properties object it was made from.
    EXPECT_EQ(bitmap->getProperties(), props);
    // QColor(200, 100, 50) is read back as 50, 100, 200: the bitmap stores blue first.
    const std::vector<int> centre = pixel(*bitmap, bitmap->getWidth() / 2, bitmap->getHeight() / 2);
    // Bilinear resizing truncates its blend, so a resized plain colour may come out one
    // step lower.
    const int tolerance = std::string(c.format) == "jpg" ? 4 : 1;
    // JPEG compression is lossy and may move a plain colour by a few steps, hence a tolerance of 4
    // rather than 1.
    EXPECT_NEAR(centre[0], 50, tolerance);
    EXPECT_NEAR(centre[1], 100, tolerance);
    EXPECT_NEAR(centre[2], 200, tolerance);
    EXPECT_GE(centre[3], 254);
}

// PERCENT of the 20 x 10 picture: 50 % and 30 % give 10 x 3; 200 % and 100 % give 40 x 10. TILING
// widens it to 256 x 128. Scale 0 leaves the natural size here.
INSTANTIATE_TEST_SUITE_P(
    Modes, LoadFromFileTest,
    ::testing::Values(LoadCase { "png", Scaling::DEFAULT, 1.0f, 0, 0, 20, 10 },
                      LoadCase { "png", Scaling::DEFAULT, 1.5f, 0, 0, 30, 15 },
                      LoadCase { "png", Scaling::TILING, 1.0f, 0, 0, 256, 128 },
                      LoadCase { "png", Scaling::SIZE, 1.0f, 7, 9, 7, 9 },
                      LoadCase { "png", Scaling::PERCENT, 1.0f, 50, 30, 10, 3 },
                      LoadCase { "jpg", Scaling::DEFAULT, 0.0f, 0, 0, 20, 10 },
                      LoadCase { "jpg", Scaling::TILING, 1.0f, 0, 0, 256, 128 },
                      LoadCase { "jpg", Scaling::SIZE, 1.0f, 40, 40, 40, 40 },
                      LoadCase { "jpg", Scaling::PERCENT, 1.0f, 200, 100, 40, 10 }));

TEST_F(AGGBitmapTest, TheMapScaleFactorAppliesOnlyWithTheFlag)
{
    MapCore::MapSettings::setScaleFactor(2.0f);
    const std::string file =
        ImageTestFiles::save(ImageTestFiles::gradientImage(6, 4), path("g.png"), "png");
    // With the flag, DEFAULT scale 1 is multiplied by the map factor 2, so 6 x 4 becomes 12 x 8;
    // without the flag it stays 6 x 4.
    auto scaled = AGGBitmap::getBitmapFromFile(properties(file, Scaling::DEFAULT), true);
    auto natural = AGGBitmap::getBitmapFromFile(properties(file, Scaling::DEFAULT), false);
    ASSERT_TRUE(scaled);
    ASSERT_TRUE(natural);
    EXPECT_EQ(scaled->getWidth(), 12);
    EXPECT_EQ(scaled->getHeight(), 8);
    EXPECT_EQ(natural->getWidth(), 6);
    // At its own size the picture is copied exactly.
    EXPECT_EQ(pixel(*natural, 5, 3), (std::vector<int> { 100, 30, 50, 255 }));
}

TEST_F(AGGBitmapTest, LoadsFromFoldersWithNonAsciiNames)
{
    // A dash and Cyrillic and CJK letters in the folder name, so that the raster, SVG, tile and
    // save paths all handle non-ASCII paths.
    const QString folder = dir.filePath(QString::fromUtf8("Symbole – Карты 地図"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string png = ImageTestFiles::save(ImageTestFiles::filledImage(4, 4, Qt::green),
                                                 folder + "/p.png", "png");
    const std::string svg = ImageTestFiles::writeSvg(folder + QString::fromUtf8("/ö.svg"), 8, 8, "lime");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(svg.empty());
    EXPECT_TRUE(AGGBitmap::getBitmapFromFile(properties(png, Scaling::DEFAULT), false));
    EXPECT_TRUE(AGGBitmap::getBitmapFromSVGFile(properties(svg, Scaling::DEFAULT), false));
    AGGBitmap tile(4, 4, 4);
    EXPECT_TRUE(tile.loadFromFile(png, "png"));
    const std::string saved = (folder + "/saved.png").toUtf8().toStdString();
    EXPECT_TRUE(AGGBitmap::saveBitmapToFile(saved, &tile, "png", 100));
    // The file must exist under the name decoded back from UTF-8, so the saver wrote exactly the
    // path it was given.
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(saved.c_str())));
}

struct SvgCase {
    Scaling scaling;
    float scale;
    float width;
    float height;
    int expectedWidth;
    int expectedHeight;
};

class SvgLoadTest : public AGGBitmapTest, public ::testing::WithParamInterface<SvgCase> {};

// Symbols come at the size the theme asks for, not at twice that size.
TEST_P(SvgLoadTest, RendersAtTheTargetSize)
{
    const SvgCase& c = GetParam();
    // A 20 x 10 picture filled with blue.
    const std::string file = ImageTestFiles::writeSvg(path("sym.svg"), 20, 10, "#0000ff");
    auto props = properties(file, c.scaling, c.scale, c.width, c.height);
    auto bitmap = AGGBitmap::getBitmapFromSVGFile(props, true);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), c.expectedWidth);
    EXPECT_EQ(bitmap->getHeight(), c.expectedHeight);
    EXPECT_EQ(bitmap->getProperties(), props);
    // The bottom-right pixel reads blue-first as 255, 0, 0, opaque, so the drawing reaches the
    // corner of a bitmap of the asked size.
    EXPECT_EQ(pixel(*bitmap, bitmap->getWidth() - 1, bitmap->getHeight() - 1),
              (std::vector<int> { 255, 0, 0, 255 }));
}

// DEFAULT scale 2 gives 40 x 20, and PERCENT 50 x 50 gives 10 x 5. SIZE ignores the picture's own
// proportions.
INSTANTIATE_TEST_SUITE_P(Modes, SvgLoadTest,
                         ::testing::Values(SvgCase { Scaling::DEFAULT, 1.0f, 0, 0, 20, 10 },
                                           SvgCase { Scaling::DEFAULT, 2.0f, 0, 0, 40, 20 },
                                           SvgCase { Scaling::SIZE, 1.0f, 16, 16, 16, 16 },
                                           SvgCase { Scaling::PERCENT, 1.0f, 50, 50, 10, 5 },
                                           SvgCase { Scaling::TILING, 1.0f, 0, 0, 256, 128 }));

TEST_F(AGGBitmapTest, UnusableSvgTargetsGiveNoBitmap)
{
    const std::string file = ImageTestFiles::writeSvg(path("sym.svg"), 20, 10, "red");
    // A SIZE target with a width of 0 or below, a missing file and null properties each give no
    // bitmap.
    EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties(file, Scaling::SIZE, 1, 0, 16), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties(file, Scaling::SIZE, 1, -5, 16), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties(path("none.svg").toStdString(),
                                                            Scaling::DEFAULT), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(nullptr, true));
}

// An SVG engine's document of a symbol holds all of it (Qt's every picture inside it
// decoded, the program's own every path): it is let go once the symbol's bitmap is made,
// or is not to be made after all. The engine then reads the file anew when asked for its
// size again, and so sees it as it is now.
TEST_F(AGGBitmapTest, AnSvgSymbolsDocumentIsLetGoOnceItsLoadEnds)
{
    const struct {
        const char* what;
        float width; // asked for
        bool made;
    } cases[] = {
        {"a symbol made", 16, true},
        {"a symbol of no pixels at the size asked for", 0.5f, false},
    };
    const std::shared_ptr<ImageFormatInterface> engines[] = {std::make_shared<QtSVGProcessor>(),
                                                             std::make_shared<SvgFileReader>()};
    int index = 0;
    for (const auto& engine : engines) {
        AGGBitmap::m_svgProcessor = engine;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (index < 2 ? ", Qt" : ", own engine"));
            // The index runs from 0 to 3 across both engines, giving each case its own file and
            // marking the first two as Qt's in the trace.
            const QString file = path(QString("symbol%1.svg").arg(index++));
            ImageTestFiles::writeSvg(file, 20, 10, "red");
            const auto bitmap = AGGBitmap::getBitmapFromSVGFile(
                properties(file.toStdString(), Scaling::SIZE, 1, c.width, 16), false);
            EXPECT_EQ(bitmap != nullptr, c.made);
            // The file now declares 30 x 40; an engine still holding the first document would
            // report 20 x 10.
            ImageTestFiles::writeSvg(file, 30, 40, "red");
            int width = 0;
            int height = 0;
            ASSERT_TRUE(engine->getImageDimensions(file.toUtf8().constData(), width, height));
            EXPECT_EQ(width, 30);
            EXPECT_EQ(height, 40);
        }
    }
}

// However large a theme asks for a symbol or its picture declares itself, the bitmap has
// at most half a tile's side, the proportions kept: the loader says so, and a side that
// bounds to nothing gives no bitmap. TILING makes a picture of a tile's size.
TEST_F(AGGBitmapTest, AbsurdSymbolSizesAreDrawnAtTheBound)
{
    const std::string svg = ImageTestFiles::writeSvg(path("sym.svg"), 20, 10, "red");
    const std::string huge = ImageTestFiles::writeSvg(path("huge.svg"), 900000, 900000, "red");
    const std::string png = ImageTestFiles::save(ImageTestFiles::filledImage(20, 10, Qt::red), path("sym.png"), "png");
    const struct {
        const char* what;
        std::string file;
        Scaling scaling;
        float width;
        float height;
        float mapScaleFactor;
        int expectedWidth; // 0: no bitmap
        int expectedHeight;
        bool bounded;
    } cases[] = {
        {"SVG asked 3000 x 3000", svg, Scaling::SIZE, 3000, 3000, 1.0f, 128, 128, true},
        {"SVG asked at a thousand million percent", svg, Scaling::PERCENT, 1e9f, 1e9f, 1.0f, 128, 64, true},
        {"SVG declaring 900000 x 900000", huge, Scaling::DEFAULT, 0, 0, 1.0f, 128, 128, true},
        {"SVG asked 8000 x 8000 at scale factor 2", svg, Scaling::SIZE, 8000, 8000, 2.0f, 256, 256, true},
        {"SVG asked 3000 x 1", svg, Scaling::SIZE, 3000, 1, 1.0f, 0, 0, true},
        {"PNG asked 8000 x 4000", png, Scaling::SIZE, 8000, 4000, 1.0f, 128, 64, true},
        {"PNG asked 128 x 128", png, Scaling::SIZE, 128, 128, 1.0f, 128, 128, false},
        {"SVG tiling at scale factor 2", svg, Scaling::TILING, 0, 0, 2.0f, 512, 256, false},
    };
    // The bound is 128 at factor 1 and 256 at factor 2. PERCENT 1e9 of 20 x 10 is bounded to 128 x
    // 64, keeping the proportions. 3000 x 1 bounds to 128 x 0.04, which has no pixels, so no
    // bitmap is made. 128 x 128 is exactly at the bound and is not reported. TILING at factor 2
    // gives 512 x 256 unbounded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapCore::MapSettings::setScaleFactor(c.mapScaleFactor);
        auto props = properties(c.file, c.scaling, 1.0f, c.width, c.height);
        // Marks the scaling as named by the theme, so every case follows its own mode's rule.
        props->scalingGiven = true;
        const bool isSvg = c.file != png;
        const auto bitmap = isSvg ? AGGBitmap::getBitmapFromSVGFile(props, true) : AGGBitmap::getBitmapFromFile(props, true);
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(bitmap);
            // A refused load still leaves its reason in decodeIssue.
            EXPECT_FALSE(props->decodeIssue.empty());
            continue;
        }
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->getWidth(), c.expectedWidth);
        EXPECT_EQ(bitmap->getHeight(), c.expectedHeight);
        // A bounded size is reported in decodeIssue starting "size bounded".
        EXPECT_EQ(props->decodeIssue.rfind("size bounded", 0) == 0, c.bounded) << props->decodeIssue;
    }
}

TEST_F(AGGBitmapTest, NegativeOrEmptyRasterTargetsGiveNoBitmap)
{
    const std::string file =
        ImageTestFiles::save(ImageTestFiles::filledImage(8, 8, Qt::red), path("r.png"), "png");
    // A negative width, 0 %, a NaN width and null properties each give no bitmap.
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(file, Scaling::SIZE, 1, -4, 4), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(file, Scaling::PERCENT, 1, 0, 100), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(file, Scaling::SIZE, 1, NAN, 4), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(nullptr, true));
}

TEST_F(AGGBitmapTest, EveryLoaderFailsWhileTheSlotsAreEmpty)
{
    const std::string png =
        ImageTestFiles::save(ImageTestFiles::filledImage(8, 8, Qt::red), path("r.png"), "png");
    const std::string svg = ImageTestFiles::writeSvg(path("s.svg"), 8, 8, "red");
    const std::vector<unsigned char> bytes =
        ImageTestFiles::encode(ImageTestFiles::filledImage(8, 8, Qt::red), "png");
    // The files and bytes are made before this point; from here on AGGBitmap has no codec, SVG
    // engine or scaler.
    clearProviders();
    AGGBitmap tile(8, 8, 4);
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(png, Scaling::DEFAULT), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties(svg, Scaling::DEFAULT), true));
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "png", nullptr));
    EXPECT_FALSE(tile.loadFromFile(png, "png"));
    EXPECT_FALSE(AGGBitmap::saveBitmapToFile(path("o.png").toStdString(), &tile, "png", 100));

    // With codecs but no scaler, only loads that need no resize succeed.
    installQtProviders();
    AGGBitmap::m_imageScaler.reset();
    // 8 x 8 at DEFAULT without the flag needs no resize, so the codec alone suffices, while a 4 x
    // 4 SIZE target needs the missing scaler.
    EXPECT_TRUE(AGGBitmap::getBitmapFromFile(properties(png, Scaling::DEFAULT), false));
    EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(png, Scaling::SIZE, 1, 4, 4), false));
    AGGBitmap other(16, 16, 4);
    // A 16 x 16 tile would need the 8 x 8 file resized, while the 8 x 8 tile takes it as it
    // stands.
    EXPECT_FALSE(other.loadFromFile(png));
    EXPECT_TRUE(tile.loadFromFile(png));
}

TEST_F(AGGBitmapTest, CompressedDataFillsATargetOrMakesABitmap)
{
    const QImage source = ImageTestFiles::gradientImage(8, 4);
    for (const char* format : { "png", "jpg" }) {
        SCOPED_TRACE(format);
        const std::vector<unsigned char> bytes = ImageTestFiles::encode(source, format);
        // "auto" takes the format from the bytes; with no target, a new bitmap is made at the
        // picture's own 8 x 4.
        auto made = AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", nullptr);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getWidth(), 8);
        EXPECT_EQ(made->getHeight(), 4);

        auto tile = std::make_shared<AGGBitmap>(16, 8, 4);
        // A given target is filled and returned: the 8 x 4 picture is resized into the 16 x 8
        // tile, which keeps its size.
        auto filled = AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "png", tile);
        EXPECT_EQ(filled, tile);
        EXPECT_EQ(tile->getWidth(), 16);
        EXPECT_NEAR(pixel(*tile, 0, 0)[0], 100, 4);
    }
    const std::vector<unsigned char> junk = { 1, 2, 3 };
    // Three bytes, and 100 bytes of 0x42 declared as JPEG, each give nothing.
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(junk.data(), junk.size(), "png", nullptr));
    const std::vector<unsigned char> noise(100, 0x42);
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(noise.data(), noise.size(), "jpg", nullptr));
}

TEST_F(AGGBitmapTest, TargetsThatAreNotFourBytesAPixelAreRefused)
{
    const std::vector<unsigned char> bytes =
        ImageTestFiles::encode(ImageTestFiles::filledImage(4, 4, Qt::red), "png");
    auto threeBytes = std::make_shared<AGGBitmap>(4, 4, 3);
    // A target of three bytes a pixel and a destroyed target are both refused, and so are saving
    // the three-byte bitmap and saving a null pointer.
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "png", threeBytes));
    auto destroyed = std::make_shared<AGGBitmap>(4, 4, 4);
    destroyed->destroy();
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "png", destroyed));
    EXPECT_FALSE(AGGBitmap::saveBitmapToFile(path("t.png").toStdString(), threeBytes.get(), "png", 100));
    EXPECT_FALSE(AGGBitmap::saveBitmapToFile(path("t.png").toStdString(), nullptr, "png", 100));
}

// Forged headers never reach a codec, so nothing is allocated for them.
TEST_F(AGGBitmapTest, HostilePngHeadersAreRefusedBeforeDecoding)
{
    // Stands in the PNG slot; its calls counter must stay at 0, proving that each refusal comes
    // before decoding.
    auto counting = std::make_shared<CountingCodec>();
    AGGBitmap::m_pngProcessor = counting;
    // The headers declare 100000 x 100000, 0xFFFFFFFF on each side, and a width of 0.
    const std::vector<std::vector<unsigned char>> hostile = {
        ImageTestFiles::pngHeader(100000, 100000),
        ImageTestFiles::pngHeader(0xFFFFFFFFu, 0xFFFFFFFFu),
        ImageTestFiles::pngHeader(0, 10),
        // Signature of PNG but no header chunk.
        { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'J', 'U', 'N', 'K' },
    };
    AGGBitmap tile(8, 8, 4);
    // Each header goes through three entry points: compressed data, a symbol file and a tile
    // loaded from a file.
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(hostile[i].data(), hostile[i].size(),
                                                            "png", nullptr));
        const std::string file =
            ImageTestFiles::writeBytes(path(QString("h%1.png").arg(i)), hostile[i]);
        EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(file, Scaling::DEFAULT), true));
        EXPECT_FALSE(tile.loadFromFile(file));
    }
    EXPECT_EQ(counting->calls, 0);

    // The real codec refuses a JPEG frame header of 4 gigapixels the same way.
    installQtProviders();
    const std::vector<unsigned char> jpeg = ImageTestFiles::jpegHeader(65500, 65500);
    EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(jpeg.data(), jpeg.size(), "jpg", nullptr));
}

// A 73-byte PNG whose text chunk claims a gigabyte and a JPEG of a few hundred bytes that
// declares 42.6 megapixels: Qt's codecs spend seconds and a gigabyte on the one and
// hundreds of megabytes on the other. The tile loaders refuse both before a codec sees
// them, so refusing them costs nothing.
TEST_F(AGGBitmapTest, TilesDeclaringMoreThanTheyHoldAreRefusedBeforeDecoding)
{
    const std::vector<std::vector<unsigned char>> hostile = {ImageTestFiles::pngWithOversizedChunk(),
                                                             ImageTestFiles::jpegHeader(8000, 5328)};
    ASSERT_EQ(hostile[0].size(), 73u);
    std::vector<std::string> files;
    for (size_t i = 0; i < hostile.size(); ++i) {
        files.push_back(ImageTestFiles::writeBytes(path(QString("hostile%1.tile").arg(i)), hostile[i]));
    }
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    // Each picture is tried into a tile with "auto", as a new bitmap labelled "png" (the JPEG
    // too), and as a file loaded into the tile.
    auto refuseAll = [&]() {
        for (size_t i = 0; i < hostile.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(hostile[i].data(), hostile[i].size(), "auto", tile));
            EXPECT_FALSE(AGGBitmap::getBitmapFromCompressedData(hostile[i].data(), hostile[i].size(), "png", nullptr));
            EXPECT_FALSE(tile->loadFromFile(files[i], "png"));
        }
    };

    auto counting = std::make_shared<CountingCodec>();
    AGGBitmap::m_pngProcessor = counting;
    AGGBitmap::m_jpgProcessor = counting;
    // The counting codec fills both slots, so 0 calls shows that neither picture reached any
    // codec.
    refuseAll();
    EXPECT_EQ(counting->calls, 0);

    installQtProviders();
    // With Qt's codecs back in place, refusing must raise the peak memory by less than 8LL << 20 =
    // 8,388,608 bytes.
    TestSupport::PeakMemory peak;
    ASSERT_TRUE(peak.start()) << peak.error();
    QElapsedTimer timer;
    timer.start();
    refuseAll();
    // The time and the growth are printed for a person reading the log; only the memory is
    // checked.
    std::printf("refused in %lld ms, peak memory grew by %lld KiB\n", static_cast<long long>(timer.elapsed()),
                peak.growth() / 1024);
    EXPECT_LT(peak.growth(), 8LL << 20);

    // The same codecs still decode a tile.
    const std::vector<unsigned char> good = ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png");
    // The limits still let an ordinary 256 x 256 PNG tile through.
    EXPECT_EQ(AGGBitmap::getBitmapFromCompressedData(good.data(), good.size(), "auto", tile), tile);
}

// What image editors write into a symbol: a compressed EXIF profile of 9 KB and an
// uncompressed XMP packet of 20 KB, as in the PNG symbols of real themes.
std::vector<unsigned char> pngWithEditorMetadata()
{
    std::vector<unsigned char> out = ImageTestFiles::encode(ImageTestFiles::gradientImage(24, 24), "png");
    // An empty IEND chunk is 12 bytes (length, type, CRC), so cutting 12 leaves the picture open
    // for more chunks.
    out.resize(out.size() - 12); // without the end chunk
    QByteArray exif;
    // Hex digits of a numeric sequence, at least 40000 bytes before compression.
    for (int i = 0; exif.size() < 40000; ++i) {
        exif += QByteArray::number(static_cast<qulonglong>(i) * 2654435761u % 1000003u, 16);
    }
    // qCompress puts four bytes of uncompressed length before the zlib stream; mid(4) drops them.
    const QByteArray packed = qCompress(exif, 9).mid(4);
    // The keyword, its terminator and the compression method, then the zlib stream.
    const QByteArray profileBytes = QByteArray("Raw exif", 9) + '\0' + packed;
    const std::vector<unsigned char> profile(profileBytes.begin(), profileBytes.end());
    EXPECT_GT(profile.size(), 9000u);
    ImageTestFiles::appendPngChunk(out, "zTXt", profile);
    // After the keyword come five zeros: its terminator, the compression flag, the method, and the
    // terminators of an empty language tag and an empty translated keyword; sizeof - 1 drops the
    // literal's own terminator.
    const char head[] = "XML:com.adobe.xmp\0\0\0\0\0";
    std::vector<unsigned char> xmp(head, head + sizeof(head) - 1);
    xmp.insert(xmp.end(), 20000, ' ');
    ImageTestFiles::appendPngChunk(out, "iTXt", xmp);
    // The end chunk cut off above is put back after the two text chunks.
    ImageTestFiles::appendPngChunk(out, "IEND", {});
    return out;
}

// A theme is a file from the web and so are the pictures it names: before a codec sees
// them they pass the limits of a tile, at most 4096 pixels a side with every chunk and
// segment within the bytes. A JPEG of a few hundred bytes that declares 8722 x 4887 pixels
// would otherwise cost a second and half a gigabyte for each symbol and pattern naming it.
// The text that image editors put into PNG symbols is allowed within a bound.
TEST_F(AGGBitmapTest, ThemePicturesPassTheLimitsOfATileBeforeDecoding)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int width; // 0: refused
        int height;
    };
    // The side limit is 4096: 4097 is refused, while 4096 is accepted and then bounded to 128, so
    // 4096 x 64 is drawn at 128 x 2 and 64 x 4096 at 2 x 128.
    const std::vector<Case> cases = {
        {"JPEG declaring 8722 x 4887", ImageTestFiles::jpegHeader(8722, 4887), 0, 0},
        {"JPEG declaring 4097 x 8", ImageTestFiles::jpegHeader(4097, 8), 0, 0},
        {"PNG declaring 8 x 4097", ImageTestFiles::pngHeader(8, 4097), 0, 0},
        {"PNG whose text chunk claims a gigabyte", ImageTestFiles::pngWithOversizedChunk(), 0, 0},
        {"PNG with half a megabyte of compressed text", ImageTestFiles::pngWithCompressedTextBomb(), 0, 0},
        // Accepted, then drawn at a symbol's bound of half a tile's side.
        {"JPEG of 4096 x 64", ImageTestFiles::encode(ImageTestFiles::gradientImage(4096, 64), "jpg", 90), 128, 2},
        {"PNG of 64 x 4096", ImageTestFiles::encode(ImageTestFiles::gradientImage(64, 4096), "png"), 2, 128},
        {"PNG with an editor's metadata", pngWithEditorMetadata(), 24, 24},
    };
    std::vector<std::string> files;
    for (size_t i = 0; i < cases.size(); ++i) {
        files.push_back(ImageTestFiles::writeBytes(path(QString("picture%1.img").arg(i)), cases[i].bytes));
    }

    auto counting = std::make_shared<CountingCodec>();
    AGGBitmap::m_pngProcessor = counting;
    AGGBitmap::m_jpgProcessor = counting;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].width == 0) {
            SCOPED_TRACE(cases[i].what);
            // Both refusal paths are tried: DEFAULT without the flag and TILING with it.
            EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(files[i], Scaling::DEFAULT), false));
            EXPECT_FALSE(AGGBitmap::getBitmapFromFile(properties(files[i], Scaling::TILING), true));
        }
    }
    EXPECT_EQ(counting->calls, 0) << "a refused picture reached a codec";

    // Only the accepted pictures are loaded with real codecs; the refused ones were already shown
    // to stop before any codec.
    installQtProviders();
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].width != 0) {
            SCOPED_TRACE(cases[i].what);
            const auto bitmap = AGGBitmap::getBitmapFromFile(properties(files[i], Scaling::DEFAULT), false);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->getWidth(), cases[i].width);
            EXPECT_EQ(bitmap->getHeight(), cases[i].height);
        }
    }
}

TEST_F(AGGBitmapTest, SaveChoosesTheCodecByPathOrExactFormatName)
{
    auto bitmap = std::make_shared<AGGBitmap>(2, 2, 4);
    const QImage source = ImageTestFiles::gradientImage(2, 2);
    std::memcpy(bitmap->getPixels(), source.constBits(), 16);
    // The path's extension decides over the format name: "tile.PNG" with "jpg" writes PNG, and
    // "map.jpeg" with "PNG" writes JPEG. Without an extension, the exact name "png" decides;
    // "plain.jpg" with "auto" gives JPEG.
    const struct {
        const char* name;
        const char* format;
        bool png;
    } cases[] = {
        { "tile.PNG", "jpg", true },
        { "map.jpeg", "PNG", false },
        { "plain", "png", true },
        { "plain.jpg", "auto", false },
    };
    for (const auto& c : cases) {
        const std::string file = path(c.name).toStdString();
        ASSERT_TRUE(AGGBitmap::saveBitmapToFile(file, bitmap.get(), c.format, 100)) << c.name;
        const std::vector<unsigned char> bytes = ImageTestFiles::readBytes(file);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(AGGBitmap::getImageFormatFromData(bytes.data(), bytes.size()),
                  c.png ? AGGBitmap::FORMAT_PNG : AGGBitmap::FORMAT_JPEG)
            << c.name;
        if (!c.png) {
            // FF D8 is the JPEG start-of-image marker.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
        }
    }
}

TEST_F(AGGBitmapTest, SaveAndReloadRoundTrip)
{
    auto tile = std::make_shared<AGGBitmap>(16, 16, 4);
    const QImage source = ImageTestFiles::gradientImage(16, 16);
    std::memcpy(tile->getPixels(), source.constBits(), 16 * 16 * 4);
    // PNG must keep this alpha of 77 exactly, so the memcmp below covers transparency too.
    tile->getPixels()[3] = 77; // one translucent pixel

    const std::string png = path("tile.png").toStdString();
    ASSERT_TRUE(AGGBitmap::saveBitmapToFile(png, tile.get(), "png", 100));
    AGGBitmap reloaded(16, 16, 4);
    ASSERT_TRUE(reloaded.loadFromFile(png, "png"));
    EXPECT_EQ(std::memcmp(reloaded.getPixels(), tile->getPixels(), 16 * 16 * 4), 0);

    const std::string jpg = path("tile.jpg").toStdString();
    ASSERT_TRUE(AGGBitmap::saveBitmapToFile(jpg, tile.get(), "jpg", 100));
    AGGBitmap fromJpeg(16, 16, 4);
    ASSERT_TRUE(fromJpeg.loadFromFile(jpg));
    // JPEG is lossy, so one channel is compared within 6 steps.
    EXPECT_NEAR(pixel(fromJpeg, 8, 8)[2], pixel(*tile, 8, 8)[2], 6);

    // A different-sized picture is resized into the bitmap.
    AGGBitmap larger(32, 32, 4);
    // The 16 x 16 PNG is resized into the 32 x 32 bitmap.
    ASSERT_TRUE(larger.loadFromFile(png));
    EXPECT_EQ(pixel(larger, 0, 0)[2], 0);
    // A missing file makes the load fail.
    EXPECT_FALSE(larger.loadFromFile(path("nothing.png").toStdString()));
}

TEST_F(AGGBitmapTest, ScaleBitmapKeepsSameSizedBitmapsAndProperties)
{
    const std::string file =
        ImageTestFiles::save(ImageTestFiles::gradientImage(8, 8), path("s.png"), "png");
    auto props = properties(file, Scaling::DEFAULT);
    auto bitmap = AGGBitmap::getBitmapFromFile(props, false);
    ASSERT_TRUE(bitmap);
    // A scale to the bitmap's own size returns the same object rather than a copy.
    EXPECT_EQ(AGGBitmap::scaleBitmap(bitmap, 8, 8, false), bitmap);
    auto half = AGGBitmap::scaleBitmap(bitmap, 4, 2, false);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->getWidth(), 4);
    EXPECT_EQ(half->getHeight(), 2);
    EXPECT_EQ(half->getProperties(), props);
    // A zero width gives nothing, and so does any scale once the scaler slot is empty.
    EXPECT_FALSE(AGGBitmap::scaleBitmap(bitmap, 0, 4, false));
    AGGBitmap::m_imageScaler.reset();
    EXPECT_FALSE(AGGBitmap::scaleBitmap(bitmap, 4, 4, false));
}

// Rotation: (angle, expected width, expected height) on a 10 x 20 bitmap.
struct RotationCase {
    float angle;
    int width;
    int height;
};

class RotationTest : public ::testing::TestWithParam<RotationCase> {};

std::shared_ptr<AGGBitmap> numberedBitmap(int width, int height)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = bitmap->getPixels() + (static_cast<size_t>(y) * width + x) * 4;
            // Byte 0 holds x and byte 1 holds y, so each pixel of a rotated copy shows its source
            // position; the sizes used stay within a byte.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 200;
            p[3] = 255;
        }
    }
    return bitmap;
}

TEST_P(RotationTest, GivesTheRotatedSize)
{
    const RotationCase& c = GetParam();
    auto source = numberedBitmap(10, 20);
    auto rotated = source->getRotatedBitmap(c.angle, 0, 0);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->getWidth(), c.width);
    EXPECT_EQ(rotated->getHeight(), c.height);
    EXPECT_EQ(rotated->getBpp(), 4);
}

// 360 and 450 wrap to 0 and 90, and -90 gives the 270 size. The expected sizes fit 1 + 9 cos a +
// 19 sin a across and 1 + 9 sin a + 19 cos a down, rounded: at 30 degrees that is 18.3, giving 18,
// and 21.95, giving 22.
INSTANTIATE_TEST_SUITE_P(Angles, RotationTest,
                         ::testing::Values(RotationCase { 0, 10, 20 }, RotationCase { 360, 10, 20 },
                                           RotationCase { 90, 20, 10 }, RotationCase { 450, 20, 10 },
                                           RotationCase { -90, 20, 10 }, RotationCase { 180, 10, 20 },
                                           RotationCase { 270, 20, 10 }, RotationCase { 45, 21, 21 },
                                           RotationCase { 30, 18, 22 }));

TEST(AGGBitmapRotation, RightAnglesRearrangePixelsExactly)
{
    auto source = numberedBitmap(10, 20);
    auto at90 = source->getRotatedBitmap(90);
    auto at180 = source->getRotatedBitmap(180);
    auto at270 = source->getRotatedBitmap(270);
    ASSERT_TRUE(at90 && at180 && at270);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            // (x, y) of the 90-degree image is the source's (y, height - 1 - x).
            EXPECT_EQ(pixel(*at90, x, y), (std::vector<int> { y, 19 - x, 200, 255 }));
            // At 270 degrees, pixel (x, y) comes from the source's (9 - y, x).
            EXPECT_EQ(pixel(*at270, x, y), (std::vector<int> { 9 - y, x, 200, 255 }));
        }
    }
    // At 180 degrees, corner (0, 0) comes from the opposite corner (9, 19).
    EXPECT_EQ(pixel(*at180, 0, 0), (std::vector<int> { 9, 19, 200, 255 }));
    EXPECT_EQ(pixel(*at180, 9, 19), (std::vector<int> { 0, 0, 200, 255 }));
}

TEST(AGGBitmapRotation, OtherAnglesKeepTheCentreAndClearTheCorners)
{
    // 100 x 100 by 10 degrees: the exact size 115.8 would truncate to 115; the rotation's
    // own rounding (1 + 99 x (cos + sin), rounded) gives 116, which is kept.
    auto source = numberedBitmap(100, 100);
    auto rotated = source->getRotatedBitmap(10);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->getWidth(), 116);
    EXPECT_EQ(rotated->getHeight(), 116);
    // Corners outside the turned picture stay fully transparent zeros.
    EXPECT_EQ(pixel(*rotated, 0, 0), (std::vector<int> { 0, 0, 0, 0 }));
    // 58 is half of 116: the centre keeps the source's blue 200 and full opacity.
    const std::vector<int> centre = pixel(*rotated, 58, 58);
    EXPECT_EQ(centre[2], 200);
    EXPECT_EQ(centre[3], 255);
}

TEST(AGGBitmapRotation, RefusesWhatCannotBeRotated)
{
    AGGBitmap empty;
    // An empty bitmap and a NaN angle give no rotated copy.
    EXPECT_FALSE(empty.getRotatedBitmap(45));
    auto source = numberedBitmap(4, 4);
    EXPECT_FALSE(source->getRotatedBitmap(NAN));
    // 8192 x 8192 turned by 45 degrees would need 134 megapixels.
    auto large = std::make_shared<AGGBitmap>(8192, 8192, 4);
    ASSERT_NE(large->getPixels(), nullptr);
    // The 8192 x 8192 source itself is made (256 MiB); only its rotation is refused.
    EXPECT_FALSE(large->getRotatedBitmap(45));
}

} // namespace
