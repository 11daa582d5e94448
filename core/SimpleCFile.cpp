/*
 * Reads a file through one stdio stream, which openFile opens and closeFile or the destructor
 * closes. readData seeks to a given position before each read. The name is kept apart from the
 * stream so that getFileSize can ask the file system.
 */
#include "core/SimpleCFile.h"

#include <sys/stat.h>
#include <sys/types.h>

SimpleCFile::~SimpleCFile()
{
    closeFile();
}

bool SimpleCFile::openFile(const std::string& name, const char* mode)
{
    // Reopening closes the earlier stream first.
    closeFile();
    m_filename = name;
    if (mode == nullptr) {
        return false;
    }
    m_file = std::fopen(name.c_str(), mode);
    return m_file != nullptr;
}

int64_t SimpleCFile::getFileSize()
{
    struct stat info;
    if (!m_filename.empty() && ::stat(m_filename.c_str(), &info) == 0) {
        return static_cast<int64_t>(info.st_size);
    }
    if (m_file != nullptr && ::fstat(::fileno(m_file), &info) == 0) {
        return static_cast<int64_t>(info.st_size);
    }
    return -1;
}

long SimpleCFile::readData(uint8_t* buffer, long length, int64_t position)
{
    if (m_file == nullptr || buffer == nullptr || length <= 0) {
        return 0;
    }
    // A negative position reads on from where the stream already stands.
    if (position >= 0 && !setFilePosition(position)) {
        return 0;
    }
    // Returns the bytes read, which are fewer than asked at end of file or on an error.
    return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(length), m_file));
}

bool SimpleCFile::setFilePosition(int64_t position)
{
    if (m_file == nullptr || position < 0) {
        return false;
    }
    // off_t is 64 bits wide on every target (large-file build).
    return ::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
}

void SimpleCFile::closeFile()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

std::string SimpleCFile::getFilename()
{
    return m_filename;
}
