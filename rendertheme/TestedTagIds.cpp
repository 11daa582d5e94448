#include "rendertheme/TestedTagIds.h"

namespace MapRenderTheme {

void TestedTagIds::clear()
{
    m_keys.clear();
    m_values.clear();
    m_keyFilter.reset();
    m_valueFilter.reset();
}

std::size_t TestedTagIds::filterBit(const std::string& text)
{
    const std::size_t n = text.size();
    if (n == 0)
        return 0;
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    return (n * 0x9E37u + first * 0x2D1u + last * 0x61u) % FILTER_BITS;
}

void TestedTagIds::add(Ids& ids, Filter& filter, const std::string& text)
{
    // Numbered from 1 in the order first seen.
    if (ids.emplace(text, static_cast<uint32_t>(ids.size() + 1)).second)
        filter.set(filterBit(text));
}

void TestedTagIds::addKey(const std::string& key)
{
    add(m_keys, m_keyFilter, key);
}

void TestedTagIds::addValue(const std::string& value)
{
    add(m_values, m_valueFilter, value);
}

} // namespace MapRenderTheme
