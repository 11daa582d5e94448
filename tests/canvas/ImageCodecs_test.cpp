/*
 * Tests three image components. QtImageProcessor decodes PNG and JPEG from files or memory into
 * 4-byte BGRA pixel buffers, refuses oversized headers and requests, and saves PNG and JPEG.
 * QtSVGProcessor reports a document's size, renders at that size or a requested one, recovers
 * after a broken document, and fails for memory loads and saving. SimpleImageScaler must sample
 * only from inside the source and stop on unusable sizes. When no target buffer is passed, the
 * returned pixels are owned by Buffer and released with std::free. Each fixture test runs inside a
 * GUI application with its own temporary directory.
 */
#include "canvas/QtImageProcessor.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/support/ImageTestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Releases buffers that the processors and the scaler allocate when given a null target, so such
// results must come from the malloc family.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

// BGRA bytes of one pixel of a buffer of the given width.
std::vector<int> pixelAt(const unsigned char* pixels, int width, int x, int y)
{
    // The byte offset is (y * width + x) * 4, computed in size_t. For example, width 3 at (2, 1)
    // gives (3 + 2) * 4 = 20.
    const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

class QtImageProcessorTest : public ::testing::Test {
protected:
    // Qt's image and SVG code needs the GUI application before first use, and every path below
    // lives in the temporary directory.
    void SetUp() override
    {
        ImageTestFiles::ensureGuiApplication();
        ASSERT_TRUE(dir.isValid());
    }
    // Files named here disappear with the fixture's QTemporaryDir at the end of each test.
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QtImageProcessor processor;
};

struct RequestCase {
    int requestedWidth;
    int requestedHeight;
    int expectedWidth;
    int expectedHeight;
};

class QtImageProcessorRequestTest : public QtImageProcessorTest,
                                    public ::testing::WithParamInterface<RequestCase> {};

// Each format is loaded once from a file and once from encoded bytes with the same request. The
// outputs start at -5 to prove that both loads write them.
TEST_P(QtImageProcessorRequestTest, FileAndMemoryLoadsHonourOnlyAFullRequest)
{
    const RequestCase& c = GetParam();
    const QImage source = ImageTestFiles::gradientImage(64, 64);
    for (const char* format : { "png", "jpg" }) {
        SCOPED_TRACE(format);
        const std::string file = ImageTestFiles::save(source, path(QString("a.") + format), format);
        int width = -5;
        int height = -5;
        Buffer fromFile(processor.loadImageFromFile(file.c_str(), width, height, nullptr,
                                                    c.requestedWidth, c.requestedHeight));
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);

        const std::vector<unsigned char> bytes = ImageTestFiles::encode(source, format);
        width = height = -5;
        Buffer fromMemory(processor.loadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                                        width, height, nullptr, c.requestedWidth,
                                                        c.requestedHeight));
        ASSERT_TRUE(fromMemory);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
    }
}

// The cases: -1,-1 keeps the natural 64x64. 32x32 is honoured. A single zero side falls back to
// 64x64. 100x20 is honoured even though it enlarges one side and shrinks the other.
INSTANTIATE_TEST_SUITE_P(Sizes, QtImageProcessorRequestTest,
                         ::testing::Values(RequestCase { -1, -1, 64, 64 },
                                           RequestCase { 32, 32, 32, 32 },
                                           RequestCase { 32, 0, 64, 64 },
                                           RequestCase { 0, 32, 64, 64 },
                                           RequestCase { 100, 20, 100, 20 }));

// Opaque red (255, 0, 0, 255) must come out as bytes 0, 0, 255, 255, and (10, 20, 30, 128) as 30,
// 20, 10, 128. The colour keeps its full value instead of being scaled by alpha (which would give
// about 15, 10, 5). The untouched transparent pixel is all zeros.
TEST_F(QtImageProcessorTest, PixelsComeAsUnpremultipliedBgraRows)
{
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(2, 1, qRgba(10, 20, 30, 128));
    const std::string file = ImageTestFiles::save(source, path("p.png"), "png");
    int width = 0;
    int height = 0;
    Buffer pixels(processor.loadImageFromFile(file.c_str(), width, height, nullptr, -1, -1));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    EXPECT_EQ(pixelAt(pixels.get(), 3, 0, 0), (std::vector<int> { 0, 0, 255, 255 }));
    EXPECT_EQ(pixelAt(pixels.get(), 3, 2, 1), (std::vector<int> { 30, 20, 10, 128 }));
    EXPECT_EQ(pixelAt(pixels.get(), 3, 1, 0), (std::vector<int> { 0, 0, 0, 0 }));
}

// Palette entries without alpha come out opaque: index 0 (0, 128, 255) gives 255, 128, 0, 255 and
// index 1 (yellow) gives 0, 255, 255, 255.
TEST_F(QtImageProcessorTest, PalettePngComesOpaqueInFourBytes)
{
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(0, 128, 255), qRgb(255, 255, 0) });
    indexed.fill(0);
    indexed.setPixel(1, 1, 1);
    const std::string file = ImageTestFiles::save(indexed, path("palette.png"), "png");
    int width = 0;
    int height = 0;
    Buffer pixels(processor.loadImageFromFile(file.c_str(), width, height, nullptr, -1, -1));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixelAt(pixels.get(), 4, 0, 0), (std::vector<int> { 255, 128, 0, 255 }));
    EXPECT_EQ(pixelAt(pixels.get(), 4, 1, 1), (std::vector<int> { 0, 255, 255, 255 }));
}

// The caller's buffer is pre-filled with 0xEE. The returned pointer must be that buffer, and the
// pixel QColor(1, 2, 3) must be written as 3, 2, 1, 255.
TEST_F(QtImageProcessorTest, FillsTheCallersBufferWhenGivenOne)
{
    const std::string file =
        ImageTestFiles::save(ImageTestFiles::filledImage(2, 2, QColor(1, 2, 3)), path("f.png"), "png");
    std::vector<unsigned char> target(2 * 2 * 4, 0xEE);
    int width = 0;
    int height = 0;
    unsigned char* result =
        processor.loadImageFromFile(file.c_str(), width, height, target.data(), -1, -1);
    EXPECT_EQ(result, target.data());
    EXPECT_EQ(pixelAt(target.data(), 2, 1, 1), (std::vector<int> { 3, 2, 1, 255 }));
}

// The outputs start at 7 and 9 and must survive every failure: text bytes named .png, a missing
// file, garbage in memory, a zero length, and a dimension query.
TEST_F(QtImageProcessorTest, FailuresLeaveOutputsAlone)
{
    const std::vector<unsigned char> garbage = { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g' };
    const std::string garbageFile = ImageTestFiles::writeBytes(path("garbage.png"), garbage);
    const std::string missing = path("missing.png").toStdString();
    int width = 7;
    int height = 9;
    EXPECT_EQ(processor.loadImageFromFile(garbageFile.c_str(), width, height, nullptr, -1, -1), nullptr);
    EXPECT_EQ(processor.loadImageFromFile(missing.c_str(), width, height, nullptr, -1, -1), nullptr);
    EXPECT_EQ(processor.loadImageFromMemory(garbage.data(), static_cast<int>(garbage.size()), width,
                                            height, nullptr, -1, -1),
              nullptr);
    EXPECT_EQ(processor.loadImageFromMemory(garbage.data(), 0, width, height, nullptr, -1, -1), nullptr);
    EXPECT_FALSE(processor.getImageDimensions(garbageFile.c_str(), width, height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
}

// Headers that announce gigantic pictures are refused before anything is decoded (under
// AddressSanitizer an attempt to allocate them would abort the test).
TEST_F(QtImageProcessorTest, HostileHeadersAreRefused)
{
    // Two PNG headers and one JPEG header announcing huge pictures. Each must be refused both from
    // memory and from a file written with the same bytes.
    const std::vector<std::vector<unsigned char>> hostile = {
        ImageTestFiles::pngHeader(100000, 100000),
        ImageTestFiles::pngHeader(0x7FFFFFFF, 1),
        ImageTestFiles::jpegHeader(65500, 65500),
    };
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        int width = 0;
        int height = 0;
        EXPECT_EQ(processor.loadImageFromMemory(hostile[i].data(), static_cast<int>(hostile[i].size()),
                                                width, height, nullptr, -1, -1),
                  nullptr);
        const std::string file =
            ImageTestFiles::writeBytes(path(QString("hostile%1.img").arg(i)), hostile[i]);
        EXPECT_EQ(processor.loadImageFromFile(file.c_str(), width, height, nullptr, -1, -1), nullptr);
    }
    // A sane picture asked for at a gigantic size is refused as well.
    const std::string file =
        ImageTestFiles::save(ImageTestFiles::filledImage(4, 4, Qt::red), path("small.png"), "png");
    int width = 0;
    int height = 0;
    // A valid 4x4 picture with a 100000x100000 request is refused like a hostile header.
    EXPECT_EQ(processor.loadImageFromFile(file.c_str(), width, height, nullptr, 100000, 100000),
              nullptr);
}

// The folder name contains non-ASCII characters, so saving and loading must take the UTF-8 bytes
// of the path as given.
TEST_F(QtImageProcessorTest, SavesPngAndJpegWithUtf8Paths)
{
    const QImage source = ImageTestFiles::gradientImage(2, 2);
    const QString folder = dir.filePath(QString::fromUtf8("Карта é"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const unsigned char* pixels = source.constBits();
    const std::string png = (folder + "/out.png").toUtf8().toStdString();
    const std::string jpg = (folder + "/out.jpg").toUtf8().toStdString();
    ASSERT_TRUE(processor.saveToFile(png.c_str(), pixels, 2, 2, 100, "png"));
    ASSERT_TRUE(processor.saveToFile(jpg.c_str(), pixels, 2, 2, 100, "jpg"));
    const std::vector<unsigned char> pngBytes = ImageTestFiles::readBytes(png);
    const std::vector<unsigned char> jpgBytes = ImageTestFiles::readBytes(jpg);
    ASSERT_GE(pngBytes.size(), 8u);
    ASSERT_GE(jpgBytes.size(), 2u);
    // The PNG signature has one byte before the letters PNG, hence the offset of 1. A JPEG file
    // begins with 0xFF 0xD8.
    EXPECT_EQ(std::memcmp(pngBytes.data() + 1, "PNG", 3), 0);
    EXPECT_EQ(jpgBytes[0], 0xFF);
    EXPECT_EQ(jpgBytes[1], 0xD8);

    int width = 0;
    int height = 0;
    Buffer back(processor.loadImageFromFile(png.c_str(), width, height, nullptr, -1, -1));
    ASSERT_TRUE(back);
    // The 16 bytes are 2 x 2 pixels of 4 bytes each, compared with the saved source bytes.
    EXPECT_EQ(std::memcmp(back.get(), pixels, 16), 0);
    // A null pixel pointer or a zero width must make the save fail.
    EXPECT_FALSE(processor.saveToFile(png.c_str(), nullptr, 2, 2, 100, "png"));
    EXPECT_FALSE(processor.saveToFile(png.c_str(), pixels, 0, 2, 100, "png"));
}

// Inherits the temporary directory and the GUI application set-up.
class QtSVGProcessorTest : public QtImageProcessorTest {
protected:
    QtSVGProcessor svg;
};

// A 20x10 red document first reports its size, then renders at that size with the centre pixel as
// 0, 0, 255, 255. It then renders into an 8x6 caller buffer, returning that buffer and reporting
// the new size.
TEST_F(QtSVGProcessorTest, ReportsTheDocumentSizeAndRendersAtTheRequestedSize)
{
    const std::string file = ImageTestFiles::writeSvg(path("s.svg"), 20, 10, "#ff0000");
    int width = 0;
    int height = 0;
    ASSERT_TRUE(svg.getImageDimensions(file.c_str(), width, height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);

    Buffer natural(svg.loadImageFromFile(file.c_str(), width, height, nullptr, -1, -1));
    ASSERT_TRUE(natural);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(pixelAt(natural.get(), 20, 10, 5), (std::vector<int> { 0, 0, 255, 255 }));

    std::vector<unsigned char> target(8 * 6 * 4, 0);
    EXPECT_EQ(svg.loadImageFromFile(file.c_str(), width, height, target.data(), 8, 6), target.data());
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(pixelAt(target.data(), 8, 7, 5), (std::vector<int> { 0, 0, 255, 255 }));
}

// A truncated document must fail without touching the outputs (still -3). The next load of a good
// blue 4x4 document must succeed, giving 255, 0, 0, 255 at its centre.
TEST_F(QtSVGProcessorTest, AFailedDocumentDoesNotSpoilTheNextRequest)
{
    const std::string good = ImageTestFiles::writeSvg(path("good.svg"), 4, 4, "blue");
    const std::string bad = ImageTestFiles::writeBytes(path("bad.svg"), { '<', 's', 'v' });
    int width = 0;
    int height = 0;
    ASSERT_TRUE(svg.getImageDimensions(good.c_str(), width, height));
    width = height = -3;
    EXPECT_FALSE(svg.getImageDimensions(bad.c_str(), width, height));
    EXPECT_EQ(width, -3);
    EXPECT_EQ(svg.loadImageFromFile(bad.c_str(), width, height, nullptr, -1, -1), nullptr);
    Buffer again(svg.loadImageFromFile(good.c_str(), width, height, nullptr, -1, -1));
    ASSERT_TRUE(again);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(pixelAt(again.get(), 4, 2, 2), (std::vector<int> { 255, 0, 0, 255 }));
}

// A document declared 1000000 units square is refused. The SVG processor's loadImageFromMemory and
// saveToFile both fail, and the failed save leaves no file behind.
TEST_F(QtSVGProcessorTest, GiganticDocumentsAndUnsupportedOperationsFail)
{
    const std::string huge = ImageTestFiles::writeSvg(path("huge.svg"), 1000000, 1000000, "red");
    int width = 0;
    int height = 0;
    EXPECT_EQ(svg.loadImageFromFile(huge.c_str(), width, height, nullptr, -1, -1), nullptr);
    const unsigned char bytes[8] = {};
    EXPECT_EQ(svg.loadImageFromMemory(bytes, 8, width, height, nullptr, -1, -1), nullptr);
    const std::string out = path("x.svg").toStdString();
    EXPECT_FALSE(svg.saveToFile(out.c_str(), bytes, 1, 1, 100, "png"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

// Scaler: each case gives a source row of 4-byte pixels whose first byte is the column
// index (and the row index in the second byte), and the source columns expected per
// target column of row 0.
struct ScaleCase {
    // Cast to ScalingMode without checking; the cases use 0, 1 and 7.
    int mode;
    int sourceWidth;
    int sourceHeight;
    int targetWidth;
    int targetHeight;
    // Expected source column for each target column of row 0. A shorter list checks only that many
    // leading columns.
    std::vector<int> expectedColumns;
};

class SimpleImageScalerTest : public ::testing::TestWithParam<ScaleCase> {};

// The first byte is x * 10 and the second y * 10, so a sampled pixel reveals its source
// coordinates: a first byte of 30 means column 3. The widths used stay small enough that x * 10
// fits in a byte.
std::vector<unsigned char> indexedSource(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(x * 10);
            p[1] = static_cast<unsigned char>(y * 10);
            p[2] = 7;
            p[3] = 255;
        }
    }
    return pixels;
}

TEST_P(SimpleImageScalerTest, SamplesTheExpectedColumnsInsideTheSource)
{
    const ScaleCase& c = GetParam();
    // Exactly-sized heap buffers let AddressSanitizer see any read past the source.
    std::vector<unsigned char> source = indexedSource(c.sourceWidth, c.sourceHeight);
    SimpleImageScaler scaler(static_cast<SimpleImageScaler::ScalingMode>(c.mode));
    Buffer out(scaler.scaleImage(source.data(), c.sourceWidth, c.sourceHeight, 4,
                                 c.sourceWidth * 4, c.targetWidth, c.targetHeight, nullptr));
    ASSERT_TRUE(out);
    // Bounded by both the target width and the list, so the 2000-wide case with list {0} checks
    // only column 0.
    for (int x = 0; x < c.targetWidth && x < static_cast<int>(c.expectedColumns.size()); ++x) {
        EXPECT_EQ(out.get()[x * 4], c.expectedColumns[x] * 10) << "column " << x;
        EXPECT_EQ(out.get()[x * 4 + 2], 7);
        EXPECT_EQ(out.get()[x * 4 + 3], 255);
    }
    // The last target row and column come from inside the source.
    const unsigned char* last =
        out.get() + (static_cast<size_t>(c.targetHeight) * c.targetWidth - 1) * 4;
    EXPECT_LE(last[0], (c.sourceWidth - 1) * 10);
    EXPECT_LE(last[1], (c.sourceHeight - 1) * 10);
}

// Traced cases: 4 columns to 2 picks columns 0 and 2. 2 columns to 4 repeats each column twice,
// giving 0, 0, 1, 1. Mode 7 is expected to sample the same columns as mode 1 does for 3x3 to 2x2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleImageScalerTest,
    ::testing::Values(ScaleCase { 0, 4, 1, 2, 1, { 0, 2 } },
                      ScaleCase { 0, 2, 1, 4, 1, { 0, 0, 1, 1 } },
                      // 1 x 1 stretched far: the rounded-up step would pass the source.
                      ScaleCase { 0, 1, 1, 3000, 2, std::vector<int>(3000, 0) },
                      ScaleCase { 0, 3, 2, 2000, 1500, { 0 } },
                      ScaleCase { 1, 3, 3, 2, 2, { 0, 1 } },
                      // One pixel wide or high: neighbours stay on the source.
                      ScaleCase { 1, 1, 1, 5, 5, { 0, 0, 0, 0, 0 } },
                      ScaleCase { 1, 1, 4, 3, 2, { 0, 0, 0 } },
                      ScaleCase { 1, 4, 1, 2, 3, { 0 } },
                      ScaleCase { 7, 3, 3, 2, 2, { 0, 1 } }));

// A 3x3 source with a 12-byte stride is scaled to 2x2. Each target pixel (x, y) must equal source
// pixel (x, y) byte for byte.
TEST(SimpleImageScaler, BilinearThreeToTwoReproducesSourcePixelsExactly)
{
    std::vector<unsigned char> source = indexedSource(3, 3);
    SimpleImageScaler scaler(SimpleImageScaler::BILINEAR);
    std::vector<unsigned char> target(2 * 2 * 4, 0);
    ASSERT_EQ(scaler.scaleImage(source.data(), 3, 3, 4, 12, 2, 2, target.data()), target.data());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(std::memcmp(&target[(y * 2 + x) * 4], &source[(y * 3 + x) * 4], 4), 0)
                << x << "," << y;
        }
    }
}

// The expected values step by 50 per target column, a quarter of the 200 gap, so column 1 gets 200
// * 0.25 = 50.
TEST(SimpleImageScaler, BilinearBlendsNeighbours)
{
    // 2 x 1 from 0 to 200 in the first byte, widened to 4: ratio 1/4.
    std::vector<unsigned char> source = { 0, 0, 0, 255, 200, 0, 0, 255 };
    SimpleImageScaler scaler(SimpleImageScaler::BILINEAR);
    Buffer out(scaler.scaleImage(source.data(), 2, 1, 4, 8, 4, 1, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out.get()[0], 0);
    EXPECT_EQ(out.get()[4], 50);
    EXPECT_EQ(out.get()[8], 100);
    EXPECT_EQ(out.get()[12], 150);
}

// In both modes, equal sizes return the source pointer itself and leave the target untouched
// (still 0xAB). A zero or negative target size, a 100000x100000 target, a zero-width source and a
// null source all return nullptr.
TEST(SimpleImageScaler, EqualSizesReturnTheSourceAndUnusableSizesNothing)
{
    std::vector<unsigned char> source = indexedSource(3, 2);
    std::vector<unsigned char> target(3 * 2 * 4, 0xAB);
    for (int mode : { 0, 1 }) {
        SimpleImageScaler scaler(static_cast<SimpleImageScaler::ScalingMode>(mode));
        // The source pointer is returned, not the target, so a caller that passes a target must
        // use the returned pointer.
        EXPECT_EQ(scaler.scaleImage(source.data(), 3, 2, 4, 12, 3, 2, target.data()), source.data());
        EXPECT_EQ(target[0], 0xAB);
        EXPECT_EQ(scaler.scaleImage(source.data(), 3, 2, 4, 12, 0, 2, nullptr), nullptr);
        EXPECT_EQ(scaler.scaleImage(source.data(), 3, 2, 4, 12, 5, -1, nullptr), nullptr);
        EXPECT_EQ(scaler.scaleImage(source.data(), 3, 2, 4, 12, 100000, 100000, nullptr), nullptr);
        EXPECT_EQ(scaler.scaleImage(source.data(), 0, 2, 4, 0, 4, 4, nullptr), nullptr);
        EXPECT_EQ(scaler.scaleImage(nullptr, 3, 2, 4, 12, 4, 4, nullptr), nullptr);
    }
}

} // namespace
