#pragma once

#include "core/StringHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace MapRenderTheme {

// Small integer numbers for the keys and the values that a theme's rules test, 0 for
// every other text. Every tag of every way and point of a tile is looked up, and most
// of their texts (names above all) are tested by no rule. A digest of the text's
// length and end words turns most of those away by one bit of a small filter; the
// rest probe an open table of compact slots, and only an equal digest leads to a
// comparison of the whole text.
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
            const uint64_t hash = MapCore::StringHelpers::digest(text);
            if (!mayHold(hash))
                return 0;
            for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
                const Slot& slot = m_slots[i];
                if (slot.id == 0)
                    return 0;
                if (slot.hash == hash && m_texts[slot.id - 1] == text)
                    return slot.id;
            }
        }

    private:
        // One bit per group of digests, over a few cache lines that stay near the
        // processor: most texts no rule tests end here without touching the slots.
        static constexpr std::size_t FILTER_WORDS = 128;
        static std::size_t filterBit(uint64_t hash) { return static_cast<std::size_t>(hash >> 51); }
        bool mayHold(uint64_t hash) const
        {
            const std::size_t bit = filterBit(hash);
            return (m_filter[bit / 64] >> (bit % 64) & 1u) != 0;
        }

        struct Slot {
            uint64_t hash;
            // 0 marks a free slot; the text is m_texts[id - 1].
            uint32_t id;
        };

        void insert(uint64_t hash, uint32_t id);

        std::vector<Slot> m_slots;
        std::vector<std::string> m_texts;
        std::size_t m_mask = 0;
        std::array<uint64_t, FILTER_WORDS> m_filter{};
    };

    Table m_keys;
    Table m_values;
};

} // namespace MapRenderTheme
