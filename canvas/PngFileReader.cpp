#include "canvas/PngFileReader.h"

#include "canvas/AGGBitmap.h"
#include "canvas/ImageFileIO.h"
#include "canvas/ImageLimits.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
