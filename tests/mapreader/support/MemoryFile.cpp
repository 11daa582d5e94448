/*
 * Serves the map reader a file made of bytes held in memory, through the same interface it uses
 * for files on disk. A read either seeks to the given position first or, when the position is
 * negative, continues from wherever the last read or seek left off. The public fields let a test
 * change the size the reader sees, count the reads that got past the checks, close the file, and
 * learn when it was destroyed.
 */
#include "mapreader/support/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace TesselinTest {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, std::string name)
    : reportedSize(static_cast<int64_t>(bytes.size())), m_bytes(std::move(bytes)), m_name(std::move(name))
{
}

MemoryFile::~MemoryFile()
{
    if (destroyedFlag != nullptr) {
        *destroyedFlag = true;
    }
}

int64_t MemoryFile::getFileSize()
{
    return reportedSize;
}

long MemoryFile::readData(uint8_t* buffer, long length, int64_t position)
{
    if (closed || buffer == nullptr || length <= 0) {
        return 0;
    }
    // A negative position means a read from the current position. A failed seek, such as one on a
    // closed file, returns 0 without counting a read.
    if (position >= 0 && !setFilePosition(position)) {
        return 0;
    }
    ++readCount;
    // A seek past the end is allowed, so available can be negative. The clamp to zero turns that
    // into an empty read: 10 bytes at position 12 give available -2 and count 0. The copy is
    // always bounded by the real bytes, even when reportedSize is larger.
    const int64_t available = static_cast<int64_t>(m_bytes.size()) - m_position;
    const long count = static_cast<long>(std::max<int64_t>(0, std::min<int64_t>(available, length)));
    if (count > 0) {
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(count));
        m_position += count;
    }
    return count;
}

bool MemoryFile::setFilePosition(int64_t position)
{
    if (closed || position < 0) {
        return false;
    }
    m_position = position;
    return true;
}

void MemoryFile::closeFile()
{
    closed = true;
}

std::string MemoryFile::getFilename()
{
    return m_name;
}

} // namespace TesselinTest
