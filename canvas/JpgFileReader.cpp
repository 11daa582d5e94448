/*
 * Reads and writes JPEG through libjpeg with no C++ objects between setjmp and the calls that can
 * fail. Decoding and encoding each install an ErrorManager whose error_exit longjmps back to the
 * function that called setjmp, where the libjpeg struct and any C buffer are released. A progress
 * monitor counts scans while decoding and raises an error past MAX_SCANS. Encoding writes into a
 * MemoryDestination that doubles with realloc, and saveToFile frees that memory on every path.
 * Decoded pixels are either handed to the caller as a calloc buffer or copied into the caller's
 * target.
 */
#include "canvas/JpgFileReader.h"

#include "canvas/ImageFileIO.h"
#include "canvas/ImageLimits.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// The functions between setjmp and libjpeg hold nothing with a destructor: libjpeg reports
// errors by a longjmp back to them, which must not skip C++ clean-up.

namespace {

// pub must stay the first member: libjpeg holds only a pointer to pub, and onError casts that
// pointer back to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Never returns: it jumps back to the setjmp in decodeToBgra or encodeBgra, so libjpeg's calls
// after an error never go on.
void onError(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data that libjpeg works around) and trace messages stay silent.
void onMessage(j_common_ptr, int) { }
void onOutput(j_common_ptr) { }

// Must run before jpeg_create_decompress or jpeg_create_compress, which already report errors
// through cinfo->err.
void installErrorManager(ErrorManager& err, j_common_ptr cinfo)
{
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = onOutput;
}

// A progressive file can hold any number of scans, each one costing a pass over the
// whole picture; real encoders write a dozen.
constexpr int MAX_SCANS = 500;

// libjpeg calls this during decoding. When scan 501 begins, the decode fails through the same
// longjmp as any other libjpeg error.
void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        const j_decompress_ptr dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (dinfo->input_scan_number > MAX_SCANS) {
            cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
            cinfo->err->error_exit(cinfo);
        }
    }
}

// Decodes to blue, green, red, alpha 255 in a zero-filled buffer from calloc; nullptr on
// any error.
unsigned char* decodeToBgra(const unsigned char* data, unsigned long length,
                            unsigned* outWidth, unsigned* outHeight)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    // volatile, because it is assigned after setjmp; without it the error branch could see a stale
    // nullptr and leak the calloc buffer.
    unsigned char* volatile pixels = nullptr;

    installErrorManager(err, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, length);
    jpeg_read_header(&cinfo, TRUE);
    // Checked after the header and before jpeg_start_decompress, so an oversized header never gets
    // libjpeg's working memory or the pixel buffer.
    if (!ImageLimits::sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Four bytes per pixel with alpha set to 255; grey pictures are expanded to equal blue, green
    // and red.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t bytes = ImageLimits::bufferSize(cinfo.output_width, cinfo.output_height, 4);
    // Rejects any output that did not come out at four components, since the buffer and stride
    // assume four.
    if (bytes == 0 || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline is advanced by jpeg_read_scanlines, so each pass writes the next row.
        // For a width of 100, row 3 starts at byte 1,200.
        JSAMPROW row = pixels + static_cast<std::size_t>(cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            break;
        }
    }
    *outWidth = cinfo.output_width;
    *outHeight = cinfo.output_height;
    // The pixels are not libjpeg's; only its own memory goes with destroy, and the caller frees
    // the buffer with free.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// A growing destination in C memory, released by whoever owns the struct.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    unsigned char* data;
    std::size_t capacity;
};

void initDestination(j_compress_ptr cinfo)
{
    MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->data;
    dest->pub.free_in_buffer = dest->capacity;
}

// Called only when the buffer is full. For a capacity of 65,536 it grows to 131,072 and carries on
// at byte 65,536 with 65,536 free. If realloc fails, the old block is still in dest->data and
// error_exit never returns, so saveToFile still frees it.
boolean emptyDestination(j_compress_ptr cinfo)
{
    MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const std::size_t grown = dest->capacity * 2;
    unsigned char* bigger = static_cast<unsigned char*>(std::realloc(dest->data, grown));
    if (bigger == nullptr) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    dest->data = bigger;
    // libjpeg asks for more only when the whole buffer is full.
    dest->pub.next_output_byte = bigger + dest->capacity;
    dest->pub.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void termDestination(j_compress_ptr) { }

// Encodes blue, green, red, alpha pixels (alpha ignored); the result lies in
// dest->data[0 .. size). False on any error.
bool encodeBgra(const unsigned char* pixels, unsigned width, unsigned height, int quality,
                MemoryDestination* dest, std::size_t* size)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;

    installErrorManager(err, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyDestination;
    dest->pub.term_destination = termDestination;
    // pub is the first member of MemoryDestination, which is what lets the callbacks cast
    // cinfo->dest back to it.
    cinfo.dest = &dest->pub;

    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    // The size, component count and colour space must be set first, because jpeg_set_defaults
    // reads in_color_space to choose the components.
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantization tables within baseline 8-bit values at low qualities.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Luma at full resolution, chroma at half in both directions.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    // Chroma components at 1 x 1 beside luma's 2 x 2 is what halves their resolution.
    for (int c = 1; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<unsigned char*>(pixels) + static_cast<std::size_t>(cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and the end marker, so the size is taken only after it. With a
    // capacity of 131,072 and 10,000 bytes still free, the file is 121,072 bytes.
    jpeg_finish_compress(&cinfo);
    *size = dest->capacity - dest->pub.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

// Always false, whatever the path.
bool JpgFileReader::getImageDimensions(const char*, int&, int&)
{
    return false;
}

unsigned char* JpgFileReader::loadImageFromFile(const char* path, int& width, int& height,
                                                unsigned char* target, int, int)
{
    std::vector<unsigned char> file;
    // Reads the whole file into memory; decoding then goes through the same path as
    // loadImageFromMemory.
    if (!ImageFileIO::readAll(path, file)) {
        return nullptr;
    }
    return decode(file.data(), file.size(), width, height, target);
}

unsigned char* JpgFileReader::loadImageFromMemory(const unsigned char* data, int length,
                                                  int& width, int& height,
                                                  unsigned char* target, int, int)
{
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    return decode(data, static_cast<std::size_t>(length), width, height, target);
}

unsigned char* JpgFileReader::decode(const unsigned char* data, std::size_t length, int& width,
                                     int& height, unsigned char* target)
{
    unsigned w = 0;
    unsigned h = 0;
    unsigned char* pixels = decodeToBgra(data, static_cast<unsigned long>(length), &w, &h);
    if (pixels == nullptr) {
        return nullptr;
    }
    // target must hold width x height x 4 bytes. Without it, the caller owns the calloc buffer and
    // must free it.
    if (target != nullptr) {
        std::memcpy(target, pixels, ImageLimits::bufferSize(w, h, 4));
        std::free(pixels);
        pixels = target;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return pixels;
}

bool JpgFileReader::saveToFile(const char* path, const unsigned char* pixels, int width,
                               int height, int quality, const char*)
{
    const std::size_t bytes = ImageLimits::bufferSize(width, height, 4);
    // JPEG sides are 16-bit numbers.
    if (path == nullptr || pixels == nullptr || bytes == 0 || width > JPEG_MAX_DIMENSION
        || height > JPEG_MAX_DIMENSION) {
        return false;
    }
    // Out-of-range qualities are clamped before encoding: 0 becomes 1 and 150 becomes 100.
    quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    MemoryDestination dest;
    std::memset(&dest, 0, sizeof(dest));
    // A starting size of 64 KiB, doubled by emptyDestination as often as the output needs.
    dest.capacity = 65536;
    dest.data = static_cast<unsigned char*>(std::malloc(dest.capacity));
    if (dest.data == nullptr) {
        return false;
    }
    std::size_t size = 0;
    const bool encoded = encodeBgra(pixels, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), quality, &dest, &size);
    // A file is written only when encoding succeeded. dest.data is freed on both outcomes,
    // including a longjmp failure.
    const bool written = encoded && ImageFileIO::writeAll(path, dest.data, size);
    std::free(dest.data);
    return written;
}
