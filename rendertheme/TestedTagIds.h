#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MapRenderTheme {

// Small integer numbers for the keys and the values that a theme's rules test, 0 for
// every other text. Every tag of every way and point of a tile is looked up, and most
// of their texts (names above all) are tested by no rule. An open table of compact
// slots answers those after hashing a few words of the text, mostly without touching
// a stored text; only an equal hash leads to a comparison of the whole text.
class TestedTagIds {
public:
    void clear();
    void addKey(const std::string& key);
    void addValue(const std::string& value);

    uint32_t keyId(const std::string& key) const { return m_keys.find(key); }
    uint32_t valueId(const std::string& value) const { return m_values.find(value); }

private:
    class Table {
    public:
        void clear();
        void add(const std::string& text);
        uint32_t find(const std::string& text) const
        {
            if (m_slots.empty())
                return 0;
            const uint64_t hash = hashOf(text);
            for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
                const Slot& slot = m_slots[i];
                if (slot.id == 0)
                    return 0;
                if (slot.hash == hash && m_texts[slot.id - 1] == text)
                    return slot.id;
            }
        }

    private:
        struct Slot {
            uint64_t hash;
            // 0 marks a free slot; the text is m_texts[id - 1].
            uint32_t id;
        };

        // The length and the first and last eight bytes (fewer for short texts): texts
        // that agree on all of those only cost a comparison more.
        static uint64_t hashOf(const std::string& text)
        {
            const std::size_t n = text.size();
            const char* s = text.data();
            uint64_t head = 0;
            uint64_t tail = 0;
            if (n >= 8) {
                std::memcpy(&head, s, 8);
                std::memcpy(&tail, s + n - 8, 8);
            } else if (n >= 4) {
                uint32_t first = 0;
                uint32_t last = 0;
                std::memcpy(&first, s, 4);
                std::memcpy(&last, s + n - 4, 4);
                head = first;
                tail = last;
            } else if (n > 0) {
                head = static_cast<unsigned char>(s[0]) | static_cast<uint64_t>(static_cast<unsigned char>(s[n / 2])) << 8 |
                       static_cast<uint64_t>(static_cast<unsigned char>(s[n - 1])) << 16;
            }
            uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            return h ^ (h >> 32);
        }

        void insert(uint64_t hash, uint32_t id);

        std::vector<Slot> m_slots;
        std::vector<std::string> m_texts;
        std::size_t m_mask = 0;
    };

    Table m_keys;
    Table m_values;
};

} // namespace MapRenderTheme
