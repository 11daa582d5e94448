#pragma once

#include <cstddef>
#include <vector>

// Whole-file reads and writes for the image file readers.
class ImageFileIO {
public:
    // Compressed pictures larger than this are not read: whatever they hold would exceed
    // the pixel limits anyway.
    static constexpr std::size_t MAX_FILE_SIZE = std::size_t(1) << 30;

    // False when the file can not be opened or read, is empty or is larger than
    // MAX_FILE_SIZE.
    static bool readAll(const char* path, std::vector<unsigned char>& data);

    // Writes the bytes as the whole file; on failure the partly written file is removed.
    static bool writeAll(const char* path, const unsigned char* data, std::size_t length);
};
