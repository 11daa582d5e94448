/*
 * Reads a whole file into a byte vector in fixed chunks under a size cap, and writes a byte buffer
 * as a whole file. Either call reports failure by returning false and leaves no partial result:
 * the read clears the vector, the write deletes the file.
 */
#include "canvas/ImageFileIO.h"

#include <cstdio>
#include <memory>

namespace {

// Lets the unique_ptr close the read handle on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool ImageFileIO::readAll(const char* path, std::vector<unsigned char>& data)
{
    data.clear();
    if (path == nullptr) {
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        return false;
    }
    // Read in chunks rather than trusting a seek to the end (pipes, files that grow).
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof(chunk), file.get());
        if (n > 0) {
            // Checked before inserting, so an oversized file never grows the vector past the cap.
            if (data.size() + n > MAX_FILE_SIZE) {
                data.clear();
                return false;
            }
            data.insert(data.end(), chunk, chunk + n);
        }
        // A short read means end of file or an error, and ferror below tells the two apart.
        if (n < sizeof(chunk)) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        data.clear();
        return false;
    }
    // An empty file counts as a failure.
    return !data.empty();
}

bool ImageFileIO::writeAll(const char* path, const unsigned char* data, std::size_t length)
{
    if (path == nullptr || data == nullptr) {
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, length, file) == length;
    // Flush and close run even when the write failed, so the handle is always released.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path);
    }
    return ok;
}
