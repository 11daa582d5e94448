#pragma once

#include <cstdint>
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
};

} // namespace MapCore
