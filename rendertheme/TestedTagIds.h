#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace MapRenderTheme {

// Small integer numbers for the keys and the values that a theme's rules test, 0 for
// every other text. Most texts a map holds (names above all) are tested by no rule: a
// filter over their length and first and last bytes turns nearly all of those away
// before any hashing of the whole text.
class TestedTagIds {
public:
    void clear();
    void addKey(const std::string& key);
    void addValue(const std::string& value);

    uint32_t keyId(const std::string& key) const { return find(m_keys, m_keyFilter, key); }
    uint32_t valueId(const std::string& value) const { return find(m_values, m_valueFilter, value); }

private:
    static constexpr std::size_t FILTER_BITS = 8192;
    using Filter = std::bitset<FILTER_BITS>;
    using Ids = std::unordered_map<std::string, uint32_t>;

    static std::size_t filterBit(const std::string& text);
    static void add(Ids& ids, Filter& filter, const std::string& text);
    static uint32_t find(const Ids& ids, const Filter& filter, const std::string& text)
    {
        if (!filter.test(filterBit(text)))
            return 0;
        const auto it = ids.find(text);
        return it == ids.end() ? 0 : it->second;
    }

    Ids m_keys;
    Ids m_values;
    Filter m_keyFilter;
    Filter m_valueFilter;
};

} // namespace MapRenderTheme
