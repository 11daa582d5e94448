#pragma once

#include "core/TesselinFileInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapReader {

// One piece of a map file (the header or one block), read field by field.
//
// Map files are outside input: every read is checked against the bytes that the last
// fill delivered. A read past them returns 0 (or an empty text), leaves the position
// where it was and sets an error that stays until the next fill, so a decoder may run
// a few fields and check `hasError` once.
class ReadBuffer {
public:
    // The largest piece read at once; larger blocks are skipped by the reader.
    static constexpr int32_t MAXIMUM_BUFFER_SIZE = 2500000;

    explicit ReadBuffer(std::shared_ptr<TesselinFileInterface> file);
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // Reads `length` bytes at the file's current position. The array only grows; a
    // piece above MAXIMUM_BUFFER_SIZE that does not fit the array is refused and the
    // buffer stays as it was. True when exactly `length` bytes arrived.
    bool readFromFile(int32_t length);

    uint8_t readByte()
    {
        if (m_position >= m_limit) {
            m_error = true;
            return 0;
        }
        return m_buffer[m_position++];
    }

    // Big-endian, unsigned 0..65535.
    int32_t readShort()
    {
        if (m_limit - m_position < 2) {
            m_error = true;
            return 0;
        }
        const uint8_t* p = m_buffer.get() + m_position;
        m_position += 2;
        return (static_cast<int32_t>(p[0]) << 8) | p[1];
    }
    int32_t readInt();
    int64_t readLong();

    // Variable-byte numbers: seven bits per byte, least significant first, the top bit
    // says that another byte follows. At most five bytes; a longer one is an error.
    int32_t readUnsignedInt()
    {
        if (m_limit - m_position >= 5) {
            // Fast path: the whole number is in the buffer.
            const uint8_t* p = m_buffer.get() + m_position;
            uint32_t value = p[0] & 0x7Fu;
            if ((p[0] & 0x80u) == 0) {
                m_position += 1;
                return static_cast<int32_t>(value);
            }
            value |= (p[1] & 0x7Fu) << 7;
            if ((p[1] & 0x80u) == 0) {
                m_position += 2;
                return static_cast<int32_t>(value);
            }
            value |= (p[2] & 0x7Fu) << 14;
            if ((p[2] & 0x80u) == 0) {
                m_position += 3;
                return static_cast<int32_t>(value);
            }
            value |= (p[3] & 0x7Fu) << 21;
            if ((p[3] & 0x80u) == 0) {
                m_position += 4;
                return static_cast<int32_t>(value);
            }
            if ((p[4] & 0x80u) != 0) {
                m_error = true;
                return 0;
            }
            value |= static_cast<uint32_t>(p[4]) << 28; // bits above 31 are dropped
            m_position += 5;
            return static_cast<int32_t>(value);
        }
        return readUnsignedIntSlow();
    }

    // As readUnsignedInt, but the last byte holds six bits and a sign (0x40).
    int32_t readSignedInt()
    {
        if (m_limit - m_position >= 5) {
            int32_t value;
            const int32_t length = decodeSignedInt(m_buffer.get() + m_position, value);
            if (length == 0) {
                m_error = true;
                return 0;
            }
            m_position += length;
            return value;
        }
        return readSignedIntSlow();
    }

    // Reads `count` pairs of signed variable-byte numbers and hands each pair to
    // `consume`; the coordinates of way nodes come this way. False (with the error
    // set) when the data ends early.
    template <typename Consumer>
    bool readSignedIntPairs(size_t count, Consumer&& consume)
    {
        const uint8_t* data = m_buffer.get();
        int32_t position = m_position;
        size_t done = 0;
        // While ten bytes are left, a pair needs no further bounds checks.
        while (done < count && m_limit - position >= 10) {
            int32_t first;
            int32_t second;
            const int32_t firstLength = decodeSignedInt(data + position, first);
            const int32_t secondLength = firstLength == 0 ? 0 : decodeSignedInt(data + position + firstLength, second);
            if (secondLength == 0) {
                m_position = position;
                m_error = true;
                return false;
            }
            position += firstLength + secondLength;
            consume(first, second);
            ++done;
        }
        m_position = position;
        for (; done < count; ++done) {
            const int32_t first = readSignedInt();
            const int32_t second = readSignedInt();
            if (m_error) {
                return false;
            }
            consume(first, second);
        }
        return !m_error;
    }

    // The next `length` bytes as they are (no UTF-8 check). A length of 0 or less
    // gives an empty text and reads nothing; a length beyond the data gives an empty
    // text, reads nothing and sets the error.
    std::string readUTF8EncodedString(int32_t length);
    // A variable-byte length followed by that many bytes.
    std::string readUTF8EncodedString() { return readUTF8EncodedString(readUnsignedInt()); }
    // The same into a text the caller keeps, whose storage is reused: names of
    // recycled ways are read without an allocation each.
    void assignUTF8EncodedString(std::string& text)
    {
        const int32_t length = readUnsignedInt();
        if (length <= 0) {
            text.clear();
            return;
        }
        if (length > m_limit - m_position) {
            m_error = true;
            text.clear();
            return;
        }
        text.assign(reinterpret_cast<const char*>(m_buffer.get() + m_position), static_cast<size_t>(length));
        m_position += length;
    }

    // Reads the same piece again from its start, without going to the file.
    void rewind()
    {
        m_position = 0;
        m_error = false;
    }

    int32_t getBufferPosition() const { return m_position; }
    // Moves the read position; a position outside the data sets the error and
    // leaves the position where it was.
    void setBufferPosition(int32_t position)
    {
        if (position < 0 || position > m_limit) {
            m_error = true;
            return;
        }
        m_position = position;
    }
    void skipBytes(int32_t count);

    // Bytes delivered by the last fill; reads stop there.
    int32_t getBufferSize() const { return m_limit; }
    int32_t getCapacity() const { return m_capacity; }
    bool hasError() const { return m_error; }

private:
    // Decodes one VBE-S number from at least five readable bytes; returns its length,
    // or 0 for a number longer than five bytes.
    static int32_t decodeSignedInt(const uint8_t* p, int32_t& result)
    {
        uint32_t value;
        uint8_t last;
        int32_t length;
        if ((p[0] & 0x80u) == 0) {
            last = p[0];
            value = last & 0x3Fu;
            length = 1;
        } else if ((p[1] & 0x80u) == 0) {
            last = p[1];
            value = (p[0] & 0x7Fu) | ((last & 0x3Fu) << 7);
            length = 2;
        } else if ((p[2] & 0x80u) == 0) {
            last = p[2];
            value = (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((last & 0x3Fu) << 14);
            length = 3;
        } else if ((p[3] & 0x80u) == 0) {
            last = p[3];
            value = (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((p[2] & 0x7Fu) << 14) | ((last & 0x3Fu) << 21);
            length = 4;
        } else if ((p[4] & 0x80u) == 0) {
            last = p[4];
            value = (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((p[2] & 0x7Fu) << 14) | ((p[3] & 0x7Fu) << 21)
                | (static_cast<uint32_t>(last & 0x3Fu) << 28);
            length = 5;
        } else {
            return 0;
        }
        // Negated in unsigned arithmetic: the magnitude may be 2^31.
        result = static_cast<int32_t>((last & 0x40u) != 0 ? 0u - value : value);
        return length;
    }

    int32_t readUnsignedIntSlow();
    int32_t readSignedIntSlow();

    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_position = 0;
    int32_t m_capacity = 0;
    int32_t m_limit = 0;
    bool m_error = false;
    std::shared_ptr<TesselinFileInterface> m_file;
};

} // namespace MapReader
