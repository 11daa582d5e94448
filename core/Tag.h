#pragma once

#include <cstdint>
#include <string>

namespace MapCore {

// One OpenStreetMap tag: key and value, UTF-8.
class Tag {
public:
    Tag() = default;
    Tag(const std::string& key, const std::string& value);
    // "key=value": the key is the text before the first '='; a text without '='
    // gives a tag whose key and value are both the whole text.
    explicit Tag(const std::string& keyValue);

    bool operator==(const Tag& other) const;
    bool operator!=(const Tag& other) const { return !(*this == other); }
    bool operator<(const Tag& other) const;

    int32_t hashCode() const;
    std::string toString() const;

    std::string key;
    std::string value;
};

} // namespace MapCore
