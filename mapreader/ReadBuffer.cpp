/*
 * Implements the out-of-line reads of ReadBuffer: a fill from the file, big-endian fixed-size
 * numbers, the slow paths of the variable-byte numbers near the end of the data, text copies and
 * skips. Each read checks the bytes left before touching the array, and sets the sticky error
 * instead of reading past the limit.
 */
#include "mapreader/ReadBuffer.h"

#include <utility>

namespace MapReader {

ReadBuffer::ReadBuffer(std::shared_ptr<TesselinFileInterface> file) : m_file(std::move(file)) {}

bool ReadBuffer::readFromFile(int32_t length)
{
    if (length < 0) {
        return false;
    }
    // A zero-length fill still allocates one byte, so m_buffer is non-null afterwards while
    // m_capacity stays 0.
    if (!m_buffer || m_capacity < length) {
        if (length > MAXIMUM_BUFFER_SIZE) {
            return false;
        }
        m_buffer.reset(new uint8_t[static_cast<size_t>(length > 0 ? length : 1)]);
        m_capacity = length;
    }
    // Reset before reading, so a short fill leaves only the delivered bytes readable and clears
    // the previous error.
    m_position = 0;
    m_limit = 0;
    m_error = false;
    if (!m_file) {
        return length == 0;
    }
    long delivered = length > 0 ? m_file->readData(m_buffer.get(), length, -1) : 0;
    // A negative count from the file counts as nothing delivered, and more than asked is capped,
    // so m_limit never exceeds the array.
    if (delivered < 0) {
        delivered = 0;
    } else if (delivered > length) {
        delivered = length;
    }
    m_limit = static_cast<int32_t>(delivered);
    return delivered == length;
}

int32_t ReadBuffer::readInt()
{
    if (m_limit - m_position < 4) {
        m_error = true;
        return 0;
    }
    const uint8_t* p = m_buffer.get() + m_position;
    // Example: the bytes 00 00 01 02 give 258.
    m_position += 4;
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
                                | (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

int64_t ReadBuffer::readLong()
{
    if (m_limit - m_position < 8) {
        m_error = true;
        return 0;
    }
    const uint8_t* p = m_buffer.get() + m_position;
    m_position += 8;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | p[i];
    }
    return static_cast<int64_t>(value);
}

int32_t ReadBuffer::readUnsignedIntSlow()
{
    uint32_t value = 0;
    // Works on a copy of the position, so running out of data leaves m_position where it was.
    int32_t position = m_position;
    for (int i = 0; i < 5; ++i) {
        if (position >= m_limit) {
            m_error = true;
            return 0;
        }
        const uint8_t byte = m_buffer[position++];
        if ((byte & 0x80u) == 0) {
            // Example: 0x81 0x01 gives 1 | 1 << 7 = 129 in two bytes.
            value |= static_cast<uint32_t>(byte) << (7 * i);
            m_position = position;
            return static_cast<int32_t>(value);
        }
        value |= static_cast<uint32_t>(byte & 0x7Fu) << (7 * i);
    }
    m_error = true;
    return 0;
}

int32_t ReadBuffer::readSignedIntSlow()
{
    uint32_t value = 0;
    int32_t position = m_position;
    for (int i = 0; i < 5; ++i) {
        if (position >= m_limit) {
            m_error = true;
            return 0;
        }
        const uint8_t byte = m_buffer[position++];
        if ((byte & 0x80u) == 0) {
            value |= static_cast<uint32_t>(byte & 0x3Fu) << (7 * i);
            m_position = position;
            // Example: the single byte 0x41 holds value 1 with the sign bit set, giving -1.
            return static_cast<int32_t>((byte & 0x40u) != 0 ? 0u - value : value);
        }
        value |= static_cast<uint32_t>(byte & 0x7Fu) << (7 * i);
    }
    m_error = true;
    return 0;
}

std::string ReadBuffer::readUTF8EncodedString(int32_t length)
{
    if (length <= 0) {
        return std::string();
    }
    if (length > m_limit - m_position) {
        m_error = true;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(m_buffer.get() + m_position), static_cast<size_t>(length));
    m_position += length;
    return text;
}

void ReadBuffer::skipBytes(int32_t count)
{
    // Computed in 64 bits so a large count cannot overflow. A target outside 0..m_limit passes -1,
    // which setBufferPosition rejects by setting the error.
    const int64_t target = static_cast<int64_t>(m_position) + count;
    setBufferPosition(target < 0 || target > m_limit ? -1 : static_cast<int32_t>(target));
}

} // namespace MapReader
