#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MapCore {

class StringHelpers {
public:
    StringHelpers() = default;

    // Appends the code points of the text's longest valid UTF-8 prefix; the rest of
    // the text is dropped.
    static void convertTextToUTF32(const std::string& text, std::vector<uint32_t>& codePoints);

    // Byte-wise: file name extensions are compared as written.
    static bool endsWith(const std::string& text, const std::string& suffix);

    // The value of a hexadecimal digit in either case, or -1 for any other character.
    static int hexDigitValue(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // A cheap digest of a text in constant time: its length and its first and last
    // eight bytes, which for the short keys and values of map tags is the whole text.
    // Texts that agree on all of those collide; a caller compares them in full.
    static uint64_t digest(const std::string& text)
    {
        const std::size_t n = text.size();
        const char* data = text.data();
        uint64_t head = 0;
        uint64_t tail = 0;
        if (n >= 8) {
            std::memcpy(&head, data, 8);
            std::memcpy(&tail, data + n - 8, 8);
        } else if (n >= 4) {
            uint32_t first = 0;
            uint32_t last = 0;
            std::memcpy(&first, data, 4);
            std::memcpy(&last, data + n - 4, 4);
            head = static_cast<uint64_t>(first) << 32 | last;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                head = head << 8 | static_cast<unsigned char>(data[i]);
        }
        uint64_t h = (head ^ (n * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }
};

} // namespace MapCore
