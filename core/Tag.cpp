/*
 * Parses, compares, hashes and prints key/value tags. The ordering sorts by key, then by value.
 * hashCode combines a 31-based hash of each text.
 */
#include "core/Tag.h"

#include "core/CNumbers.h"

namespace MapCore {

Tag::Tag(const std::string& k, const std::string& v) : key(k), value(v) {}

Tag::Tag(const std::string& keyValue)
{
    const std::string::size_type pos = keyValue.find('=');
    if (pos == std::string::npos) {
        key = keyValue;
        value = keyValue;
    } else {
        key = keyValue.substr(0, pos);
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        value = keyValue.substr(pos + 1);
    }
}

bool Tag::operator==(const Tag& other) const
{
    return this == &other || (key == other.key && value == other.value);
}

bool Tag::operator<(const Tag& other) const
{
    if (key != other.key) {
        return key < other.key;
    }
    return value < other.value;
}

static uint32_t stringHash(const std::string& text)
{
    uint32_t h = 0;
    for (const char c : text) {
        // Each byte is sign-extended first, so bytes of 0x80 and above add negative amounts;
        // wrapping keeps it defined, e.g. "ab" gives 31*97+98 = 3105.
        h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

int32_t Tag::hashCode() const
{
    uint32_t result = 7;
    // For key "a" and value "b": 31*7+97 = 314, then 31*314+98 = 9832.
    result = 31u * result + stringHash(key);
    result = 31u * result + stringHash(value);
    return static_cast<int32_t>(result);
}

std::string Tag::toString() const
{
    return CNumbers::format("key=%s, value=%s", key.c_str(), value.c_str());
}

} // namespace MapCore
