#include "canvas/PngFileReader.h"

#include "canvas/AGGBitmap.h"
#include "canvas/ImageFileIO.h"
#include "canvas/ImageLimits.h"

#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// lodepng's own inflater builds a block's tables with allocations of their own, some 4.5
// microseconds a block, where zlib takes 0.8: image data in small blocks, as zlib writes
// them at its smallest memory levels, cost it seconds for a large picture. zlib inflates
// for it, colour profiles as well, into memory that lodepng frees, and no further than
// the bound lodepng gives (0: none); past it the result is longer than the bound, which
// lodepng reports as such.
unsigned inflateWithZlib(unsigned char** out, std::size_t* outsize, const unsigned char* in, std::size_t insize,
                         const LodePNGDecompressSettings* settings)
{
    *out = nullptr;
    *outsize = 0;
    const std::size_t bound = settings->max_output_size != 0 ? settings->max_output_size : SIZE_MAX / 2;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return 1;
    }
    std::size_t capacity = std::min(bound + 1, std::max<std::size_t>(4 * insize, 64 * 1024));
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    std::size_t made = 0;
    std::size_t unread = insize;
    stream.next_in = const_cast<unsigned char*>(in);
    int result = buffer != nullptr ? Z_OK : Z_MEM_ERROR;
    while (result == Z_OK) {
        if (made == capacity) {
            if (capacity > bound) {
                break;
            }
            const std::size_t grown = std::min(bound + 1, capacity * 2);
            auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, grown));
            if (bigger == nullptr) {
                result = Z_MEM_ERROR;
                break;
            }
            buffer = bigger;
            capacity = grown;
        }
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(std::min<std::size_t>(unread, UINT_MAX));
            unread -= stream.avail_in;
        }
        stream.next_out = buffer + made;
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity - made, UINT_MAX));
        const uInt room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        made += room - stream.avail_out;
        // The bytes end before the stream does.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && unread == 0) {
            break;
        }
        if (result == Z_BUF_ERROR) {
            result = Z_OK;
        }
    }
    inflateEnd(&stream);
    *out = buffer;
    *outsize = made;
    return result == Z_STREAM_END && made <= bound ? 0 : 1;
}

} // namespace

bool PngFileReader::getImageDimensions(const char*, int&, int&)
{
    return false;
}

unsigned char* PngFileReader::loadImageFromFile(const char* path, int& width, int& height,
                                                unsigned char* target, int, int)
{
    if (path == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> file;
    if (!ImageFileIO::readAll(path, file)) {
        return nullptr;
    }
    return decode(file.data(), file.size(), width, height, target);
}

unsigned char* PngFileReader::loadImageFromMemory(const unsigned char* data, int length,
                                                  int& width, int& height,
                                                  unsigned char* target, int, int)
{
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    return decode(data, static_cast<std::size_t>(length), width, height, target);
}

unsigned char* PngFileReader::decode(const unsigned char* data, std::size_t length, int& width,
                                     int& height, unsigned char* target)
{
    // The header's size decides before anything is allocated for the pixels.
    lodepng::State state;
    unsigned w = 0;
    unsigned h = 0;
    if (lodepng_inspect(&w, &h, &state, data, length) != 0 || !ImageLimits::sizeAllowed(w, h)) {
        return nullptr;
    }
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    // Nothing but the pixels is needed; compressed text chunks are not even inflated.
    state.decoder.read_text_chunks = 0;
    state.decoder.remember_unknown_chunks = 0;
    // The image data of the largest allowed picture (16-bit RGBA, filter bytes,
    // interlacing) stays below twice its raw size; more is a decompression bomb.
    state.decoder.zlibsettings.max_output_size =
        2 * (static_cast<std::size_t>(h) * (1 + static_cast<std::size_t>(w) * 8)) + 4096;
    state.decoder.zlibsettings.custom_zlib = inflateWithZlib;

    std::vector<unsigned char> pixels;
    if (lodepng::decode(pixels, w, h, state, data, length) != 0 || w == 0 || h == 0) {
        return nullptr;
    }
    const std::size_t bytes = ImageLimits::bufferSize(w, h, 4);
    if (bytes == 0 || pixels.size() < bytes) {
        return nullptr;
    }
    MapGenerator::AGGBitmap::swapRB(pixels.data(), bytes, false);
    unsigned char* result = target;
    if (result == nullptr) {
        result = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (result == nullptr) {
            return nullptr;
        }
    }
    std::memcpy(result, pixels.data(), bytes);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return result;
}

bool PngFileReader::saveToFile(const char* path, const unsigned char* pixels, int width,
                               int height, int, const char*)
{
    const std::size_t bytes = ImageLimits::bufferSize(width, height, 4);
    if (path == nullptr || pixels == nullptr || bytes == 0) {
        return false;
    }
    std::vector<unsigned char> rgba(pixels, pixels + bytes);
    MapGenerator::AGGBitmap::swapRB(rgba.data(), bytes, true);
    std::vector<unsigned char> encoded;
    if (lodepng::encode(encoded, rgba, static_cast<unsigned>(width), static_cast<unsigned>(height),
                        LCT_RGBA, 8)
        != 0) {
        return false;
    }
    return ImageFileIO::writeAll(path, encoded.data(), encoded.size());
}
