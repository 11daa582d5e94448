#pragma once

#include <cstdint>
#include <vector>

// Pictures written byte by byte, for what an encoder would not write: JPEG streams of
// many scans and PNG pictures far larger than their bytes.
class HandWrittenPictures {
public:
    // A grey progressive JPEG of width x height pixels: quantisation and Huffman tables,
    // one DC scan, then scans - 1 times the same AC scan, each a few bytes that declare
    // every block empty, and `extraScanData` appended to each AC scan's data.
    static std::vector<unsigned char> progressiveJpeg(uint16_t width, uint16_t height, int scans,
                                                      const std::vector<unsigned char>& extraScanData = {});
    // A black 8-bit grey PNG of width x height pixels: a real zlib stream of about one
    // bit per 1000 pixels (20000 x 20000 in 388 KB), with valid checksums.
    static std::vector<unsigned char> blackPng(uint32_t width, uint32_t height);
};
