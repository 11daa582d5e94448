// The image file readers that work without the GUI toolkit: PNG through LodePNG, JPEG
// through libjpeg and SVG through the system's own engine. Files round-trip through the
// readers and through Qt; hostile bytes fail cleanly.

#include "canvas/AGGBitmap.h"
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/SvgFileReader.h"
#include "support/ImageTestFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <lodepng.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests the PNG, JPEG and SVG readers through their shared ImageFormatInterface. Decoded bytes are
// compared with pictures built here or with Qt's decode of the same file, and bad input,
// impossible sizes and bad save arguments must give a null result or false. Buffers the readers
// allocate are held in Pixels, which releases them with std::free. ReaderTest gives each test a
// temporary directory with write and read helpers, and HostileInputTest adds a table of codecs,
// each with a valid sample and a way to rewrite its declared size. Pixel buffers are four bytes
// per pixel in blue, green, red, alpha order, with rows packed back to back.
struct ReaderFreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<unsigned char, ReaderFreeDeleter>;

class ReaderTest : public ::testing::Test {
protected:
    // Runs before each test and recreates the directory that the previous test's TearDown removed.
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        m_dir = fs::temp_directory_path() / ("tesselin-readers-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // Returns the full path so callers can hand it straight to a reader. The stream's success is
    // not checked.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        // Copies the characters byte for byte, so text and binary files share one writer.
        return write(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    static std::vector<unsigned char> read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file; a missing file yields an empty vector.
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Set in SetUp and deleted with its contents in TearDown.
    fs::path m_dir;
};

// Blue, green, red, alpha pixels with distinct values and varying alpha.
std::vector<unsigned char> testPicture(int width, int height)
{
    // The size is computed in size_t so large sides cannot overflow int before the allocation.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are packed with no padding: pixel (x, y) starts at byte (y * width + x) * 4.
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // For pixel (1, 2): blue 23, green 67, red 200 - 10 - 10 = 180, alpha (37 + 22) % 256
            // = 59. Values that leave 0..255 wrap in the cast.
            p[0] = static_cast<unsigned char>(20 * x + 3);
            p[1] = static_cast<unsigned char>(30 * y + 7);
            p[2] = static_cast<unsigned char>(200 - 10 * x - 5 * y);
            p[3] = static_cast<unsigned char>((x * 37 + y * 11) % 256);
        }
    }
    return pixels;
}

// A QImage in ARGB32 holds the pixels in our byte order on a little-endian machine.
std::vector<unsigned char> bytesOf(const QImage& source)
{
    // Converting first means grey, indexed, mono and 64-bit images all come out as four bytes per
    // pixel.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::vector<unsigned char> out;
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* row = image.constScanLine(y);
        // Copies exactly width * 4 bytes per row, so any scan-line padding Qt keeps is not
        // included.
        out.insert(out.end(), row, row + image.width() * 4);
    }
    return out;
}

// Encodes into memory at quality 95, optionally as a progressive scan, and returns the encoded
// bytes.
std::vector<unsigned char> encodeWithQt(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    // EXPECT rather than ASSERT, because the function returns a value. A failed write is reported
    // and yields an empty vector.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return std::vector<unsigned char>(data.begin(), data.end());
}

int maxDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size()) {
        // 1000 is above any possible byte difference (at most 255), so a size mismatch fails every
        // tolerance used here.
        return 1000;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

std::vector<unsigned char> copyOf(const unsigned char* p, int width, int height)
{
    // Copies width * height * 4 bytes starting at p.
    return std::vector<unsigned char>(p, p + static_cast<std::size_t>(width) * height * 4);
}

// ---- PNG ----

TEST_F(ReaderTest, PngRoundTripIsOpaqueAndKeepsTheColours)
{
    PngFileReader png;
    const std::vector<unsigned char> picture = testPicture(7, 5);
    const std::string file = path("round.png");
    // Quality 0 and the format string are passed through; the file is still written as PNG.
    ASSERT_TRUE(png.saveToFile(file.c_str(), picture.data(), 7, 5, 0, "ignored"));

    std::vector<unsigned char> expected = picture;
    // The PNG written here is expected to come back fully opaque, so the expectation sets every
    // fourth byte, the alpha, to 255.
    for (std::size_t i = 3; i < expected.size(); i += 4) {
        expected[i] = 255;
    }
    int w = 0;
    int h = 0;
    Pixels fromFile(png.loadImageFromFile(file.c_str(), w, h, nullptr, 3, 3));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(w, 7); // the requested size is ignored
    EXPECT_EQ(h, 5);
    EXPECT_EQ(copyOf(fromFile.get(), w, h), expected);

    const std::vector<unsigned char> bytes = read(file);
    // Filling with 0xEE shows whether every byte of the caller's buffer was written.
    std::vector<unsigned char> target(7 * 5 * 4, 0xEE);
    w = h = 0;
    // With a caller buffer the reader must decode into it and return that same pointer.
    unsigned char* result = png.loadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()), w, h,
                                                    target.data(), -1, -1);
    EXPECT_EQ(result, target.data());
    EXPECT_EQ(target, expected);

    // Qt reads the file the same way.
    QImage qt(QString::fromStdString(file));
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(bytesOf(qt), expected);
    // The raster readers report no dimensions from getImageDimensions, even for a file they just
    // wrote.
    EXPECT_FALSE(png.getImageDimensions(file.c_str(), w, h));
}

TEST_F(ReaderTest, PngChannelOrderAndAlpha)
{
    const std::vector<unsigned char> rgba = { 10, 20, 30, 40 };
    std::vector<unsigned char> encoded;
    // lodepng::encode takes 8-bit RGBA by default, so the single pixel is red 10, green 20, blue
    // 30, alpha 40.
    ASSERT_EQ(lodepng::encode(encoded, rgba, 1, 1), 0u);
    PngFileReader png;
    int w = 0;
    int h = 0;
    Pixels pixels(png.loadImageFromMemory(encoded.data(), static_cast<int>(encoded.size()), w, h, nullptr, -1, -1));
    ASSERT_TRUE(pixels);
    // Red and blue swap places: RGBA 10, 20, 30, 40 comes back as 30, 20, 10, 40, blue first.
    EXPECT_EQ(copyOf(pixels.get(), 1, 1), (std::vector<unsigned char>{ 30, 20, 10, 40 }));
}

TEST_F(ReaderTest, PngFormatsWrittenByQtDecodeLikeQt)
{
    const QImage base = ImageTestFiles::gradientImage(9, 6);
    QImage withAlpha = base.convertToFormat(QImage::Format_ARGB32);
    // One fully transparent pixel and one partly transparent pixel exercise alpha handling.
    withAlpha.setPixelColor(2, 3, QColor(10, 20, 30, 0));
    withAlpha.setPixelColor(4, 1, QColor(200, 100, 50, 77));
    // The variants give Qt's writer different kinds of pixel format to store: 32-bit with and
    // without alpha, grey, palette, one-bit and 16-bit channels.
    const QImage variants[] = {
        base.convertToFormat(QImage::Format_RGB32),
        withAlpha,
        base.convertToFormat(QImage::Format_Grayscale8),
        base.convertToFormat(QImage::Format_Indexed8),
        base.convertToFormat(QImage::Format_Mono),
        withAlpha.convertToFormat(QImage::Format_RGBA64),
    };
    PngFileReader png;
    for (const QImage& variant : variants) {
        const std::vector<unsigned char> encoded = encodeWithQt(variant, "png");
        QImage decodedByQt;
        // Qt's own decode of the same bytes is the reference.
        ASSERT_TRUE(decodedByQt.loadFromData(encoded.data(), static_cast<int>(encoded.size()), "png"));
        int w = 0;
        int h = 0;
        Pixels pixels(png.loadImageFromMemory(encoded.data(), static_cast<int>(encoded.size()), w, h, nullptr, -1, -1));
        ASSERT_TRUE(pixels) << "format " << variant.format();
        ASSERT_EQ(w, 9);
        ASSERT_EQ(h, 6);
        // 16-bit channels are reduced by rounding in Qt and by truncation in LodePNG.
        EXPECT_LE(maxDifference(copyOf(pixels.get(), w, h), bytesOf(decodedByQt)), 1) << "format " << variant.format();
    }
}

// ---- JPEG ----

TEST_F(ReaderTest, JpegRoundTrip)
{
    JpgFileReader jpg;
    // Blue 0, green 0, red 255 in this byte order, so the picture is pure red.
    std::vector<unsigned char> red(16 * 16 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 0;
        red[i + 1] = 0;
        red[i + 2] = 255;
        red[i + 3] = 60; // alpha is not stored
    }
    const std::vector<unsigned char> before = red;
    const std::string file = path("red.jpg");
    ASSERT_TRUE(jpg.saveToFile(file.c_str(), red.data(), 16, 16, 90, "png"));
    EXPECT_EQ(red, before); // the caller's pixels stay as they were

    int w = 0;
    int h = 0;
    Pixels pixels(jpg.loadImageFromFile(file.c_str(), w, h, nullptr, 4, 4));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    // Lossy compression lets a flat red drift a few steps, but alpha must come back exactly 255.
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = pixels.get() + i * 4;
        EXPECT_LE(p[0], 3);
        EXPECT_LE(p[1], 3);
        EXPECT_GE(p[2], 250);
        ASSERT_EQ(p[3], 255);
    }
    QImage qt(QString::fromStdString(file));
    ASSERT_FALSE(qt.isNull());
    EXPECT_GE(qt.pixelColor(8, 8).red(), 250);
    // As with PNG, the JPEG reader reports no dimensions from getImageDimensions.
    EXPECT_FALSE(jpg.getImageDimensions(file.c_str(), w, h));

    // Quality decides the size; a smooth picture survives at full quality.
    std::vector<unsigned char> picture(40 * 24 * 4);
    // Blue follows the row, green the column and red eight times the row. For example, i = 41 is
    // row 1, column 1: blue 101, green 5, red 8. Alpha 0 checks that the stored picture comes back
    // opaque.
    for (int i = 0; i < 40 * 24; ++i) {
        picture[i * 4] = static_cast<unsigned char>(100 + (i / 40));
        picture[i * 4 + 1] = static_cast<unsigned char>(5 * (i % 40));
        picture[i * 4 + 2] = static_cast<unsigned char>(8 * (i / 40));
        picture[i * 4 + 3] = 0;
    }
    ASSERT_TRUE(jpg.saveToFile(path("q100.jpg").c_str(), picture.data(), 40, 24, 100, "jpg"));
    ASSERT_TRUE(jpg.saveToFile(path("q10.jpg").c_str(), picture.data(), 40, 24, 10, "jpg"));
    // A quality below zero must still produce a file.
    ASSERT_TRUE(jpg.saveToFile(path("q0.jpg").c_str(), picture.data(), 40, 24, -5, "jpg"));
    // A lower quality must give a smaller file for the same picture.
    EXPECT_LT(read(path("q10.jpg")).size(), read(path("q100.jpg")).size());
    const std::vector<unsigned char> bytes = read(path("q100.jpg"));
    std::vector<unsigned char> target(40 * 24 * 4);
    ASSERT_EQ(jpg.loadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()), w, h, target.data(), -1, -1),
              target.data());
    std::vector<unsigned char> opaque = picture;
    for (std::size_t i = 3; i < opaque.size(); i += 4) {
        opaque[i] = 255;
    }
    // At quality 100 the smooth gradient must stay within 6 steps per channel.
    EXPECT_LE(maxDifference(target, opaque), 6);
}

TEST_F(ReaderTest, JpegFilesWrittenByQtDecodeLikeQt)
{
    const QImage base = ImageTestFiles::gradientImage(33, 17);
    // Pairs a picture with whether Qt writes it as a progressive scan.
    struct Variant {
        QImage image;
        bool progressive;
    };
    const Variant variants[] = {
        { base, false },
        { base, true },
        { base.convertToFormat(QImage::Format_Grayscale8), false },
    };
    JpgFileReader jpg;
    for (const Variant& v : variants) {
        const std::vector<unsigned char> encoded = encodeWithQt(v.image, "jpg", v.progressive);
        QImage decodedByQt;
        ASSERT_TRUE(decodedByQt.loadFromData(encoded.data(), static_cast<int>(encoded.size()), "jpg"));
        int w = 0;
        int h = 0;
        Pixels pixels(jpg.loadImageFromMemory(encoded.data(), static_cast<int>(encoded.size()), w, h, nullptr, -1, -1));
        ASSERT_TRUE(pixels);
        ASSERT_EQ(w, 33);
        ASSERT_EQ(h, 17);
        // JPEG decoders may differ slightly in colour conversion and upsampling, so a difference
        // of 2 per channel is allowed.
        EXPECT_LE(maxDifference(copyOf(pixels.get(), w, h), bytesOf(decodedByQt)), 2)
            << "progressive " << v.progressive << " format " << v.image.format();
    }
}

// ---- hostile input ----

uint32_t crc32(const unsigned char* data, std::size_t length)
{
    // This is the bitwise form of the standard reflected CRC-32 (polynomial 0xEDB88320) that PNG
    // chunks carry. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, which
    // selects the polynomial without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBigEndian(std::vector<unsigned char>& bytes, std::size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        // Most significant byte first: value 0x0102 with count 2 writes 0x01 then 0x02.
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * (count - 1 - i)));
    }
}

// A valid PNG whose header (with a correct checksum) announces another size.
std::vector<unsigned char> pngWithSize(std::vector<unsigned char> png, uint32_t width, uint32_t height)
{
    // A PNG starts with an 8-byte signature, then the IHDR length and type. Width sits at offset
    // 16 and height at 20.
    putBigEndian(png, 16, width, 4);
    putBigEndian(png, 20, height, 4);
    // The chunk CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29. Recomputing it keeps the checksum from rejecting the file before its
    // size is examined.
    putBigEndian(png, 29, crc32(&png[12], 17), 4);
    return png;
}

// A valid JPEG whose frame header announces another size.
std::vector<unsigned char> jpegWithSize(std::vector<unsigned char> jpeg, uint16_t width, uint16_t height)
{
    // Starts past the two-byte start marker. i + 8 < size keeps the width field inside the buffer.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        // 0xC0 and 0xC2 are the baseline and progressive frame markers. After the two-byte segment
        // length and the one-byte precision come height at i + 5 and width at i + 7.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            putBigEndian(jpeg, i + 5, height, 2);
            putBigEndian(jpeg, i + 7, width, 2);
            break;
        }
    }
    return jpeg;
}

// Lets each hostile-input test run once per format. make returns a reader the caller owns, valid
// is a decodable sample, and withSize returns that sample with a rewritten declared size.
struct Codec {
    const char* name;
    std::function<ImageFormatInterface*()> make;
    std::vector<unsigned char> valid;
    std::function<std::vector<unsigned char>(uint32_t, uint32_t)> withSize;
};

class HostileInputTest : public ReaderTest {
protected:
    // The PNG and JPEG samples are written by the readers under test; the progressive sample comes
    // from Qt with progressive scan writing on.
    std::vector<Codec> codecs()
    {
        const std::vector<unsigned char> picture = testPicture(12, 10);
        PngFileReader png;
        JpgFileReader jpg;
        EXPECT_TRUE(png.saveToFile(path("valid.png").c_str(), picture.data(), 12, 10, 0, "png"));
        EXPECT_TRUE(jpg.saveToFile(path("valid.jpg").c_str(), picture.data(), 12, 10, 80, "jpg"));
        const std::vector<unsigned char> validPng = read(path("valid.png"));
        const std::vector<unsigned char> validJpg = read(path("valid.jpg"));
        return {
            { "png", [] { return new PngFileReader(); }, validPng,
              [validPng](uint32_t w, uint32_t h) { return pngWithSize(validPng, w, h); } },
            { "jpg", [] { return new JpgFileReader(); }, validJpg,
              [validJpg](uint32_t w, uint32_t h) {
                  // The casts keep only the low 16 bits, matching the JPEG size fields.
                  return jpegWithSize(validJpg, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
              } },
            { "progressive jpg", [] { return new JpgFileReader(); },
              encodeWithQt(ImageTestFiles::gradientImage(12, 10), "jpg", true),
              [this](uint32_t w, uint32_t h) {
                  // Re-encodes the same gradient each time the lambda is called. It captures this,
                  // so it must not outlive the fixture.
                  return jpegWithSize(encodeWithQt(ImageTestFiles::gradientImage(12, 10), "jpg", true),
                                      static_cast<uint16_t>(w), static_cast<uint16_t>(h));
              } },
        };
    }

    // Decodes from memory and (with fromFile) from a file; a result must have a size
    // within the limits.
    static void decodeBoth(ImageFormatInterface& reader, const std::vector<unsigned char>& bytes,
                           const std::string& file, const std::string& what, bool viaFile = true)
    {
        // The limit is 64 << 20 = 67,108,864 pixels. The product is taken in long long so a large
        // width times height cannot overflow int.
        const auto sane = [](int w, int h) { return w >= 1 && h >= 1 && static_cast<long long>(w) * h <= (64 << 20); };
        // Preset to -7 so a result reported with untouched sizes fails the check.
        int w = -7;
        int h = -7;
        // An empty input is passed as a null pointer with length 0.
        Pixels fromMemory(reader.loadImageFromMemory(bytes.empty() ? nullptr : bytes.data(),
                                                     static_cast<int>(bytes.size()), w, h, nullptr, -1, -1));
        if (fromMemory) {
            EXPECT_TRUE(sane(w, h)) << what;
        }
        if (!viaFile) {
            return;
        }
        {
            // trunc replaces the previous call's file, and the inner scope flushes and closes the
            // stream before the reader opens it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        w = h = -7;
        Pixels fromFile(reader.loadImageFromFile(file.c_str(), w, h, nullptr, -1, -1));
        if (fromFile) {
            EXPECT_TRUE(sane(w, h)) << what;
        }
    }
};

TEST_F(HostileInputTest, TruncatedFilesFailCleanly)
{
    for (const Codec& codec : codecs()) {
        std::unique_ptr<ImageFormatInterface> reader(codec.make());
        // Every prefix of the valid file is tried in memory; only every 16th length also goes
        // through a file, to limit disk writes.
        for (std::size_t length = 0; length < codec.valid.size(); ++length) {
            const std::vector<unsigned char> cut(codec.valid.begin(), codec.valid.begin() + length);
            decodeBoth(*reader, cut, path("cut"), std::string(codec.name) + " cut at " + std::to_string(length),
                       length % 16 == 0);
        }
        // Too short to hold a picture at all.
        int w = 0;
        int h = 0;
        // Twenty bytes cover little more than a header, so no picture may come back.
        const std::vector<unsigned char> start(codec.valid.begin(), codec.valid.begin() + 20);
        EXPECT_EQ(reader->loadImageFromMemory(start.data(), 20, w, h, nullptr, -1, -1), nullptr) << codec.name;
    }
}

// The PNG reader inflates no further than the rows of the largest picture its header could
// declare: image data that go on for 64 MiB of zeros past a small picture's rows, and a
// stream cut before its end, give nothing; the same picture with the rows it declares,
// made of blocks as small as zlib writes them, decodes.
TEST_F(HostileInputTest, PngImageDataPastTheirBoundOrCutShortGiveNothing)
{
    PngFileReader png;
    const std::vector<unsigned char> picture = ImageTestFiles::encode(ImageTestFiles::gradientImage(40, 30), "png");
    const std::vector<unsigned char> smallBlocks =
        ImageTestFiles::libPng(ImageTestFiles::gradientImage(40, 30), 6, 1, Z_HUFFMAN_ONLY, 1);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        bool decodes;
    } cases[] = {
        {"image data 64 MiB past the rows", ImageTestFiles::withImageData(picture, 64 << 20), false},
        {"image data one byte short of the rows", ImageTestFiles::withImageData(picture, -1), false},
        {"image data of small blocks", smallBlocks, true},
    };
    for (const auto& c : cases) {
        int w = 0;
        int h = 0;
        // Only the decode outcome and one known pixel are checked.
        const Pixels pixels(png.loadImageFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), w, h, nullptr, -1, -1));
        EXPECT_EQ(pixels != nullptr, c.decodes) << c.what;
        if (pixels) {
            // Pixel (3, 2) of the gradient, stored blue first: red 30, green 20, blue 100.
            const unsigned char* pixel = pixels.get() + (2 * 40 + 3) * 4;
            EXPECT_EQ(pixel[0], 100) << c.what;
            EXPECT_EQ(pixel[1], 20) << c.what;
            EXPECT_EQ(pixel[2], 30) << c.what;
        }
    }
}

TEST_F(HostileInputTest, CorruptedBytesFailCleanly)
{
    // The fixed seed makes every run corrupt the same bytes.
    std::mt19937 random(1234);
    for (const Codec& codec : codecs()) {
        std::unique_ptr<ImageFormatInterface> reader(codec.make());
        for (int round = 0; round < 300; ++round) {
            std::vector<unsigned char> bytes = codec.valid;
            // Each round overwrites between one and eight bytes, each at a random position with a
            // random value, which can equal the original.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
            }
            decodeBoth(*reader, bytes, path("corrupt"), std::string(codec.name) + " round " + std::to_string(round),
                       round % 16 == 0);
        }
        // 5000 random bytes that start with no valid signature at all.
        std::vector<unsigned char> garbage(5000);
        for (unsigned char& c : garbage) {
            c = static_cast<unsigned char>(random());
        }
        decodeBoth(*reader, garbage, path("garbage"), codec.name);
        int w = 0;
        int h = 0;
        // A negative length, a null buffer, a missing file, a directory and a null path must each
        // give no picture.
        EXPECT_EQ(reader->loadImageFromMemory(garbage.data(), -5, w, h, nullptr, -1, -1), nullptr);
        EXPECT_EQ(reader->loadImageFromMemory(nullptr, 100, w, h, nullptr, -1, -1), nullptr);
        EXPECT_EQ(reader->loadImageFromFile(path("does-not-exist").c_str(), w, h, nullptr, -1, -1), nullptr);
        EXPECT_EQ(reader->loadImageFromFile(m_dir.string().c_str(), w, h, nullptr, -1, -1), nullptr);
        EXPECT_EQ(reader->loadImageFromFile(nullptr, w, h, nullptr, -1, -1), nullptr);
    }
}

TEST_F(HostileInputTest, DeclaredSizesBeyondTheLimitsAreRefusedBeforeDecoding)
{
    struct Size {
        uint32_t width, height;
        bool allowed;
    };
    for (const Codec& codec : codecs()) {
        std::unique_ptr<ImageFormatInterface> reader(codec.make());
        // The extra sizes only fit in PNG's 32-bit fields; JPEG fields are 16 bits wide.
        const bool isPng = std::string(codec.name) == "png";
        // 60000 x 60000 is 3.6 billion pixels and 65535 x 2000 is about 131 million, both over the
        // 67,108,864-pixel limit. 2048 x 1024 is about 2 million and allowed.
        std::vector<Size> sizes = { { 0, 10, false }, { 12, 0, false }, { 60000, 60000, false },
                                    { 65535, 2000, false }, { 2048, 1024, true } };
        if (isPng) {
            sizes.push_back({ 100000, 100000, false });
            sizes.push_back({ 0xFFFFFFFFu, 0xFFFFFFFFu, false });
            // 1 x 80,000,000 has a legal width but exceeds the pixel limit through its height
            // alone.
            sizes.push_back({ 1, 80000000, false });
        }
        for (const Size& s : sizes) {
            const std::vector<unsigned char> bytes = codec.withSize(s.width, s.height);
            int w = 0;
            int h = 0;
            Pixels pixels(reader->loadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()), w, h, nullptr, -1, -1));
            // Refused sizes must give nothing. An allowed size may still fail, because the sample
            // holds data for only 12 x 10 pixels.
            if (!s.allowed) {
                EXPECT_FALSE(pixels) << codec.name << " " << s.width << " x " << s.height;
            } else if (pixels) {
                // Within the limits: the little data there is fills what it can.
                EXPECT_EQ(w, static_cast<int>(s.width)) << codec.name;
                EXPECT_EQ(h, static_cast<int>(s.height)) << codec.name;
            }
        }
    }
}

TEST_F(ReaderTest, SavingFailsCleanly)
{
    PngFileReader png;
    JpgFileReader jpg;
    const std::vector<unsigned char> picture = testPicture(4, 4);
    // A file inside directories that do not exist cannot be created.
    const std::string missingDir = path("no/such/dir/out");
    for (ImageFormatInterface* reader : { static_cast<ImageFormatInterface*>(&png), static_cast<ImageFormatInterface*>(&jpg) }) {
        EXPECT_FALSE(reader->saveToFile(missingDir.c_str(), picture.data(), 4, 4, 90, "png"));
        // A null pixel buffer, a zero width, a negative height and a null path must each fail.
        EXPECT_FALSE(reader->saveToFile(path("null").c_str(), nullptr, 4, 4, 90, "png"));
        EXPECT_FALSE(reader->saveToFile(path("empty").c_str(), picture.data(), 0, 4, 90, "png"));
        EXPECT_FALSE(reader->saveToFile(path("negative").c_str(), picture.data(), 4, -4, 90, "png"));
        EXPECT_FALSE(reader->saveToFile(nullptr, picture.data(), 4, 4, 90, "png"));
        // Refused arguments must not leave an empty file behind.
        EXPECT_FALSE(fs::exists(path("null")));
        EXPECT_FALSE(fs::exists(path("empty")));
    }
    // JPEG sides are 16-bit numbers.
    std::vector<unsigned char> wide(static_cast<std::size_t>(70000) * 4);
    // 70000 is above the 16-bit maximum of 65535, so JPEG refuses it while PNG's 32-bit width
    // accepts it.
    EXPECT_FALSE(jpg.saveToFile(path("wide.jpg").c_str(), wide.data(), 70000, 1, 90, "jpg"));
    EXPECT_TRUE(png.saveToFile(path("wide.png").c_str(), wide.data(), 70000, 1, 90, "png"));
}

// ---- the readers in the bitmap slots ----

TEST_F(ReaderTest, ReadersServeTheBitmapLoaders)
{
    using MapGenerator::AGGBitmap;
    // The processor slots are static and shared, so the previous readers are kept and restored at
    // the end.
    const auto savedPng = AGGBitmap::m_pngProcessor;
    const auto savedJpg = AGGBitmap::m_jpgProcessor;
    AGGBitmap::m_pngProcessor = std::make_shared<PngFileReader>();
    AGGBitmap::m_jpgProcessor = std::make_shared<JpgFileReader>();

    const std::vector<unsigned char> picture = testPicture(6, 3);
    // Builds a 6 x 3 bitmap from the test picture at four bytes per pixel.
    const std::shared_ptr<AGGBitmap> bitmap = AGGBitmap::getBitmapFromData(picture.data(), 6, 3, 4);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(AGGBitmap::saveBitmapToFile(path("tile.png"), bitmap.get(), "png", 100));
    EXPECT_TRUE(AGGBitmap::saveBitmapToFile(path("tile.jpg"), bitmap.get(), "jpg", 90));
    for (const char* name : { "tile.png", "tile.jpg" }) {
        const std::vector<unsigned char> bytes = read(path(name));
        const std::shared_ptr<AGGBitmap> loaded =
            AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "auto", nullptr);
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(loaded->getWidth(), 6);
        EXPECT_EQ(loaded->getHeight(), 3);
        // Byte 3 is the first pixel's alpha, which must come back opaque from both formats.
        EXPECT_EQ(loaded->getPixels()[3], 255);
    }

    AGGBitmap::m_pngProcessor = savedPng;
    AGGBitmap::m_jpgProcessor = savedJpg;
}

// ---- SVG ----

std::string svgDocument(const std::string& body, const std::string& attributes = "viewBox=\"0 0 24 24\"")
{
    // Wraps a body in an svg element; by default the viewBox gives a 24 x 24 natural size.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>";
}

TEST_F(ReaderTest, SvgRendersAtTheRequestedOrNaturalSize)
{
    // A red rectangle over the left half (12 of 24 units) and nothing over the right half.
    const std::string file = write("half.svg", svgDocument("<rect width=\"12\" height=\"24\" fill=\"red\"/>"));
    SvgFileReader svg;
    int w = 0;
    int h = 0;
    // With no size requested, the natural size comes from the viewBox.
    ASSERT_TRUE(svg.getImageDimensions(file.c_str(), w, h));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);

    // The 64 x 32 request stretches the drawing, so red covers x below 32.
    Pixels stretched(svg.loadImageFromFile(file.c_str(), w, h, nullptr, 64, 32));
    ASSERT_TRUE(stretched);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    const auto at = [&](const unsigned char* p, int x, int y) { return p + (y * w + x) * 4; };
    // Byte 2 is red in this order: (10, 20) lies in the red half, (50, 20) is transparent.
    EXPECT_EQ(at(stretched.get(), 10, 20)[2], 255);
    EXPECT_EQ(at(stretched.get(), 10, 20)[3], 255);
    EXPECT_EQ(at(stretched.get(), 50, 20)[3], 0);

    // A requested size of -1 or 0 on either side falls back to the natural 24 x 24.
    for (const auto& requested : { std::pair<int, int>{ -1, -1 }, { 0, 40 }, { 40, 0 } }) {
        Pixels natural(svg.loadImageFromFile(file.c_str(), w, h, nullptr, requested.first, requested.second));
        ASSERT_TRUE(natural);
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 24);
    }

    // Into a caller's buffer.
    std::vector<unsigned char> target(16 * 16 * 4, 0x55);
    // At 16 x 16 the red half ends at x = 8: on row 8, x = 2 is red and x = 14 is transparent.
    EXPECT_EQ(svg.loadImageFromFile(file.c_str(), w, h, target.data(), 16, 16), target.data());
    EXPECT_EQ(target[(8 * 16 + 2) * 4 + 2], 255);
    EXPECT_EQ(target[(8 * 16 + 14) * 4 + 3], 0);

    // An svg element with no size or viewBox gives no picture.
    EXPECT_EQ(svg.loadImageFromMemory(reinterpret_cast<const unsigned char*>("<svg/>"), 6, w, h, nullptr, -1, -1), nullptr);
    // The SVG reader cannot save.
    EXPECT_FALSE(svg.saveToFile(path("x.svg").c_str(), target.data(), 16, 16, 100, "svg"));
}

TEST_F(ReaderTest, SvgDocumentIsParsedOnceAndReloadedAfterAFailure)
{
    // A red square fills the whole 24 x 24 view.
    const std::string first = write("first.svg", svgDocument("<rect width=\"24\" height=\"24\" fill=\"red\"/>"));
    const std::string other = path("other.svg");
    SvgFileReader svg;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(svg.getImageDimensions(first.c_str(), w, h));
    // The file changes on disk; the reader keeps the document it parsed.
    write("first.svg", svgDocument("<rect width=\"24\" height=\"24\" fill=\"blue\"/>", "viewBox=\"0 0 48 48\""));
    // The reader keeps the document it parsed from this path: size 24 and red, not the rewritten
    // blue 48 x 48.
    Pixels pixels(svg.loadImageFromFile(first.c_str(), w, h, nullptr, -1, -1));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(pixels.get()[2], 255);

    // A failed load of another path forgets the document, so the first path opens again.
    write("other.svg", "not svg at all");
    // Both calls on the unparsable file must fail.
    EXPECT_FALSE(svg.getImageDimensions(other.c_str(), w, h));
    EXPECT_EQ(svg.loadImageFromFile(other.c_str(), w, h, nullptr, -1, -1), nullptr);
    // Parsing now reads the rewritten file: the new viewBox gives 48 and byte 0, blue, is 255.
    ASSERT_TRUE(svg.getImageDimensions(first.c_str(), w, h));
    EXPECT_EQ(w, 48);
    pixels.reset(svg.loadImageFromFile(first.c_str(), w, h, nullptr, 8, 8));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels.get()[0], 255); // blue now
}

TEST_F(ReaderTest, SvgDocumentsThatCanNotBeDrawnGiveNothing)
{
    SvgFileReader svg;
    int w = -3;
    int h = -3;
    // Coordinates of 1e300 make the document impossible to draw, even though its first shape is
    // ordinary.
    const std::string broken = write("broken.svg", svgDocument("<rect width=\"24\" height=\"24\" fill=\"red\"/>"
                                                               "<path d=\"M 0 0 L 1e300 1e300 L 0 3 Z\"/>"));
    EXPECT_EQ(svg.loadImageFromFile(broken.c_str(), w, h, nullptr, -1, -1), nullptr);
    std::vector<unsigned char> target(24 * 24 * 4, 0x77);
    EXPECT_EQ(svg.loadImageFromFile(broken.c_str(), w, h, target.data(), 24, 24), nullptr);
    // After the failure the caller's buffer, first filled with 0x77, holds only zero bytes.
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](unsigned char c) { return c == 0; }));
    // The size outputs stay at their preset -3.
    EXPECT_EQ(w, -3);
    EXPECT_EQ(h, -3);

    // Sizes that can not make a picture.
    const std::string tiny = write("tiny.svg", svgDocument("<rect width=\"1\" height=\"1\"/>", "viewBox=\"0 0 0.5 0.5\""));
    EXPECT_FALSE(svg.getImageDimensions(tiny.c_str(), w, h));
    EXPECT_EQ(svg.loadImageFromFile(tiny.c_str(), w, h, nullptr, -1, -1), nullptr);
    Pixels requested(svg.loadImageFromFile(tiny.c_str(), w, h, nullptr, 4, 4));
    EXPECT_TRUE(requested);

    // A 1e9 natural size and a 100000 x 100000 request (10 billion pixels) are refused, but an
    // explicit 10 x 10 render works.
    const std::string huge = write("huge.svg", svgDocument("<rect width=\"1\" height=\"1\"/>", "viewBox=\"0 0 1e9 1e9\""));
    EXPECT_FALSE(svg.getImageDimensions(huge.c_str(), w, h));
    EXPECT_EQ(svg.loadImageFromFile(huge.c_str(), w, h, nullptr, -1, -1), nullptr);
    EXPECT_EQ(svg.loadImageFromFile(huge.c_str(), w, h, nullptr, 100000, 100000), nullptr);
    requested.reset(svg.loadImageFromFile(huge.c_str(), w, h, nullptr, 10, 10));
    EXPECT_TRUE(requested);
    // A null path has no dimensions.
    EXPECT_FALSE(svg.getImageDimensions(nullptr, w, h));
}

} // namespace
