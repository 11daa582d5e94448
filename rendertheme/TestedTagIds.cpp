/*
 * Builds the two tables behind TestedTagIds. Each added text gets the next id, sets one filter bit
 * and takes a probe slot. The slot array is rebuilt larger whenever it would become more than a
 * quarter full.
 */
#include "rendertheme/TestedTagIds.h"

namespace MapRenderTheme {

namespace {

// At most a quarter of the slots are taken, so that a probe mostly ends at its first
// slot.
constexpr std::size_t SLOTS_PER_TEXT = 4;
constexpr std::size_t FEWEST_SLOTS = 16;

} // namespace

void TestedTagIds::clear()
{
    m_keys.clear();
    m_values.clear();
}

void TestedTagIds::addKey(const std::string& key)
{
    m_keys.add(key);
}

void TestedTagIds::addValue(const std::string& value)
{
    m_values.add(value);
}

void TestedTagIds::Table::clear()
{
    m_slots.clear();
    m_texts.clear();
    m_mask = 0;
    m_filter.fill(0);
}

void TestedTagIds::Table::add(const std::string& text)
{
    // Numbered from 1 in the order first seen.
    if (find(text) != 0)
        return;
    m_texts.push_back(text);
    const std::size_t bit = filterBit(MapCore::StringHelpers::digest(text));
    // The top 13 bits of the digest pick one of 8192 filter bits, 64 to a word.
    m_filter[bit / 64] |= uint64_t{1} << (bit % 64);
    const std::size_t wanted = m_texts.size() * SLOTS_PER_TEXT;
    if (m_slots.size() < wanted) {
        // Example: the fifth text wants 20 slots, so 16 doubles to 32, and every text is
        // reinserted with its old id.
        std::size_t size = FEWEST_SLOTS;
        while (size < wanted)
            size *= 2;
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            insert(MapCore::StringHelpers::digest(m_texts[i]), static_cast<uint32_t>(i + 1));
    } else {
        insert(MapCore::StringHelpers::digest(text), static_cast<uint32_t>(m_texts.size()));
    }
}

void TestedTagIds::Table::insert(uint64_t hash, uint32_t id)
{
    std::size_t i = hash & m_mask;
    // Linear probing; the loop ends because at least three quarters of the slots stay free.
    while (m_slots[i].id != 0)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{hash, id};
}

} // namespace MapRenderTheme
