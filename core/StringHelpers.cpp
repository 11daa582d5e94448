#include "core/StringHelpers.h"

#include <utf8.h>

namespace MapCore {

void StringHelpers::convertTextToUTF32(const std::string& text, std::vector<uint32_t>& codePoints)
{
    // utfcpp rejects overlong forms, surrogates, values above U+10FFFF and truncated
    // sequences, which is exactly where the valid prefix ends.
    const auto validEnd = utf8::find_invalid(text.begin(), text.end());
    utf8::unchecked::utf8to32(text.begin(), validEnd, std::back_inserter(codePoints));
}

bool StringHelpers::endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace MapCore
