#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace MapRenderTheme {

// The kind of map element a rule applies to ("e" attribute of a rule).
class RuleDefsElement {
public:
    enum Element : int32_t { ANY = 0, NODE = 1, WAY = 2 };

    // Upper-case names of the values; filled by the first initMaps call.
    static void initMaps();
    static std::map<std::string, Element> ElementMap;
};

} // namespace MapRenderTheme
