#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace MapRenderTheme {

// Closed-ness of a way. The renderer passes YES or NO for each way; a rule may also
// ask for ANY.
class RuleDefsClosed {
public:
    enum Closed : int32_t { ANY = 0, NO = 1, YES = 2 };

    // Upper-case names of the values; filled by the first initMaps call.
    static void initMaps();
    static std::map<std::string, Closed> ClosedMap;
};

} // namespace MapRenderTheme
