/*
 * Builds inputs for image tests. It makes Qt images, writes files to disk, and encodes bytes
 * through Qt, libjpeg, lodepng and libpng. It also edits PNG and JPEG bytes directly: it rewrites
 * frame headers, re-inflates or hand-writes the deflate data of a PNG, adds chunks, comments and
 * ICC profiles, and makes metadata text. appendBigEndian and crc32 feed appendPngChunk, which most
 * PNG builders use. PngParts splits a PNG around its image data so that withImageData and
 * withCodedBlocks can put in a new zlib stream, and StreamBits packs the deflate bits for
 * withCodedBlocks.
 */
#include "ImageTestFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <lodepng.h>
#include <png.h>

void ImageTestFiles::ensureGuiApplication()
{
    // Returns early when any application object exists, so repeated calls, or a program that made
    // its own, never create a second one.
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Qt keeps references to argc and argv for the application's whole life, so they are statics
    // rather than locals.
    static int argc = 1;
    static char name[] = "tesselin-canvas-tests";
    static char* argv[] = { name, nullptr };
    // Picks the offscreen platform only when the environment names none, so a caller's choice
    // stands and no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Held by a static that is complete only once the application is, so that it goes at
    // exit before the statics Qt makes while constructing it: the application's destructor
    // still uses them.
    static const std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

QImage ImageTestFiles::gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red steps by 10 per column and wraps through the mask, so x = 26 gives 260 & 255 =
            // 4; green does the same per row, blue is fixed at 100, and alpha is opaque.
            image.setPixel(x, y, qRgba((10 * x) & 255, (10 * y) & 255, 100, 255));
        }
    }
    return image;
}

QImage ImageTestFiles::filledImage(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

std::string ImageTestFiles::save(const QImage& image, const QString& path, const char* format,
                                 int quality)
{
    // Failure is reported as an empty string, success as the path in UTF-8, so callers can pass
    // the result straight on as a file name.
    if (!image.save(path, format, quality)) {
        return std::string();
    }
    return path.toUtf8().toStdString();
}

std::string ImageTestFiles::writeSvg(const QString& path, int width, int height,
                                     const QString& fillColour)
{
    // QString::arg replaces every occurrence of a marker, so %1 and %2 fill both the size
    // attributes and the viewBox, and the one rect covers the whole picture.
    const QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
        "viewBox=\"0 0 %1 %2\"><rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\"/>"
        "</svg>\n").arg(width).arg(height).arg(fillColour);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::string();
    }
    file.write(text.toUtf8());
    return path.toUtf8().toStdString();
}

std::string ImageTestFiles::writeBytes(const QString& path, const std::vector<unsigned char>& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::string();
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path.toUtf8().toStdString();
}

std::vector<unsigned char> ImageTestFiles::encode(const QImage& image, const char* format,
                                                  int quality)
{
    // Encodes in memory through a QBuffer over `bytes`, so no file is written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Bytes of a vector or a QByteArray, most significant first.
template <typename Bytes>
static void appendBigEndian(Bytes& out, uint32_t value, int bytes)
{
    // Writes the lowest `bytes` bytes of value, highest first: appendBigEndian(out, 0x0102, 2)
    // appends 0x01 then 0x02. Works for both std::vector<unsigned char> and QByteArray through
    // value_type.
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<typename Bytes::value_type>((value >> (8 * i)) & 0xFF));
    }
}

// The bitwise reflected CRC-32 that PNG chunks carry, one bit at a time with no table.
static uint32_t crc32(const unsigned char* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only for set bits, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

std::vector<unsigned char> ImageTestFiles::pngHeader(uint32_t width, uint32_t height)
{
    std::vector<unsigned char> out = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    std::vector<unsigned char> header;
    appendBigEndian(header, width, 4);
    appendBigEndian(header, height, 4);
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, no interlace
    appendPngChunk(out, "IHDR", header);
    // After the signature and header chunk come 64 zero bytes instead of further chunks, so only
    // the header is meaningful to a reader.
    out.insert(out.end(), 64, 0);
    return out;
}

std::vector<unsigned char> ImageTestFiles::jpegHeader(uint16_t width, uint16_t height)
{
    // A real picture whose frame header is rewritten: everything a decoder reads before
    // the pixels is valid.
    std::vector<unsigned char> out = encode(gradientImage(8, 8), "jpg", 90);
    // Starts after the two start-of-image bytes. The bound i + 8 keeps every write inside the
    // vector. In a baseline or progressive frame header the height sits at offsets 5 and 6 from
    // the marker and the width at 7 and 8, after the 2-byte length and the precision byte. Only
    // the first frame header is changed, and the bytes come back unchanged if none is found.
    for (size_t i = 2; i + 8 < out.size(); ++i) {
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out[i + 5] = static_cast<unsigned char>(height >> 8);
            out[i + 6] = static_cast<unsigned char>(height & 0xFF);
            out[i + 7] = static_cast<unsigned char>(width >> 8);
            out[i + 8] = static_cast<unsigned char>(width & 0xFF);
            break;
        }
    }
    return out;
}

std::vector<unsigned char> ImageTestFiles::arithmeticJpeg(const QImage& image, bool progressive)
{
    // RGB888 rows hold 3 bytes per pixel, matching input_components = 3, so each scanline can go
    // to libjpeg as it stands.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults resets every compression parameter, so quality, arithmetic coding and
    // progression have to be set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = TRUE;
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const; compression only reads the row.
        JSAMPROW row = const_cast<unsigned char*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then released with
    // free.
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The vector is taken by value, and the first baseline or progressive frame marker found after the
// start of image has its second byte replaced by `marker`; other bytes stay as they were.
std::vector<unsigned char> ImageTestFiles::withFrameMarker(std::vector<unsigned char> jpeg, unsigned char marker)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 1] = marker;
            break;
        }
    }
    return jpeg;
}

void ImageTestFiles::appendPngChunk(std::vector<unsigned char>& png, const char* type,
                                    const std::vector<unsigned char>& data)
{
    // The length field counts the data only, while the CRC covers type and data, which is why
    // chunkStart is taken after the length is written. Exactly four characters of `type` are read.
    appendBigEndian(png, static_cast<uint32_t>(data.size()), 4);
    const size_t chunkStart = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian(png, crc32(png.data() + chunkStart, png.size() - chunkStart), 4);
}

std::vector<unsigned char> ImageTestFiles::lodePng(const QImage& image, unsigned colourType, unsigned bitDepth,
                                                   bool interlaced)
{
    // lodepng's raw input is 8-bit RGBA by default, so the pixels are converted to RGBA8888 and
    // copied row by row without padding.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        pixels.insert(pixels.end(), row, row + 4 * rgba.width());
    }
    lodepng::State state;
    // With auto_convert off, lodepng writes the colour type and bit depth given instead of
    // choosing its own.
    state.encoder.auto_convert = 0;
    state.info_png.interlace_method = interlaced ? 1 : 0;
    state.info_png.color.colortype = static_cast<LodePNGColorType>(colourType);
    state.info_png.color.bitdepth = bitDepth;
    // Colour type 3 is indexed colour: each distinct RGBA value is added to the palette once, in
    // the order first seen.
    if (colourType == 3) {
        std::vector<QRgb> colours;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const QRgb colour = qRgba(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
                colours.push_back(colour);
                lodepng_palette_add(&state.info_png.color, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
            }
        }
    }
    std::vector<unsigned char> out;
    // Any nonzero lodepng error code becomes an empty vector.
    if (lodepng::encode(out, pixels, static_cast<unsigned>(rgba.width()), static_cast<unsigned>(rgba.height()),
                        state)
        != 0) {
        return {};
    }
    return out;
}

namespace {

// libpng's write callback; the io pointer is the vector set through png_set_write_fn, and each
// block libpng produces is appended to it.
void appendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered on this side, so a flush has nothing to do.
void flushNothing(png_structp) { }

} // namespace

std::vector<unsigned char> ImageTestFiles::libPng(const QImage& image, int level, int memLevel, int strategy,
                                                  int flushRows)
{
    const bool alpha = image.hasAlphaChannel();
    // The pixel layout is chosen to match the colour type declared in the header below, RGBA with
    // alpha and RGB without.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports an error by a jump back here across its own frames only.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, flushNothing);
    // Level, memory level and strategy go through libpng to zlib, so a test can reproduce a
    // particular deflate stream.
    png_set_compression_level(png, level);
    png_set_compression_mem_level(png, memLevel);
    png_set_compression_strategy(png, strategy);
    // A positive flushRows makes libpng flush the compressor every flushRows rows; zero or less
    // leaves libpng's default.
    if (flushRows > 0) {
        png_set_flush(png, flushRows);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height(); ++y) {
        // Each QImage scanline starts with width times 3 or 4 bytes of pixels, which is what
        // libpng reads for one row.
        png_write_row(png, pixels.constScanLine(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// A PNG cut around its image data, and the rows they inflate to.
struct PngParts {
    // The signature and every chunk before the first image data chunk.
    std::vector<unsigned char> before;
    // Every other chunk after the first image data chunk, end chunk included.
    std::vector<unsigned char> after;
    // The inflated contents of all image data chunks, joined in file order.
    QByteArray rows;

    explicit PngParts(const std::vector<unsigned char>& png)
        : before(png.begin(), png.begin() + 8)
    {
        QByteArray compressed;
        // Each chunk needs at least 12 bytes for length, type and CRC. The big-endian length
        // counts only the data, so a chunk of 13 data bytes spans 25 bytes.
        for (size_t offset = 8; offset + 12 <= png.size();) {
            const size_t length = size_t(png[offset]) << 24 | size_t(png[offset + 1]) << 16
                | size_t(png[offset + 2]) << 8 | size_t(png[offset + 3]);
            const auto chunk = png.begin() + static_cast<long>(offset);
            const auto end = chunk + static_cast<long>(length + 12);
            if (std::equal(chunk + 4, chunk + 8, "IDAT")) {
                compressed.append(reinterpret_cast<const char*>(&*(chunk + 8)), static_cast<int>(length));
            } else if (compressed.isEmpty()) {
                before.insert(before.end(), chunk, end);
            } else {
                after.insert(after.end(), chunk, end);
            }
            offset += length + 12;
        }
        // qUncompress wants the inflated size first, as a hint: 64 KB, grown as needed.
        rows = qUncompress(QByteArray("\0\x01\0\0", 4) + compressed);
    }

    // The PNG with the zlib stream as its image data, in one chunk.
    std::vector<unsigned char> with(const std::vector<unsigned char>& stream) const
    {
        // All the original image data chunks are replaced by one chunk holding `stream`.
        std::vector<unsigned char> out = before;
        ImageTestFiles::appendPngChunk(out, "IDAT", stream);
        out.insert(out.end(), after.begin(), after.end());
        return out;
    }
};

// Bits in the order of a deflate stream: values from their lowest bit.
class StreamBits {
public:
    explicit StreamBits(std::vector<unsigned char>& out)
        : m_out(out)
    {
    }
    // Packs the lowest `count` bits of value, lowest first, each into the next free bit of the
    // current byte from bit 0 up, so put(2, 2) puts a 0 and then a 1.
    void put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_byte = static_cast<unsigned char>(m_byte | ((value >> i) & 1u) << m_count);
            if (++m_count == 8) {
                flush();
            }
        }
    }
    // Pads to the next byte with zeros.
    void flush()
    {
        // Only a partly filled byte is written, and its unused high bits stay zero.
        if (m_count > 0) {
            m_out.push_back(m_byte);
        }
        m_byte = 0;
        m_count = 0;
    }

private:
    std::vector<unsigned char>& m_out;
    unsigned char m_byte = 0;
    int m_count = 0;
};

} // namespace

std::vector<unsigned char> ImageTestFiles::withImageData(const std::vector<unsigned char>& png, int change)
{
    const PngParts parts(png);
    QByteArray rows = parts.rows;
    if (change < 0) {
        // A negative change drops that many bytes from the end of the inflated rows, and a
        // positive one appends zero bytes: -3 removes three and 5 adds five.
        rows.chop(-change);
    } else {
        rows.append(QByteArray(change, '\0'));
    }
    // Recompressed at level 9, with mid(4) dropping qCompress's size prefix to leave a bare zlib
    // stream.
    const QByteArray stream = qCompress(rows, 9).mid(4);
    return parts.with(std::vector<unsigned char>(stream.begin(), stream.end()));
}

std::vector<unsigned char> ImageTestFiles::withCodedBlocks(const std::vector<unsigned char>& png, int count,
                                                           EmptyBlock shape, Rows rowsAs)
{
    const PngParts parts(png);
    // Writes `count` empty, non-final blocks with codes of their own, then the rows, then their
    // Adler-32, all as one zlib stream with the header 0x78 0x01.
    std::vector<unsigned char> stream = {0x78, 0x01};
    StreamBits bits(stream);
    // A code's bits go highest first.
    const auto putCode = [&bits](uint32_t code, int length) {
        // Huffman codes are packed from their highest bit, unlike other values, so each bit goes
        // in on its own: putCode(2, 2) puts a 1 and then a 0.
        for (int bit = length - 1; bit >= 0; --bit) {
            bits.put(code >> bit, 1);
        }
    };
    // The shape test in both loop conditions lets only one of the two block loops run.
    for (int block = 0; block < count && shape == EmptyBlock::ALL_CODES; ++block) {
        bits.put(0, 1); // not the last
        bits.put(2, 2); // with codes of its own
        // The counts are stored less their minimums of 257, 1 and 4, so 29, 29 and 15 mean 286, 30
        // and 19.
        bits.put(29, 5); // 286 literal and length codes
        bits.put(29, 5); // 30 distance codes
        bits.put(15, 4); // all 19 code length codes given
        // Lengths 4, 5, 8 and 9 have codes of two bits, 0 to 3 in that order.
        static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (const int length : ORDER) {
            // Four code length codes of 2 bits each make a complete code. Canonical order gives
            // lengths 4, 5, 8 and 9 the codes 0, 1, 2 and 3, which is the order putLength uses.
            bits.put(length == 4 || length == 5 || length == 8 || length == 9 ? 2 : 0, 3);
        }
        const auto putLength = [&putCode](int length) { putCode(length == 4 ? 0 : length == 5 ? 1 : length == 8 ? 2 : 3, 2); };
        // A complete code: 226 literals of 8 bits and 60 of 9, then 2 distances of 4
        // bits and 28 of 5.
        for (int symbol = 0; symbol < 286; ++symbol) {
            // Complete because 226 / 256 + 60 / 512 = 1, and for the distances 2 / 16 + 28 / 32 =
            // 1.
            putLength(symbol < 226 ? 8 : 9);
        }
        for (int symbol = 0; symbol < 30; ++symbol) {
            putLength(symbol < 2 ? 4 : 5);
        }
        // The end of block is the 31st code of 9 bits, which follow the last 8-bit one.
        putCode((226 << 1) + 30, 9);
    }
    for (int block = 0; block < count && shape != EmptyBlock::ALL_CODES; ++block) {
        bits.put(0, 1); // not the last
        bits.put(2, 2); // with codes of its own
        // Stored counts of zero mean the minimums, 257 literal and length codes and 1 distance
        // code.
        bits.put(0, 5); // 257 literal and length codes
        bits.put(0, 5); // 1 distance code
        // The code of the code lengths, given in the order 16, 17, 18, 0, 8, 7, 9, 6, 10,
        // 5, 11, 4, 12, 3, 13, 2, 14, 1: two codes of one bit, for a run of zeros (18)
        // and for the one length the block's codes have. Length 8 comes fifth; zlib builds
        // a literal code of one length only when it is a single bit, and 1 comes last.
        const bool fewest = shape == EmptyBlock::FEWEST_BITS;
        // Five code length codes reach symbol 8 as the fifth entry, and eighteen reach symbol 1 as
        // the last. Index 2 is symbol 18 in both cases, and given - 1 is the one length the block
        // uses.
        const int given = fewest ? 5 : 18;
        // The count of code length codes is stored less its minimum of 4.
        bits.put(static_cast<uint32_t>(given - 4), 4);
        for (int i = 0; i < given; ++i) {
            bits.put(i == 2 || i == given - 1 ? 1 : 0, 3);
        }
        // Of two codes of one bit the smaller symbol has code 0: the length, then 18.
        putCode(1, 1); // literals 0 to 137: none
        // A run of zeros with 7 extra bits covers 11 plus the value, so 127 covers literals 0 to
        // 137 and 107 covers 138 to 255: 256 zeros in all.
        bits.put(138 - 11, 7);
        putCode(1, 1); // 138 to 255: none
        bits.put(118 - 11, 7);
        // With 256 zero lengths, one for the end of block and one for the single distance, the 257
        // + 1 lengths are all given.
        putCode(0, 1); // the end of block: the length
        putCode(0, 1); // the one distance: the length
        // The end of block is the only literal or length symbol with a nonzero length, so its code
        // is 0 with that length.
        putCode(0, fewest ? 8 : 1); // the end of block, the only literal code
    }
    const QByteArray& rows = parts.rows;
    if (rowsAs == Rows::COMPRESSED) {
        // An empty stored block brings the stream to a byte, where zlib's blocks follow.
        bits.put(0, 3);
        bits.flush();
        stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
        // mid(4 + 2) removes qCompress's size prefix and the zlib header, and the last four bytes,
        // zlib's own Adler-32, are left out because one is appended below. zlib's last block is
        // marked final.
        const QByteArray deflated = qCompress(rows, 9).mid(4 + 2);
        stream.insert(stream.end(), deflated.begin(), deflated.end() - 4);
    }
    // The rows in stored blocks of at most 65,535 bytes, the last one marked.
    for (int start = 0; rowsAs == Rows::STORED && (start == 0 || start < rows.size()); start += 65535) {
        const int length = std::min(65535, rows.size() - start);
        bits.put(start + length >= rows.size() ? 1 : 0, 1);
        // Block type 00 is stored, and stored data must begin on a byte, hence the flush before
        // LEN.
        bits.put(0, 2);
        bits.flush();
        // LEN and its ones' complement NLEN are written least significant byte first.
        for (const uint32_t value : {uint32_t(length), uint32_t(~length & 0xFFFF)}) {
            stream.push_back(static_cast<unsigned char>(value & 0xFF));
            stream.push_back(static_cast<unsigned char>(value >> 8));
        }
        stream.insert(stream.end(), rows.begin() + start, rows.begin() + start + length);
    }
    // Adler-32 of the inflated rows: a byte sum starting at 1 and a sum of those sums, both taken
    // modulo 65521, stored big-endian with the sum of sums high.
    uint32_t sum = 1;
    uint32_t sumOfSums = 0;
    for (const char byte : rows) {
        sum = (sum + static_cast<unsigned char>(byte)) % 65521;
        sumOfSums = (sumOfSums + sum) % 65521;
    }
    appendBigEndian(stream, sumOfSums << 16 | sum, 4);
    return parts.with(stream);
}

int ImageTestFiles::emptyBlocksIn(std::size_t bytes, std::size_t room)
{
    // Counts how many whole empty blocks of the shape zlib reads fit in the bytes left after
    // `room`; the division in bits rounds down.
    return static_cast<int>((bytes - room) * 8 / static_cast<std::size_t>(emptyBlockBits(EmptyBlock::FEWEST_BITS_ZLIB_READS)));
}

std::vector<unsigned char> ImageTestFiles::withChunksBeforeImageData(
    const std::vector<unsigned char>& png, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks)
{
    // The signature and the header chunk come first.
    std::vector<unsigned char> out(png.begin(), png.begin() + 8 + 25);
    for (const auto& chunk : chunks) {
        appendPngChunk(out, chunk.first.c_str(), chunk.second);
    }
    out.insert(out.end(), png.begin() + 8 + 25, png.end());
    return out;
}

std::vector<unsigned char> ImageTestFiles::compressedChunkData(const std::string& type, const std::string& keyword,
                                                               const QByteArray& text)
{
    // Chunk data is the keyword and a NUL, then the compression fields, then the zlib stream
    // without qCompress's size prefix.
    std::vector<unsigned char> data(keyword.begin(), keyword.end());
    data.push_back(0);
    if (type == "iTXt") {
        // For the other types, such as zTXt and iCCP, the only field is the method byte 0.
        data.insert(data.end(), {1, 0, 0, 0}); // compressed, deflate, no language, no translation
    } else {
        data.push_back(0); // deflate
    }
    const QByteArray stream = qCompress(text, -1).mid(4);
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

namespace {

// A profile of the class, colour space and connection space given, with its tags; offsets
// and sizes are filled in, each tag starting on four bytes.
QByteArray iccProfile(const char* profileClass, const char* connection, const std::vector<std::pair<std::string, QByteArray>>& tags)
{
    QByteArray table;
    QByteArray data;
    // The header is 128 bytes, then a 4-byte tag count and 12 bytes per table entry, so with 8
    // tags the data starts at 128 + 4 + 96 = 228.
    const int start = 128 + 4 + 12 * static_cast<int>(tags.size());
    for (const auto& tag : tags) {
        // Each tag starts on a multiple of four from the start of the profile. Offsets are taken
        // from there after the padding, and the last tag is not padded.
        while (data.size() % 4 != 0) {
            data.append('\0');
        }
        table.append(tag.first.c_str(), 4);
        appendBigEndian(table, static_cast<uint32_t>(start + data.size()), 4);
        appendBigEndian(table, static_cast<uint32_t>(tag.second.size()), 4);
        data.append(tag.second);
    }
    QByteArray header;
    // The profile's total size comes first. The header fields add up to 4 + 4 + 4 + 4 + 4 + 4 + 12
    // + 4 + 24 + 4 + 12 + 4 + 44 = 128 bytes.
    appendBigEndian(header, static_cast<uint32_t>(start + data.size()), 4);
    header.append("lcms", 4);
    header.append("\x02\x10\0\0", 4); // version 2.1
    header.append(profileClass, 4);
    header.append("RGB ", 4);
    header.append(connection, 4);
    header.append(12, '\0'); // date
    header.append("acsp", 4);
    header.append(24, '\0'); // platform, flags, maker, model, attributes
    appendBigEndian(header, 0, 4); // perceptual intent
    for (const uint32_t value : {63190u, 65536u, 54061u}) { // D50
        appendBigEndian(header, value, 4);
    }
    header.append("lcms", 4);
    header.append(44, '\0'); // identifier, reserved
    appendBigEndian(header, static_cast<uint32_t>(tags.size()), 4);
    return header + table + data;
}

QByteArray xyzTag(uint32_t x, uint32_t y, uint32_t z)
{
    // The type signature and 4 reserved bytes, then three s15Fixed16 values, where 65536 stands
    // for 1.0.
    QByteArray tag("XYZ \0\0\0\0", 8);
    for (const uint32_t value : {x, y, z}) {
        appendBigEndian(tag, value, 4);
    }
    return tag;
}

QByteArray descriptionTag(const char* text)
{
    QByteArray tag("desc\0\0\0\0", 8);
    // The ASCII count includes the terminating NUL, so the text's NUL is copied into the tag.
    const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
    appendBigEndian(tag, length, 4);
    tag.append(text, static_cast<int>(length));
    tag.append(12 + 67, '\0'); // no Unicode or ScriptCode description
    return tag;
}

// A lut16Type table from `inputs` channels to `outputs`: identity curves before and after
// a grid of `grid` points a side, whose values vary smoothly, as measured colours do.
QByteArray lut16(int inputs, int outputs, int grid)
{
    QByteArray tag("mft2\0\0\0\0", 8);
    tag.append(static_cast<char>(inputs));
    tag.append(static_cast<char>(outputs));
    tag.append(static_cast<char>(grid));
    tag.append('\0');
    for (int i = 0; i < 9; ++i) { // identity matrix
        // i % 4 == 0 holds for 0, 4 and 8, the diagonal of a 3 x 3 matrix in row order, so the
        // matrix is the identity in s15Fixed16.
        appendBigEndian(tag, i % 4 == 0 ? 65536u : 0u, 4);
    }
    appendBigEndian(tag, 256, 2);
    appendBigEndian(tag, 256, 2);
    for (int channel = 0; channel < inputs; ++channel) {
        for (int i = 0; i < 256; ++i) {
            // Identity input curve of 256 entries: i * 257 maps 0 to 0 and 255 to 65535.
            appendBigEndian(tag, static_cast<uint32_t>(i * 257), 2);
        }
    }
    // The grid holds grid^inputs points, so a grid of 17 with 3 inputs gives 4913 points of
    // `outputs` 16-bit values each.
    int points = 1;
    for (int i = 0; i < inputs; ++i) {
        points *= grid;
    }
    // A linear congruential generator with a fixed seed, so the table is the same every run. noise
    // >> 24 adds 0 to 255 to each value.
    uint32_t noise = 7;
    for (int point = 0; point < points; ++point) {
        for (int channel = 0; channel < outputs; ++channel) {
            noise = noise * 1103515245u + 12345u;
            // The grid coordinates of the point, with a changing fastest.
            const int a = point % grid;
            const int b = point / grid % grid;
            const int c = point / grid / grid;
            const double value = 20000 + 9000 * std::sin(0.11 * a + 0.7 * channel) + 7000 * std::cos(0.09 * b)
                + 5000 * std::sin(0.13 * c + channel) + static_cast<int>(noise >> 24);
            appendBigEndian(tag, static_cast<uint32_t>(value), 2);
        }
    }
    for (int channel = 0; channel < outputs; ++channel) {
        for (int i = 0; i < 256; ++i) {
            appendBigEndian(tag, static_cast<uint32_t>(i * 257), 2);
        }
    }
    return tag;
}

} // namespace

QByteArray ImageTestFiles::displayProfile(int curvePoints)
{
    QByteArray curve("curv\0\0\0\0", 8);
    // A curv tag with `curvePoints` samples of x^2.2 scaled to 65535: three points give 0, about
    // 14262 and 65535. The same curve is used for all three channels.
    appendBigEndian(curve, static_cast<uint32_t>(curvePoints), 4);
    for (int i = 0; i < curvePoints; ++i) {
        appendBigEndian(curve, static_cast<uint32_t>(65535.0 * std::pow(i / double(curvePoints - 1), 2.2)), 2);
    }
    return iccProfile("mntr", "XYZ ",
                      {{"desc", descriptionTag("Test display")},
                       {"wtpt", xyzTag(63190, 65536, 54061)},
                       {"rXYZ", xyzTag(28578, 14581, 898)},
                       {"gXYZ", xyzTag(25238, 47055, 6399)},
                       {"bXYZ", xyzTag(9369, 3900, 46718)},
                       {"rTRC", curve},
                       {"gTRC", curve},
                       {"bTRC", curve}});
}

QByteArray ImageTestFiles::printerProfile(int gridPoints)
{
    // Each lut holds 3 x gridPoints^3 16-bit grid values, so the profile grows with the cube of
    // gridPoints. All three intents in each direction share one table.
    const QByteArray toLab = lut16(3, 3, gridPoints);
    const QByteArray fromLab = lut16(3, 3, gridPoints);
    return iccProfile("prtr", "Lab ",
                      {{"desc", descriptionTag("Test printer")},
                       {"wtpt", xyzTag(63190, 65536, 54061)},
                       {"A2B0", toLab},
                       {"A2B1", toLab},
                       {"A2B2", toLab},
                       {"B2A0", fromLab},
                       {"B2A1", fromLab},
                       {"B2A2", fromLab},
                       {"gamt", lut16(3, 1, gridPoints)}});
}

QByteArray ImageTestFiles::paddedDisplayProfile(int size)
{
    QByteArray profile = displayProfile();
    // Zero bytes bring the profile up to `size`, and the size field in the first four bytes is
    // rewritten to match.
    profile.append(size - profile.size(), '\0');
    // The profile's size comes first.
    for (int i = 0; i < 4; ++i) {
        // Big-endian: a size of 0x00012345 gives the bytes 00 01 23 45.
        profile[i] = static_cast<char>(size >> (24 - 8 * i));
    }
    return profile;
}

std::vector<unsigned char> ImageTestFiles::withColourProfiles(const std::vector<unsigned char>& png, int count,
                                                              int size)
{
    std::pair<std::string, std::vector<unsigned char>> chunk = {
        "iCCP", compressedChunkData("iCCP", "ICC profile", paddedDisplayProfile(size))};
    // `count` identical iCCP chunks, each holding the padded profile compressed, go between the
    // header chunk and the rest of the file.
    return withChunksBeforeImageData(png, std::vector<decltype(chunk)>(static_cast<size_t>(count), chunk));
}

QByteArray ImageTestFiles::rawProfileText(const char* name, int bytes)
{
    // Exif starts with its byte order; the rest stands for its entries and thumbnail.
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08", 14);
    // A fixed-seed generator with about one byte in seven nonzero, so the payload is the same
    // every run and compresses without being all zeros. The loop stops at `bytes`, so the payload
    // is never shorter than its 14-byte start.
    uint32_t state = 99;
    while (exif.size() < bytes) {
        state = state * 1103515245u + 12345u;
        exif.append(static_cast<char>(state % 7 == 0 ? state >> 24 : 0));
    }
    // The layout is a newline, the name, the byte count right-justified in 8 columns, then the
    // payload in hex. bytes = 100 gives "     100" and 200 hex digits on lines of 72, 72 and 56.
    QByteArray text = "\n" + QByteArray(name) + "\n" + QByteArray::number(bytes).rightJustified(8, ' ') + "\n";
    const QByteArray hex = exif.toHex();
    for (int start = 0; start < hex.size(); start += 72) {
        text += hex.mid(start, 72) + "\n";
    }
    return text;
}

QByteArray ImageTestFiles::xmpPacket(int bytes)
{
    QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                        "xmp:CreatorTool=\"Test\"/><rdf:Description rdf:about=\"\" "
                        "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><xmpMM:History><rdf:Seq>";
    // History entries, each with its own instance ID, are added until the packet is within 3000
    // bytes of the target.
    for (int event = 0; packet.size() < bytes - 3000; ++event) {
        packet += "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action><stEvt:instanceID>xmp.iid:"
            + QByteArray::number(0x5a3c9e00 + event * 7919, 16) + "</stEvt:instanceID></rdf:li>";
    }
    packet += "</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>\n";
    // Twenty lines of 99 spaces and a newline add 2000 bytes of padding before the trailer, so the
    // total comes near `bytes` without matching it exactly.
    for (int line = 0; line < 20; ++line) {
        packet += QByteArray(99, ' ') + "\n";
    }
    return packet + "<?xpacket end=\"w\"?>";
}

std::vector<unsigned char> ImageTestFiles::withComments(std::vector<unsigned char> jpeg, int count, bool afterScans)
{
    std::vector<unsigned char> comments;
    for (int i = 0; i < count; ++i) {
        // Each comment segment is the marker, a length of 3 (the two length bytes and one byte of
        // text) and 'x', so 3 comments add 15 bytes.
        comments.insert(comments.end(), {0xFF, 0xFE, 0x00, 0x03, 'x'});
    }
    // The comments go right after the start of image, or before the last two bytes, where the
    // end-of-image marker is assumed to be.
    const auto at = afterScans ? jpeg.end() - 2 : jpeg.begin() + 2;
    jpeg.insert(at, comments.begin(), comments.end());
    return jpeg;
}

std::vector<unsigned char> ImageTestFiles::pngWithOversizedChunk()
{
    std::vector<unsigned char> out = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    // A 1 x 1 8-bit grey header: width 1, height 1, bit depth 8 and colour type 0.
    appendPngChunk(out, "IHDR", { 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0 }); // 8-bit grey
    // The one row: filter byte and pixel, as a zlib stream (qCompress puts its length first).
    const QByteArray row = qCompress(QByteArray(2, '\0'), 9).mid(4);
    appendPngChunk(out, "IDAT", std::vector<unsigned char>(row.begin(), row.end()));
    // The next chunk's length field claims 2^30 bytes. Only its type and 10 bytes of data follow,
    // with no CRC or end chunk, so the file ends long before the declared length.
    appendBigEndian(out, 1u << 30, 4);
    const char text[] = "tEXtComment\0hi";
    // sizeof - 1 drops the literal's own terminator but keeps the NUL between keyword and text.
    out.insert(out.end(), text, text + sizeof(text) - 1);
    return out;
}

std::vector<unsigned char> ImageTestFiles::pngWithCompressedTextBomb()
{
    std::vector<unsigned char> out = encode(filledImage(256, 256, Qt::white), "png");
    // An end chunk has no data, so it is exactly 12 bytes: length, type and CRC.
    out.resize(out.size() - 12); // without the end chunk
    // Keyword, its terminator and the compression method, then the zlib stream.
    const QByteArray text = qCompress(QByteArray(7900000, 'a'), 9).mid(4);
    std::vector<unsigned char> chunk = { 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0 };
    chunk.insert(chunk.end(), text.begin(), text.end());
    for (int i = 0; i < 60; ++i) {
        appendPngChunk(out, "zTXt", chunk);
    }
    appendPngChunk(out, "IEND", {});
    return out;
}

std::vector<unsigned char> ImageTestFiles::readBytes(const std::string& path)
{
    QFile file(QString::fromUtf8(path.c_str()));
    // An empty vector stands for a file that cannot be opened. The path is read as UTF-8, as the
    // writers above return it.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
